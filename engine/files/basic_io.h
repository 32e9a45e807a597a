// Buffered file access: a small class family over POSIX file descriptors
// with one 128 KB buffer per object, and the plain entry points the rest of
// the engine uses with an opaque handle.
//
// Geometry: a read object refills the upper 64 KB half of its buffer at a
// time and moves the unread rest below it, so a piece of up to 64 KB is
// always contiguous. A write object writes at most 64 KB per system call,
// every write starting at a multiple of 64 KB from the file start; appending
// re-reads the last partial block and rewrites it with the new data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "files/output_target.h"
#include "support/codes.h"

namespace basic_io {

constexpr std::uint32_t kBufferSize = 131072;
constexpr std::uint32_t kBlockSize = 65536;
constexpr std::uint32_t kWriteLimit = 98304;
constexpr std::uint32_t kFileInfoSize = 44;

// File types as the handle reports them.
constexpr std::uint32_t kTypeUnknown = 0;
constexpr std::uint32_t kTypeDisk = 1;
constexpr std::uint32_t kTypeChar = 2;
constexpr std::uint32_t kTypePipe = 3;

// Create flags.
constexpr std::uint32_t kCreateExists = 2;
constexpr std::uint32_t kCreateNew = 4;
constexpr std::uint32_t kCreateAppend = 8;

// Object kinds for basic_io_create.
constexpr int kKindRead = 0;
constexpr int kKindWrite = 1;

// The system calls behind every file operation. Tests replace them to see
// the offsets and sizes of reads and writes or to make a call fail.
struct SystemCalls {
    ssize_t (*read)(int fd, void* buffer, std::size_t count);
    ssize_t (*write)(int fd, const void* buffer, std::size_t count);
    off_t (*lseek)(int fd, off_t offset, int whence);
};
const SystemCalls& default_system_calls();
// Installs calls (null: the defaults) and returns the ones in use before.
const SystemCalls* set_system_calls(const SystemCalls* calls);

// What the system tells about an open file.
struct FileInformation {
    std::uint32_t attributes;    // 0x01 read-only, 0x02 hidden, 0x10 directory, 0x80 normal
    std::uint64_t creationTime;  // 100 ns units since 1601-01-01
    std::uint64_t accessTime;
    std::uint64_t writeTime;
    std::uint64_t volume;
    std::uint64_t size;
    std::uint32_t links;
    std::uint64_t index;
};

}  // namespace basic_io

// The twenty operations, in slot order. Each returns a status as the rest
// of the engine does: 0, a system error (zc::system_error), zc::kNoMemory,
// or one of the messages
//   Msg::FileNotOpen      the object has no open file
//   Msg::WrongDirection   the operation does not apply to the direction
//   Msg::RewindNotDisk  rewind or wind to the end of a file that is not a disk file
//   Msg::AlreadyOpen      Open or Create on an open object
// A failure is also kept as the object's last error (LastError). Nothing
// is thrown and nothing is written to the log.
class TBasicIo {
public:
    virtual ~TBasicIo() = default;
    virtual std::int32_t CheckOpen() = 0;
    virtual std::int32_t Close() = 0;
    virtual std::int32_t Rewind() = 0;
    virtual std::int32_t Endwind() = 0;
    virtual std::int32_t Unget() = 0;
    virtual std::int32_t Create(const char* name, std::uint32_t flags) = 0;
    virtual std::int32_t Reserved() = 0;
    virtual std::int32_t ReadNext(std::uint32_t n, const char** piece, std::uint32_t* count) = 0;
    virtual std::int32_t GetFileInfo(std::uint32_t delimiter, std::uint8_t format, std::uint8_t pad,
                                     std::uint32_t* size, std::uint8_t* record) = 0;
    virtual int GetSystemError() = 0;
    virtual std::int32_t ReadAgain(std::uint32_t n, const char** piece, std::uint32_t* count) = 0;
    virtual int GetHandle() = 0;
    virtual bool IsOpen() = 0;
    virtual std::int32_t Open(const char* name) = 0;
    virtual std::int32_t SetError(std::int32_t status) = 0;
    virtual std::int32_t Seek(std::int64_t distance, int method, std::uint64_t* result) = 0;
    virtual std::int32_t WriteLen(const void* data, std::uint32_t n) = 0;
    virtual std::int32_t Rewrite(const void* data, std::uint32_t n) = 0;
    virtual std::int32_t GetPosition(std::uint64_t* position, std::int64_t* offset) = 0;
    virtual std::int32_t ClearBuffer() = 0;
};

