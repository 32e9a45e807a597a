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
#include <stdexcept>
#include <sys/types.h>

#include "files/output_target.h"

namespace basic_io {

constexpr std::uint32_t kBufferSize = 131072;
constexpr std::uint32_t kBlockSize = 65536;
constexpr std::uint32_t kWriteLimit = 98304;
constexpr std::uint32_t kFileInfoSize = 44;

// Error codes an object keeps besides the system's errno values.
constexpr std::uint32_t kErrNotOpen = 6;
constexpr std::uint32_t kErrWrongDirection = 12;
constexpr std::uint32_t kErrNotDisk = 66;
constexpr std::uint32_t kErrAlreadyOpen = 170;
constexpr std::uint32_t kNoError = 0xFFFFFFFFu;  // after construction

// File types as the handle reports them.
constexpr std::uint32_t kTypeUnknown = 0;
constexpr std::uint32_t kTypeDisk = 1;
constexpr std::uint32_t kTypeChar = 2;
constexpr std::uint32_t kTypePipe = 3;

// Create flags.
constexpr std::uint32_t kCreateExists = 2;
constexpr std::uint32_t kCreateNew = 4;
constexpr std::uint32_t kCreateAppend = 8;

// Object kinds for _BasicIoCreate.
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

// Thrown when a write does not fit into the buffer ("Illegal WriteLen") or a
// close cannot write out the buffer ("FLUSH ERROR"). Not caught inside the
// engine.
class BasicIoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class IllegalWriteLen : public BasicIoError {
public:
    IllegalWriteLen() : BasicIoError("Illegal WriteLen") {}
};
class FlushError : public BasicIoError {
public:
    FlushError() : BasicIoError("FLUSH ERROR") {}
};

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

// The twenty operations, in slot order. Every one returns true on success;
// a failure leaves its code in the object's m_LastError (or none, where the
// operation simply does not apply to the direction).
class TBasicIo {
public:
    virtual ~TBasicIo() = default;
    virtual bool CheckOpen() = 0;
    virtual bool Close() = 0;
    virtual bool Rewind() = 0;
    virtual bool Endwind() = 0;
    virtual bool Unget() = 0;
    virtual bool Create(const char* name, std::uint32_t flags) = 0;
    virtual bool Reserved() = 0;
    virtual bool ReadNext(std::uint32_t n, const char** piece, std::uint32_t* count) = 0;
    virtual bool GetFileInfo(std::uint32_t delimiter, std::uint8_t format, std::uint8_t pad,
                             std::uint32_t* size, std::uint8_t* record) = 0;
    virtual std::uint32_t GetSystemError() = 0;
    virtual bool ReadAgain(std::uint32_t n, const char** piece, std::uint32_t* count) = 0;
    virtual int GetHandle() = 0;
    virtual bool IsOpen() = 0;
    virtual bool Open(const char* name) = 0;
    virtual bool SetError(std::uint32_t code) = 0;
    virtual bool Seek(std::int64_t distance, int method, std::uint64_t* result) = 0;
    virtual bool WriteLen(const void* data, std::uint32_t n) = 0;
    virtual bool Rewrite(const void* data, std::uint32_t n) = 0;
    virtual bool GetPosition(std::uint64_t* position, std::int64_t* offset) = 0;
    virtual bool ClearBuffer() = 0;
};

// State and direction-free operations.
class TCustomIo : public TBasicIo {
public:
    ~TCustomIo() override;
    TCustomIo(const TCustomIo&) = delete;
    TCustomIo& operator=(const TCustomIo&) = delete;

    bool CheckOpen() override;
    bool GetFileInfo(std::uint32_t delimiter, std::uint8_t format, std::uint8_t pad,
                     std::uint32_t* size, std::uint8_t* record) override;
    std::uint32_t GetSystemError() override;
    int GetHandle() override;
    bool IsOpen() override;
    bool SetError(std::uint32_t code) override;
    bool GetPosition(std::uint64_t* position, std::int64_t* offset) override;
    bool ClearBuffer() override;

    // False when the constructor could not get the buffer.
    bool valid() const { return m_Buffer != nullptr; }
    std::uint32_t LastError() const { return m_LastError; }
    std::uint32_t Kind() const { return m_Kind; }
    std::uint32_t Type() const { return m_Type; }
    std::uint64_t Count() const { return m_Count; }
    std::uint64_t FileSize() const { return m_FileSize; }

protected:
    explicit TCustomIo(std::uint32_t kind);
    bool ReadInfo();             // fills m_Info and m_Type from the open handle
    bool FailSystem(int err);    // stores a system error, returns false
    bool Unsupported();          // error 12
    bool CloseHandle();          // closes a non-standard handle
    bool KeepName(const char* name);

