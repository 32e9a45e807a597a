/*
 * Buffered reading and writing of files, standard input and standard output through POSIX
 * descriptors. A read object lends pointers into its own buffer and refills it when the unread
 * rest is too short for a request; a write object collects pieces and passes them on a block at a
 * time. Both keep the same bookkeeping: m_Base is the place in the buffer that belongs to file
 * offset m_Pos, m_Crp starts the current piece and m_Nrp the next one. The free functions at the
 * end check the handle and forward to the object. A written file has to be closed before its
 * object is deleted, since deletion alone abandons it.
 */
#include "files/basic_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "support/heap.h"
#include "support/platform.h"

using namespace basic_io;

namespace {

const SystemCalls kDefaultCalls{::read, ::write, ::lseek};
// Process-wide table used for read, write and lseek; open, close and fstat are called directly.
// Only the pointer is kept, so a table passed to set_system_calls has to live as long as it is
// installed.
const SystemCalls* g_calls = &kDefaultCalls;

// Seconds between 1601-01-01 and 1970-01-01, the epoch of the file times.
constexpr std::uint64_t kEpochShift = 11644473600ull;

// Counts 100-nanosecond units since 1601: one second and 500 ns after the start of 1970 gives
// 11644473601 * 10000000 + 5. The shift is added to the unsigned seconds first, so a time before
// 1970 wraps back to its right value.
std::uint64_t file_time(const timespec& t)
{
    return (static_cast<std::uint64_t>(t.tv_sec) + kEpochShift) * 10000000ull +
           static_cast<std::uint64_t>(t.tv_nsec) / 100;
}

std::uint64_t now_file_time()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return file_time(t);
}

// The result steers the objects: kTypeDisk allows Endwind to read the tail back, kTypeChar makes
// output go out at once, and kTypePipe, which covers sockets too, turns on the SIGPIPE guard.
// Directories and block devices come out as unknown.
std::uint32_t type_of(mode_t mode)
{
    if (S_ISREG(mode))
        return kTypeDisk;
    if (S_ISCHR(mode))
        return kTypeChar;
    if (S_ISFIFO(mode) || S_ISSOCK(mode))
        return kTypePipe;
    return kTypeUnknown;
}

bool descriptor_valid(int fd) { return fcntl(fd, F_GETFD) != -1; }