// State and direction-free operations.
class TCustomIo : public TBasicIo {
public:
    ~TCustomIo() override;
    TCustomIo(const TCustomIo&) = delete;
    TCustomIo& operator=(const TCustomIo&) = delete;

    std::int32_t CheckOpen() override;
    std::int32_t GetFileInfo(std::uint32_t delimiter, std::uint8_t format, std::uint8_t pad,
                             std::uint32_t* size, std::uint8_t* record) override;
    int GetSystemError() override;
    int GetHandle() override;
    bool IsOpen() override;
    std::int32_t SetError(std::int32_t status) override;
    std::int32_t GetPosition(std::uint64_t* position, std::int64_t* offset) override;
    std::int32_t ClearBuffer() override;

    // False when the constructor could not get the buffer.
    bool valid() const { return m_Buffer != nullptr; }
    std::int32_t LastError() const { return m_LastError; }
    std::uint32_t Kind() const { return m_Kind; }
    std::uint32_t Type() const { return m_Type; }
    std::uint64_t Count() const { return m_Count; }
    std::uint64_t FileSize() const { return m_FileSize; }

protected:
    explicit TCustomIo(std::uint32_t kind);
    bool ReadInfo();                   // fills m_Info and m_Type from the open handle
    std::int32_t Fail(std::int32_t status);  // keeps the status as the last error and returns it
    std::int32_t FailSystem(int err);  // the same for an errno value
    std::int32_t CloseHandle();        // closes a non-standard handle
    std::int32_t KeepName(const char* name);

    char* m_FileName = nullptr;
    std::uint32_t m_LastCount = 0;
    std::int32_t m_LastError = 0;
    char* m_Nrp = nullptr;
    std::uint32_t m_Type = basic_io::kTypeUnknown;
    char* m_Base = nullptr;
    char* m_End = nullptr;
    char* m_Buffer = nullptr;
    char* m_Crp = nullptr;
    char* m_DataEnd = nullptr;
    std::uint64_t m_Pos = 0;
    std::uint64_t m_Count = 0;
    std::uint64_t m_FileSize = ~0ull;
    int m_hFile = -1;
    std::uint32_t m_Kind;
    bool m_StdHandle = false;
    bool m_InfoValid = false;
    basic_io::FileInformation m_Info{};
    std::uint32_t m_BufferSize = basic_io::kBufferSize;
};

class TBasicIoRead : public TCustomIo {
public:
    TBasicIoRead();
    explicit TBasicIoRead(int stdHandle);  // bound to a standard handle
    ~TBasicIoRead() override;

    std::int32_t Close() override;
    std::int32_t Rewind() override;
    std::int32_t Endwind() override;
    std::int32_t Unget() override;
    std::int32_t Create(const char* name, std::uint32_t flags) override;
    std::int32_t Reserved() override;
    std::int32_t ReadNext(std::uint32_t n, const char** piece, std::uint32_t* count) override;
    std::int32_t ReadAgain(std::uint32_t n, const char** piece, std::uint32_t* count) override;
    std::int32_t Open(const char* name) override;
    std::int32_t Seek(std::int64_t distance, int method, std::uint64_t* result) override;
    std::int32_t WriteLen(const void* data, std::uint32_t n) override;
    std::int32_t Rewrite(const void* data, std::uint32_t n) override;

private:
    void EmptyBuffer();
    void TakeSizeFromInfo();
    std::int32_t RefreshBuffer();
    std::int32_t ReorgBuffer();
    std::int32_t HandOut(std::uint32_t n, const char** piece, std::uint32_t* count);
};

class TBasicIoWrite : public TCustomIo {
public:
    TBasicIoWrite();
    explicit TBasicIoWrite(int stdHandle);  // bound to a standard handle
    ~TBasicIoWrite() override;