    char* m_FileName = nullptr;
    std::uint32_t m_LastCount = 0;
    std::uint32_t m_LastError = basic_io::kNoError;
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

    bool Close() override;
    bool Rewind() override;
    bool Endwind() override;
    bool Unget() override;
    bool Create(const char* name, std::uint32_t flags) override;
    bool Reserved() override;
    bool ReadNext(std::uint32_t n, const char** piece, std::uint32_t* count) override;
    bool ReadAgain(std::uint32_t n, const char** piece, std::uint32_t* count) override;
    bool Open(const char* name) override;
    bool Seek(std::int64_t distance, int method, std::uint64_t* result) override;
    bool WriteLen(const void* data, std::uint32_t n) override;
    bool Rewrite(const void* data, std::uint32_t n) override;

private:
    void EmptyBuffer();
    void TakeSizeFromInfo();
    bool RefreshBuffer();
    bool ReorgBuffer();
    bool HandOut(std::uint32_t n, const char** piece, std::uint32_t* count);
};

class TBasicIoWrite : public TCustomIo {
public:
    TBasicIoWrite();
    explicit TBasicIoWrite(int stdHandle);  // bound to a standard handle
    ~TBasicIoWrite() override;

    bool Close() override;
    bool Rewind() override;
    bool Endwind() override;
    bool Unget() override;
    bool Create(const char* name, std::uint32_t flags) override;
    bool Reserved() override;
    bool ReadNext(std::uint32_t n, const char** piece, std::uint32_t* count) override;
    bool ReadAgain(std::uint32_t n, const char** piece, std::uint32_t* count) override;
    bool Open(const char* name) override;
    bool Seek(std::int64_t distance, int method, std::uint64_t* result) override;
    bool WriteLen(const void* data, std::uint32_t n) override;
    bool Rewrite(const void* data, std::uint32_t n) override;

    // Create with a placement: where the file goes and how it replaces what
    // stands under its name (files/output_target.h). Create(name, flags)
    // is this with the user's own name.
    bool CreatePlaced(const char* name, std::uint32_t flags, const output_target::Placement& placement);
    // Abandons the output: buffered data dropped, a temporary file removed,
    // an appended file cut back. A write object deleted while open is
    // discarded, not completed.
    void Discard();
    // True for a standard handle, device, FIFO or socket: nothing of the
    // output can be taken back.
    bool WritesDirectly() const { return m_StdHandle || m_Target.kind == output_target::Kind::Direct; }

private:
    bool FlushBuffer();
    bool WriteAll(const char* data, std::uint32_t n, std::uint32_t* written);

    char* m_Limit = nullptr;
    bool m_Dirty = false;
    bool m_CharDevice = false;
    output_target::Target m_Target;
};

// Error of the entry points, per thread.
extern thread_local std::uint32_t basicIoLastError;

// Plain entry points. A null handle makes each return 0 with
// basicIoLastError 6; otherwise they return 1 on success, 0 on failure.
TBasicIo* _BasicIoCreate(int kind);
TBasicIo* _BasicIoCreateStd(int kind);
int _BasicIoDelete(TBasicIo* handle);
std::uint32_t _BasicIoError(TBasicIo* handle);
int _BasicIoClose(TBasicIo* handle);
int _BasicIoOpen(TBasicIo* handle, const char* name);
int _BasicIoCreateFile(TBasicIo* handle, const char* name, std::uint32_t flags);
// Create of a write object with a placement; 0 with error 12 for a read object.
int _BasicIoCreateOutput(TBasicIo* handle, const char* name, std::uint32_t flags,
                         const output_target::Placement& placement);
// Discard of a write object (the output is not completed); 0 with error 12
// for a read object.
int _BasicIoDiscard(TBasicIo* handle);
int _BasicIoRead(TBasicIo* handle, void* dest, std::uint32_t n, std::uint32_t* count);
int _BasicIoReadAgain(TBasicIo* handle, void* dest, std::uint32_t n, std::uint32_t* count);
int _BasicIoGet(TBasicIo* handle, const char** piece, std::uint32_t n, std::uint32_t* count);
int _BasicIoUnget(TBasicIo* handle);
int _BasicIoWrite(TBasicIo* handle, const void* data, std::uint32_t n, std::uint32_t* count);
int _BasicIoFileInfo(TBasicIo* handle, std::uint32_t delimiter, std::uint8_t format, std::uint8_t pad,
                     std::uint32_t* size, std::uint8_t* record);