void put32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Low word first, unlike the file size in GetFileInfo, whose high word comes first.
void put_time(std::uint8_t* at, std::uint64_t value)
{
    put32(at, static_cast<std::uint32_t>(value));
    put32(at + 4, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace

namespace basic_io {
const SystemCalls& default_system_calls() { return kDefaultCalls; }

const SystemCalls* set_system_calls(const SystemCalls* calls)
{
    const SystemCalls* before = g_calls;
    g_calls = calls ? calls : &kDefaultCalls;
    return before;
}
}  // namespace basic_io

// ---------------------------------------------------------------- TCustomIo

TCustomIo::TCustomIo(std::uint32_t kind) : m_Kind(kind)
{
    m_Buffer = static_cast<char*>(heap_alloc(kBufferSize));
}

TCustomIo::~TCustomIo()
{
    heap_free_clear(m_FileName);
    heap_free_clear(m_Buffer);
}

std::int32_t TCustomIo::Fail(std::int32_t status)
{
    m_LastError = status;
    return status;
}

// Success also clears an error left by an earlier call.
std::int32_t TCustomIo::CheckOpen()
{
    m_LastError = IsOpen() ? 0 : code(Msg::FileNotOpen);
    return m_LastError;
}

bool TCustomIo::IsOpen() { return m_hFile >= 0; }
int TCustomIo::GetHandle() { return m_hFile; }
int TCustomIo::GetSystemError() { return errno; }

std::int32_t TCustomIo::SetError(std::int32_t status)
{
    if (!IsOpen())
        return Fail(code(Msg::FileNotOpen));
    m_LastError = status;
    return 0;
}

// The two results add up to the file offset of the current piece. The offset can be negative in a
// read object: after ReorgBuffer has moved 100 unread bytes below m_Base it is -100.
std::int32_t TCustomIo::GetPosition(std::uint64_t* position, std::int64_t* offset)
{
    *position = m_Pos;
    *offset = m_Crp - m_Base;
    return 0;
}

std::int32_t TCustomIo::ClearBuffer()
{
    std::memset(m_Buffer, 0, kBufferSize);
    return 0;
}

std::int32_t TCustomIo::GetFileInfo(std::uint32_t delimiter, std::uint8_t format, std::uint8_t pad,
                                    std::uint32_t* size, std::uint8_t* record)
{
    if (!size || !record || *size < kFileInfoSize || !m_InfoValid)
        return zc::kOutOfOrder;
    std::memset(record, 0, kFileInfoSize);
    // The top byte selects how many delimiter bytes are taken from the low end: 0x02000A0D stores
    // 0x0D, 0x0A and the class 2. Classes other than 1 and 2 leave pad in record[1].
    std::uint32_t delimClass = delimiter >> 24;
    record[0] = format;
    record[1] = pad;
    if (delimClass == 1 || delimClass == 2) {
        record[1] = static_cast<std::uint8_t>(delimiter);
        if (delimClass == 2)
            record[2] = static_cast<std::uint8_t>(delimiter >> 8);
        record[3] = static_cast<std::uint8_t>(delimClass);
    }
    put32(record + 4, 2);
    put32(record + 8, m_Info.attributes);
    put_time(record + 12, m_Info.creationTime);
    put_time(record + 20, m_Info.accessTime);
    put_time(record + 28, m_Info.writeTime);
    put32(record + 36, static_cast<std::uint32_t>(m_Info.size >> 32));
    put32(record + 40, static_cast<std::uint32_t>(m_Info.size));
    *size = kFileInfoSize;
    return 0;
}

bool TCustomIo::ReadInfo()
{
    struct stat st {};
    if (fstat(m_hFile, &st) != 0) {
        m_InfoValid = false;
        m_Type = kTypeUnknown;
        return false;
    }
    m_Type = type_of(st.st_mode);
    m_Info = {};
    m_Info.attributes = S_ISDIR(st.st_mode) ? 0x10u : 0x80u;
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        m_Info.attributes |= 0x01u;
    if (m_FileName) {
        const char* slash = std::strrchr(m_FileName, '/');
        const char* base = slash ? slash + 1 : m_FileName;
        if (base[0] == '.')
            m_Info.attributes |= 0x02u;
    }
    m_Info.creationTime = file_time(st.st_ctim);
    m_Info.accessTime = file_time(st.st_atim);
    m_Info.writeTime = file_time(st.st_mtim);
    m_Info.volume = st.st_dev;
    m_Info.size = static_cast<std::uint64_t>(st.st_size);
    m_Info.links = static_cast<std::uint32_t>(st.st_nlink);
    m_Info.index = st.st_ino;
    m_InfoValid = true;
    return true;
}

std::int32_t TCustomIo::FailSystem(int err)
{
    // Memory the system could not give is the engine's out-of-memory code,
    // not an operating-system error of the file.
    if (err == ENOMEM)
        return Fail(zc::kNoMemory);
    return Fail(zc::system_error(err ? err : EIO));
}

// The handle is forgotten before close runs, so even a failing close is not repeated by the
// destructor on a number the system may have reused. Standard descriptors belong to the process
// and stay open.
std::int32_t TCustomIo::CloseHandle()
{
    int fd = m_hFile;
    m_hFile = -1;
    if (m_StdHandle)
        return 0;
    if (::close(fd) != 0)
        return FailSystem(errno);
    return 0;
}

// name must not point at the object's present m_FileName, which is freed before the copy is made.
// A null name becomes an empty one, which ::open in the read object rejects.
std::int32_t TCustomIo::KeepName(const char* name)
{
    heap_free_clear(m_FileName);
    m_FileName = heap_strdup(name ? name : "");
    if (!m_FileName)
        return Fail(zc::kNoMemory);
    return 0;
}

// ------------------------------------------------------------- TBasicIoRead

TBasicIoRead::TBasicIoRead() : TCustomIo(kKindRead)
{
    if (!m_Buffer)
        return;
    m_End = m_Buffer + kBufferSize;
    EmptyBuffer();
}

TBasicIoRead::TBasicIoRead(int stdHandle) : TBasicIoRead()
{
    if (!m_Buffer)
        return;
    // Set even when the descriptor is closed; the object then exists but is not open, and reading
    // from it gives FileNotOpen.
    m_StdHandle = true;
    if (!descriptor_valid(stdHandle))
        return;
    m_hFile = stdHandle;
    ReadInfo();
    TakeSizeFromInfo();
}

TBasicIoRead::~TBasicIoRead()
{
    if (IsOpen())
        Close();
}

// New data is read in from one block into the buffer. The block below stays free for the unread
// rest that ReorgBuffer moves down, so a piece can span two reads and still be contiguous.
void TBasicIoRead::EmptyBuffer()
{
    m_Base = m_Buffer + kBlockSize;
    m_Crp = m_Nrp = m_DataEnd = m_Base;
}

// A size of ~0 marks an unknown length, which makes ReorgBuffer read on until the system reports
// the end. Such a source gets the present time as its write time.
void TBasicIoRead::TakeSizeFromInfo()
{
    if (m_InfoValid && m_Type == kTypeDisk) {
        m_FileSize = m_Info.size;
        return;
    }
    m_FileSize = ~0ull;
    m_Info.writeTime = now_file_time();
}

std::int32_t TBasicIoRead::Open(const char* name)
{
    if (IsOpen())
        return Fail(code(Msg::AlreadyOpen));
    if (std::int32_t rc = KeepName(name); rc != 0)
        return rc;
    int fd = ::open(m_FileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FailSystem(errno);
    m_hFile = fd;
    ReadInfo();
    TakeSizeFromInfo();
    m_Pos = m_Count = 0;
    EmptyBuffer();
    m_LastError = 0;
    return 0;
}

// Fills the space up to m_End, over several reads if they come back short, so a pipe or terminal
// can block here until the buffer is full or the data ends. Bytes got before an error stay counted
// and usable.
std::int32_t TBasicIoRead::RefreshBuffer()
{
    while (m_DataEnd < m_End) {
        ssize_t got = g_calls->read(m_hFile, m_DataEnd, static_cast<std::size_t>(m_End - m_DataEnd));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EPIPE)  // the writer has gone: end of the data
                break;
            return FailSystem(errno);
        }
        m_LastCount = static_cast<std::uint32_t>(got);
        if (got == 0)
            break;
        m_DataEnd += got;
        m_Count += static_cast<std::uint64_t>(got);
    }
    return 0;
}

std::int32_t TBasicIoRead::ReorgBuffer()
{
    // The whole known length has been read, so nothing is moved and the caller gets what is left
    // in the buffer.
    if (m_FileSize != ~0ull && m_Count >= m_FileSize)
        return 0;
    // The unread rest moves down to end exactly at m_Base; it is shorter
    // than one piece, so it always fits into the lower half.
    std::size_t rest = static_cast<std::size_t>(m_DataEnd - m_Crp);
    char* target = m_Base - rest;
    std::memmove(target, m_Crp, rest);
    m_Crp = m_Nrp = target;
    m_DataEnd = m_Base;
    m_Pos = m_Count;
    return RefreshBuffer();
}

// The piece points into the buffer and holds only until a later call refills or empties it. At
// most kBlockSize bytes are handed out, fewer near the end of the data; status 0 with a count of 0
// for a nonzero n means the end.
std::int32_t TBasicIoRead::HandOut(std::uint32_t n, const char** piece, std::uint32_t* count)
{
    if (std::int32_t rc = CheckOpen(); rc != 0)
        return rc;
    n = std::min(n, kBlockSize);
    if (static_cast<std::uint32_t>(m_DataEnd - m_Crp) < n)
        if (std::int32_t rc = ReorgBuffer(); rc != 0)
            return rc;
    std::uint32_t got = std::min(n, static_cast<std::uint32_t>(m_DataEnd - m_Crp));
    *piece = m_Crp;
    *count = got;
    m_Nrp = m_Crp + got;
    return 0;
}

std::int32_t TBasicIoRead::ReadNext(std::uint32_t n, const char** piece, std::uint32_t* count)
{
    m_Crp = m_Nrp;
    return HandOut(n, piece, count);
}

// Starts at the same byte as the last piece, and n may differ: after a piece of 10, asking again
// for 4 makes the next ReadNext begin at the fifth byte of it.
std::int32_t TBasicIoRead::ReadAgain(std::uint32_t n, const char** piece, std::uint32_t* count)
{
    return HandOut(n, piece, count);
}

// Goes back one piece at most; a second call in a row changes nothing.
std::int32_t TBasicIoRead::Unget()
{
    m_Nrp = m_Crp;
    return 0;
}

std::int32_t TBasicIoRead::Rewind()
{
    if (std::int32_t rc = CheckOpen(); rc != 0)
        return rc;
    // An input from which nothing was read needs no seek, so this works on a pipe too.
    if (m_Count != 0 || m_Pos != 0) {
        if (m_Type != kTypeDisk)
            return Fail(code(Msg::RewindNotDisk));
        if (g_calls->lseek(m_hFile, 0, SEEK_SET) < 0)
            return FailSystem(errno);
    }
    m_Pos = m_Count = 0;
    EmptyBuffer();
    return 0;
}

std::int32_t TBasicIoRead::Seek(std::int64_t distance, int method, std::uint64_t* result)
{
    if (std::int32_t rc = CheckOpen(); rc != 0)
        return rc;
    off_t target = distance;
    int whence = method;
    // With 1000 bytes read so far and 300 of them not handed out, the next byte is 700, so a
    // distance of -50 seeks to 650.
    if (method == SEEK_CUR) {
        // Relative to the next byte a caller would get, not to the read-ahead.
        target = static_cast<off_t>(m_Count - static_cast<std::uint64_t>(m_DataEnd - m_Nrp)) + distance;
        whence = SEEK_SET;
    }
    off_t at = g_calls->lseek(m_hFile, target, whence);
    if (at < 0)
        return FailSystem(errno);
    m_Pos = m_Count = static_cast<std::uint64_t>(at);
    EmptyBuffer();
    if (result)
        *result = m_Pos;
    return 0;
}

// Loads the last partial block and places the read position behind it, so ReadAgain gives that
// tail. The size is asked for again, as the file may have grown since it was opened. A length that
// is a multiple of kBlockSize leaves the buffer empty.
std::int32_t TBasicIoRead::Endwind()
{
    if (std::int32_t rc = CheckOpen(); rc != 0)
        return rc;
    if (m_Type != kTypeDisk)
        return Fail(code(Msg::RewindNotDisk));
    struct stat st {};
    if (fstat(m_hFile, &st) != 0)
        return FailSystem(errno);
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t blockStart = size - size % kBlockSize;
    if (g_calls->lseek(m_hFile, static_cast<off_t>(blockStart), SEEK_SET) < 0)
        return FailSystem(errno);
    EmptyBuffer();
    m_Pos = m_Count = blockStart;
    m_FileSize = size;
    if (std::int32_t rc = RefreshBuffer(); rc != 0)
        return rc;
    m_Nrp = m_DataEnd;
    return 0;
}

std::int32_t TBasicIoRead::Close()
{
    if (std::int32_t rc = CheckOpen(); rc != 0)
        return rc;
    return CloseHandle();
}

std::int32_t TBasicIoRead::Create(const char*, std::uint32_t) { return Fail(code(Msg::WrongDirection)); }
std::int32_t TBasicIoRead::Reserved() { return code(Msg::WrongDirection); }
std::int32_t TBasicIoRead::WriteLen(const void*, std::uint32_t) { return Fail(code(Msg::WrongDirection)); }
std::int32_t TBasicIoRead::Rewrite(const void*, std::uint32_t) { return Fail(code(Msg::WrongDirection)); }

// ------------------------------------------------------------ TBasicIoWrite

TBasicIoWrite::TBasicIoWrite() : TCustomIo(kKindWrite)
{
    if (!m_Buffer)
        return;
    // Writing starts at the very front of the buffer, unlike reading. m_End is the point from
    // which WriteLen flushes first, not the end of the memory.
    m_Base = m_Crp = m_Nrp = m_Buffer;
    m_End = m_Buffer + kBlockSize;
    m_Limit = m_Buffer + kWriteLimit;
    m_BufferSize = kBufferSize;
}

TBasicIoWrite::TBasicIoWrite(int stdHandle) : TBasicIoWrite()
{
    if (!m_Buffer)
        return;
    m_StdHandle = true;
    if (!descriptor_valid(stdHandle))
        return;
    m_hFile = stdHandle;
    ReadInfo();
    m_CharDevice = m_Type == kTypeChar;
}

// A file output still open is abandoned; the standard output gets what is
// buffered (its failure has no one left to hear it).
TBasicIoWrite::~TBasicIoWrite()
{
    if (!IsOpen())
        return;
    if (m_StdHandle)
        Close();
    else
        Discard();
}

std::int32_t TBasicIoWrite::Create(const char* name, std::uint32_t flags)
{
    output_target::Placement placement;
    placement.append = (flags & kCreateAppend) != 0;
    return CreatePlaced(name, flags, placement);
}

// m_hFile is a copy of the descriptor in m_Target. It is ended through output_target, by commit in
// Close or by discard, and not through CloseHandle.
std::int32_t TBasicIoWrite::CreatePlaced(const char* name, std::uint32_t flags,
                                         const output_target::Placement& placement)
{
    if (IsOpen())
        return Fail(code(Msg::AlreadyOpen));
    if (std::int32_t rc = KeepName(name); rc != 0)
        return rc;
    output_target::Placement p = placement;
    p.append = p.append || (flags & kCreateAppend) != 0;
    if (int err = output_target::open(m_FileName, p, m_Target); err != 0)
        return FailSystem(err);
    m_hFile = m_Target.fd;
    ReadInfo();
    m_CharDevice = m_Type == kTypeChar;
    m_Base = m_Crp = m_Nrp = m_Buffer;
    m_Dirty = false;
    m_Pos = m_Count = 0;
    m_FileSize = 0;
    m_LastError = 0;
    // Appending in place goes on inside the last block, so Endwind first loads what that block
    // already holds.
    if (m_Target.kind == output_target::Kind::AppendInPlace) {
        if (std::int32_t rc = Endwind(); rc != 0) {
            Discard();
            return Fail(rc);
        }
    }
    return 0;
}

void TBasicIoWrite::Discard()
{
    if (!IsOpen())
        return;
    if (!m_StdHandle)
        output_target::discard(m_Target);
    m_hFile = -1;
    m_Base = m_Crp = m_Nrp = m_Buffer;
    m_Dirty = false;
}

std::int32_t TBasicIoWrite::WriteAll(const char* data, std::uint32_t n, std::uint32_t* written)
{
    // A short write is continued, never dropped: the block must reach the
    // file whole.
    std::uint32_t done = 0;
    // A reader that has gone makes the write fail with EPIPE; the signal
    // the system sends with it must not end the host's process.
    std::optional<platform::SigpipeBlock> noSigpipe;
    if (m_Type == kTypePipe)
        noSigpipe.emplace();
    while (done < n) {
        ssize_t put = g_calls->write(m_hFile, data + done, n - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            *written = done;
            return FailSystem(errno);
        }
        // Without this a write that accepts nothing would repeat for ever.
        if (put == 0) {
            *written = done;
            return FailSystem(EIO);
        }
        done += static_cast<std::uint32_t>(put);
    }
    *written = done;
    m_LastCount = done;
    return 0;
}

std::int32_t TBasicIoWrite::FlushBuffer()
{
    std::uint32_t buffered = static_cast<std::uint32_t>(m_Nrp - m_Base);
    // A buffer that is not dirty may still hold the tail that Endwind read back. It is already in
    // the file, so only the pointers are reset, and closing an append without new data writes
    // nothing.
    if (buffered == 0 || !m_Dirty) {
        m_Crp = m_Nrp = m_Base;
        m_Dirty = false;
        return 0;
    }
    // One block at most goes out per call. Whatever was not written, after a failure too, moves to
    // the front for the next flush.
    std::uint32_t size = std::min(buffered, kBlockSize);
    std::uint32_t written = 0;
    std::int32_t rc = WriteAll(m_Base, size, &written);
    m_Pos += written;
    std::uint32_t rest = buffered - written;
    std::memmove(m_Base, m_Base + written, rest);
    m_Nrp = m_Base + rest;
    // m_Crp moves with its data, so Rewrite still finds the last piece. If a block plus 100 bytes
    // were buffered and m_Crp stood at a block plus 20, it is at 20 after a full write.
    m_Crp = std::max(m_Base, m_Crp - written);
    m_Dirty = rest > 0;
    return rc;
}

// Except on a character device, the flush comes before the copy and not after it, so the new piece
// stays in the buffer at m_Crp, where Rewrite can change it. An n of 0 still does a due flush and
// sets m_Crp.
std::int32_t TBasicIoWrite::WriteLen(const void* data, std::uint32_t n)
{
    if (std::int32_t rc = CheckOpen(); rc != 0)
        return rc;
    m_Crp = m_Nrp;
    if (m_Nrp >= m_End)
        if (std::int32_t rc = FlushBuffer(); rc != 0)
            return rc;
    m_Crp = m_Nrp;
    if (n == 0)
        return 0;
    if (static_cast<std::uint64_t>(m_Nrp - m_Buffer) + n >= kWriteLimit)
        return Fail(zc::system_error(EINVAL));  // longer than the buffer can take
    std::memcpy(m_Crp, data, n);
    m_Nrp = m_Crp + n;
    m_Dirty = true;
    m_Count += n;
    // A flush writes one block at most, so it is repeated until nothing is left.
    while (m_CharDevice && m_Dirty)
        if (std::int32_t rc = FlushBuffer(); rc != 0)
            return rc;
    return 0;
}

// Overwrites from m_Crp, the start of the last piece. It can lengthen the piece but not shorten
// it: 4 bytes over a piece of 10 replace the first four and leave the other six.
std::int32_t TBasicIoWrite::Rewrite(const void* data, std::uint32_t n)
{
    if (std::int32_t rc = CheckOpen(); rc != 0)
        return rc;
    if (n > static_cast<std::uint32_t>(m_Buffer + kBufferSize - m_Crp))
        return Fail(zc::system_error(EINVAL));  // beyond the buffer's end
    std::memcpy(m_Crp, data, n);
    m_Nrp = std::max(m_Nrp, m_Crp + n);
    m_Dirty = true;
    m_Count = m_Pos + static_cast<std::uint64_t>(m_Nrp - m_Base);
    return 0;
}

std::int32_t TBasicIoWrite::Endwind()
{
    if (std::int32_t rc = CheckOpen(); rc != 0)
        return rc;
    for (int i = 0; i < 2 && m_Dirty; ++i)
        if (std::int32_t rc = FlushBuffer(); rc != 0)
            return rc;
    m_Base = m_Crp = m_Nrp = m_Buffer;
    m_Dirty = false;
    if (m_Type != kTypeDisk) {
        m_Pos = m_Count = 0;
        return 0;
    }
    struct stat st {};
    if (fstat(m_hFile, &st) != 0)
        return FailSystem(errno);
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    // For a file of three blocks and 200 bytes, blockStart is three blocks and the 200 bytes are
    // read back into the buffer. The read goes through the output descriptor, so that has to be
    // open for reading as well.
    std::uint64_t blockStart = size - size % kBlockSize;
    std::uint32_t partial = static_cast<std::uint32_t>(size - blockStart);
    if (g_calls->lseek(m_hFile, static_cast<off_t>(blockStart), SEEK_SET) < 0)
        return FailSystem(errno);
    std::uint32_t got = 0;
    while (got < partial) {
        ssize_t r = g_calls->read(m_hFile, m_Buffer + got, partial - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return FailSystem(errno);
        if (r == 0)  // the file shrank under us: its tail cannot be rewritten
            return FailSystem(EIO);
        got += static_cast<std::uint32_t>(r);
    }
    // Reading moved the file position past the tail; the next flush writes the block again from
    // its start, with the tail in front of the new data.
    if (g_calls->lseek(m_hFile, static_cast<off_t>(blockStart), SEEK_SET) < 0)
        return FailSystem(errno);
    m_Crp = m_Nrp = m_Buffer + got;
    m_Pos = blockStart;
    m_Count = size;
    m_FileSize = size;
    return 0;
}

// Writes out the buffer (twice at most) and completes the output. When data
// cannot reach the file the output is abandoned, not put in place, and the
// first failure is the result.
std::int32_t TBasicIoWrite::Close()
{
    if (std::int32_t rc = CheckOpen(); rc != 0)
        return rc;
    std::int32_t firstError = 0;
    // The second flush is tried even if the first one failed, and can empty the buffer. firstError
    // is kept all the same, so a file output is then discarded below.
    for (int i = 0; i < 2 && m_Nrp > m_Base; ++i)
        if (std::int32_t rc = FlushBuffer(); rc != 0 && firstError == 0)
            firstError = rc;
    if (m_Dirty && m_Nrp > m_Base) {
        Discard();
        return Fail(firstError != 0 ? firstError : zc::system_error(EIO));
    }
    if (m_StdHandle) {
        fsync(m_hFile);  // errors ignored: pipes and terminals cannot sync
        m_hFile = -1;
    } else if (firstError != 0) {
        Discard();  // an output that lost data is not put in place
    } else if (int err = output_target::commit(m_Target); err != 0) {
        firstError = zc::system_error(err);
    }
    m_hFile = -1;
    m_LastError = firstError;
    return firstError;
}

// These four leave m_LastError alone; the three after them record the refusal there.
std::int32_t TBasicIoWrite::Rewind() { return code(Msg::WrongDirection); }
std::int32_t TBasicIoWrite::Unget() { return code(Msg::WrongDirection); }
std::int32_t TBasicIoWrite::Reserved() { return code(Msg::WrongDirection); }
std::int32_t TBasicIoWrite::Seek(std::int64_t, int, std::uint64_t*) { return code(Msg::WrongDirection); }
std::int32_t TBasicIoWrite::ReadNext(std::uint32_t, const char**, std::uint32_t*) { return Fail(code(Msg::WrongDirection)); }
std::int32_t TBasicIoWrite::ReadAgain(std::uint32_t, const char**, std::uint32_t*) { return Fail(code(Msg::WrongDirection)); }
std::int32_t TBasicIoWrite::Open(const char*) { return Fail(code(Msg::WrongDirection)); }

// ------------------------------------------------------------ entry points

namespace {

// A negative stdHandle selects the constructor without a descriptor. On success release() passes
// the object to the caller, who gives it back with basic_io_delete. A closed standard descriptor
// is no failure here: the status is 0 and the object is not open.
template <class T>
TBasicIo* construct(int stdHandle, std::int32_t& status)
{
    HeapObject<T> object = stdHandle < 0 ? heap_new<T>() : heap_new<T>(stdHandle);
    if (!object || !object->valid()) {
        status = zc::kNoMemory;
        return nullptr;
    }
    status = 0;
    return object.release();
}

TBasicIo* create(int kind, bool standard, std::int32_t& status)
{
    switch (kind) {
    case kKindRead:
        return construct<TBasicIoRead>(standard ? STDIN_FILENO : -1, status);
    case kKindWrite:
        return construct<TBasicIoWrite>(standard ? STDOUT_FILENO : -1, status);
    default:
        status = code(Msg::WrongDirection);
        return nullptr;
    }
}

// handle must be an object made by construct(), because the cast to TCustomIo is not checked. The
// kind stored there then decides whether the second cast is right.
TBasicIoWrite* as_writer(TBasicIo* handle)
{
    auto* custom = static_cast<TCustomIo*>(handle);
    return custom->Kind() == kKindWrite ? static_cast<TBasicIoWrite*>(handle) : nullptr;
}

}  // namespace

TBasicIo* basic_io_create(int kind, std::int32_t& status) { return create(kind, false, status); }
TBasicIo* basic_io_create_std(int kind, std::int32_t& status) { return create(kind, true, status); }

// The local object named release destroys handle at the end of the function. A file output not
// closed before is discarded by its destructor.
void basic_io_delete(TBasicIo* handle) { HeapObject<TBasicIo> release(handle); }

std::int32_t basic_io_close(TBasicIo* handle)
{
    if (!handle)
        return zc::kBadHandle;
    return handle->Close();
}

std::int32_t basic_io_open(TBasicIo* handle, const char* name)
{
    if (!handle)
        return zc::kBadHandle;
    return handle->Open(name);
}

std::int32_t basic_io_create_file(TBasicIo* handle, const char* name, std::uint32_t flags)
{
    if (!handle)
        return zc::kBadHandle;
    return handle->Create(name, flags);
}

std::int32_t basic_io_create_output(TBasicIo* handle, const char* name, std::uint32_t flags,
                                    const output_target::Placement& placement)
{
    if (!handle)
        return zc::kBadHandle;
    TBasicIoWrite* writer = as_writer(handle);
    if (!writer)
        return handle->Create(name, flags);  // refused: a read object
    return writer->CreatePlaced(name, flags, placement);
}

std::int32_t basic_io_discard(TBasicIo* handle)
{
    if (!handle)
        return zc::kBadHandle;
    TBasicIoWrite* writer = as_writer(handle);
    if (!writer)
        return code(Msg::WrongDirection);
    writer->Discard();
    return 0;
}

// count is set only on success, although dest may hold earlier pieces when a later one fails.
// Afterwards ReadAgain and Unget apply to the last piece alone, so a read above kBlockSize cannot
// be undone whole.
std::int32_t basic_io_read(TBasicIo* handle, void* dest, std::uint32_t n, std::uint32_t* count)
{
    if (!handle)
        return zc::kBadHandle;
    // Requests beyond one piece are served piece by piece.
    auto* out = static_cast<char*>(dest);
    std::uint32_t total = 0;
    while (total < n) {
        const char* piece = nullptr;
        std::uint32_t want = std::min(n - total, kBlockSize);
        std::uint32_t got = 0;
        if (std::int32_t rc = handle->ReadNext(want, &piece, &got); rc != 0)
            return rc;
        std::memcpy(out + total, piece, got);
        total += got;
        if (got < want)
            break;
    }
    *count = total;
    return 0;
}

std::int32_t basic_io_read_again(TBasicIo* handle, void* dest, std::uint32_t n, std::uint32_t* count)
{
    if (!handle)
        return zc::kBadHandle;
    const char* piece = nullptr;
    if (std::int32_t rc = handle->ReadAgain(n, &piece, count); rc != 0)
        return rc;
    std::memcpy(dest, piece, *count);
    return 0;
}

std::int32_t basic_io_get(TBasicIo* handle, const char** piece, std::uint32_t n, std::uint32_t* count)
{
    if (!handle)
        return zc::kBadHandle;
    return handle->ReadNext(n, piece, count);
}

std::int32_t basic_io_unget(TBasicIo* handle)
{
    if (!handle)
        return zc::kBadHandle;
    return handle->Unget();
}

std::int32_t basic_io_write(TBasicIo* handle, const void* data, std::uint32_t n, std::uint32_t* count)
{
    if (!handle)
        return zc::kBadHandle;
    // Handed over in pieces of at most 32 KB, each of which always fits
    // between the flush threshold and the buffer limit.
    constexpr std::uint32_t kPiece = 32768;
    const auto* in = static_cast<const char*>(data);
    std::uint32_t done = 0;
    std::int32_t rc = 0;
    // The loop runs once even for n = 0, so WriteLen still checks that the object is open and
    // flushes if due. 70000 bytes go over as 32768, 32768 and 4464.
    do {
        std::uint32_t size = std::min(n - done, kPiece);
        rc = handle->WriteLen(in + done, size);
        if (rc == 0)
            done += size;
    } while (rc == 0 && done < n);
    // Counts whole pieces the object took, which may still be in its buffer and not in the file.
    if (count)
        *count = done;
    return rc;
}

std::int32_t basic_io_file_info(TBasicIo* handle, std::uint32_t delimiter, std::uint8_t format, std::uint8_t pad,
                                std::uint32_t* size, std::uint8_t* record)
{
    if (!handle)
        return zc::kBadHandle;
    return handle->GetFileInfo(delimiter, format, pad, size, record);
}