    std::int32_t Close() override;
    std::int32_t Rewind() override;
    std::int32_t Endwind() override;
    std::int32_t Unget() override;
    std::int32_t Create(const char* name, std::uint32_t flags) override;
    std::int32_t Reserved() override;
    std::int32_t ReadNext(std::uint32_t n, const char** piece, std::uint32_t* count) override;
    std::int32_t ReadAgain(std::uint32_t n, const char** piece, std::uint32_t* count) override;
    std::int32_t Open(const char* name) override;
    std::int32_t Seek(std::int64_t distance, int method, std::uint64_t* result) override;
    // Takes n bytes into the buffer; n must fit between the flush threshold
    // and the buffer limit (32 KB always does), a longer piece is refused
    // with the system error EINVAL and nothing taken.
    std::int32_t WriteLen(const void* data, std::uint32_t n) override;
    std::int32_t Rewrite(const void* data, std::uint32_t n) override;

    // Create with a placement: where the file goes and how it replaces what
    // stands under its name (files/output_target.h). Create(name, flags)
    // is this with the user's own name.
    std::int32_t CreatePlaced(const char* name, std::uint32_t flags, const output_target::Placement& placement);
    // Abandons the output: buffered data dropped, a temporary file removed,
    // an appended file cut back. A write object deleted while open is
    // discarded, not completed.
    void Discard();
    // True for a standard handle, device, FIFO or socket: nothing of the
    // output can be taken back.
    bool WritesDirectly() const { return m_StdHandle || m_Target.kind == output_target::Kind::Direct; }

private:
    std::int32_t FlushBuffer();
    std::int32_t WriteAll(const char* data, std::uint32_t n, std::uint32_t* written);

    char* m_Limit = nullptr;
    bool m_Dirty = false;
    bool m_CharDevice = false;
    output_target::Target m_Target;
};

// Entry points over an opaque handle. Each returns the status of the
// operation (see TBasicIo); a null handle gives zc::kBadHandle. The status
// goes back to the caller only: there is no error kept anywhere else, so
// handles on different threads never see each other's failures.

// A new object for reading (kKindRead) or writing (kKindWrite), or bound to
// the standard input or output; null with status zc::kNoMemory, or
// Msg::WrongDirection for another kind.
TBasicIo* basic_io_create(int kind, std::int32_t& status);
TBasicIo* basic_io_create_std(int kind, std::int32_t& status);
// Destroys the object (a write object still open is discarded).
void basic_io_delete(TBasicIo* handle);
std::int32_t basic_io_close(TBasicIo* handle);
std::int32_t basic_io_open(TBasicIo* handle, const char* name);
std::int32_t basic_io_create_file(TBasicIo* handle, const char* name, std::uint32_t flags);
// Create of a write object with a placement; Msg::WrongDirection for a read
// object.
std::int32_t basic_io_create_output(TBasicIo* handle, const char* name, std::uint32_t flags,
                                    const output_target::Placement& placement);
// Discard of a write object (the output is not completed);
// Msg::WrongDirection for a read object.
std::int32_t basic_io_discard(TBasicIo* handle);
// Reads n bytes (piece by piece beyond 64 KB) into dest; count receives the
// bytes read, fewer than n only at the end of the file.
std::int32_t basic_io_read(TBasicIo* handle, void* dest, std::uint32_t n, std::uint32_t* count);
std::int32_t basic_io_read_again(TBasicIo* handle, void* dest, std::uint32_t n, std::uint32_t* count);
// The next piece of up to n bytes without a copy: piece points into the
// buffer, valid until the next call.
std::int32_t basic_io_get(TBasicIo* handle, const char** piece, std::uint32_t n, std::uint32_t* count);
std::int32_t basic_io_unget(TBasicIo* handle);
// Writes n bytes (handed over in pieces of 32 KB); count, when given,
// receives the bytes taken.
std::int32_t basic_io_write(TBasicIo* handle, const void* data, std::uint32_t n, std::uint32_t* count);
// The 44-byte file information record; zc::kOutOfOrder when the room is
// smaller or the system gave no information about the file.
std::int32_t basic_io_file_info(TBasicIo* handle, std::uint32_t delimiter, std::uint8_t format, std::uint8_t pad,
                                std::uint32_t* size, std::uint8_t* record);
