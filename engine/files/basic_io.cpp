#include "files/basic_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "support/heap.h"
#include "support/platform.h"

using namespace basic_io;

thread_local std::uint32_t basicIoLastError = 0;

namespace {

const SystemCalls kDefaultCalls{::read, ::write, ::lseek};
const SystemCalls* g_calls = &kDefaultCalls;

// Seconds between 1601-01-01 and 1970-01-01, the epoch of the file times.
constexpr std::uint64_t kEpochShift = 11644473600ull;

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

bool TCustomIo::CheckOpen()
{
    m_LastError = IsOpen() ? 0 : kErrNotOpen;
    return m_LastError == 0;
}

bool TCustomIo::IsOpen() { return m_hFile >= 0; }
int TCustomIo::GetHandle() { return m_hFile; }
std::uint32_t TCustomIo::GetSystemError() { return static_cast<std::uint32_t>(errno); }

bool TCustomIo::SetError(std::uint32_t code)
{
    if (!IsOpen()) {
        m_LastError = kErrNotOpen;
        return false;
    }
    m_LastError = code;
    return true;
}

bool TCustomIo::GetPosition(std::uint64_t* position, std::int64_t* offset)
{
    *position = m_Pos;
    *offset = m_Crp - m_Base;
    return true;
}

bool TCustomIo::ClearBuffer()
{
    std::memset(m_Buffer, 0, kBufferSize);
    return true;
}

bool TCustomIo::GetFileInfo(std::uint32_t delimiter, std::uint8_t format, std::uint8_t pad,
                            std::uint32_t* size, std::uint8_t* record)
{
    if (!size || !record || *size < kFileInfoSize || !m_InfoValid)
        return false;
    std::memset(record, 0, kFileInfoSize);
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
    return true;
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

bool TCustomIo::FailSystem(int err)
{
    m_LastError = static_cast<std::uint32_t>(err ? err : EIO);
    return false;
}

bool TCustomIo::Unsupported()
{
    m_LastError = kErrWrongDirection;
    return false;
}

bool TCustomIo::CloseHandle()
{
    int fd = m_hFile;
    m_hFile = -1;
    if (m_StdHandle)
        return true;
    if (::close(fd) != 0)
        return FailSystem(errno);
    return true;
}

bool TCustomIo::KeepName(const char* name)
{
    heap_free_clear(m_FileName);
    m_FileName = heap_strdup(name ? name : "");
    if (!m_FileName)
        return FailSystem(ENOMEM);
    return true;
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

void TBasicIoRead::EmptyBuffer()
{
    m_Base = m_Buffer + kBlockSize;
    m_Crp = m_Nrp = m_DataEnd = m_Base;
}

void TBasicIoRead::TakeSizeFromInfo()
{
    if (m_InfoValid && m_Type == kTypeDisk) {
        m_FileSize = m_Info.size;
        return;
    }
    m_FileSize = ~0ull;
    m_Info.writeTime = now_file_time();
}

bool TBasicIoRead::Open(const char* name)
{
    if (IsOpen()) {
        m_LastError = kErrAlreadyOpen;
        return false;
    }
    if (!KeepName(name))
        return false;
    int fd = ::open(m_FileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FailSystem(errno);
    m_hFile = fd;
    ReadInfo();
    TakeSizeFromInfo();
    m_Pos = m_Count = 0;
    EmptyBuffer();
    m_LastError = 0;
    return true;
}

bool TBasicIoRead::RefreshBuffer()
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
    return true;
}

bool TBasicIoRead::ReorgBuffer()
{
    if (m_FileSize != ~0ull && m_Count >= m_FileSize)
        return true;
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

bool TBasicIoRead::HandOut(std::uint32_t n, const char** piece, std::uint32_t* count)
{
    if (!CheckOpen())
        return false;
    n = std::min(n, kBlockSize);
    if (static_cast<std::uint32_t>(m_DataEnd - m_Crp) < n && !ReorgBuffer())
        return false;
    std::uint32_t got = std::min(n, static_cast<std::uint32_t>(m_DataEnd - m_Crp));
    *piece = m_Crp;
    *count = got;
    m_Nrp = m_Crp + got;
    return true;
}

bool TBasicIoRead::ReadNext(std::uint32_t n, const char** piece, std::uint32_t* count)
{
    m_Crp = m_Nrp;
    return HandOut(n, piece, count);
}

bool TBasicIoRead::ReadAgain(std::uint32_t n, const char** piece, std::uint32_t* count)
{
    return HandOut(n, piece, count);
}

bool TBasicIoRead::Unget()
{
    m_Nrp = m_Crp;
    return true;
}

bool TBasicIoRead::Rewind()
{
    if (!CheckOpen())
        return false;
    if (m_Count != 0 || m_Pos != 0) {
        if (m_Type != kTypeDisk) {
            m_LastError = kErrNotDisk;
            return false;
        }
        if (g_calls->lseek(m_hFile, 0, SEEK_SET) < 0)
            return FailSystem(errno);
    }
    m_Pos = m_Count = 0;
    EmptyBuffer();
    return true;
}

bool TBasicIoRead::Seek(std::int64_t distance, int method, std::uint64_t* result)
{
    if (!CheckOpen())
        return false;
    off_t target = distance;
    int whence = method;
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
    return true;
}

bool TBasicIoRead::Endwind()
{
    if (!CheckOpen())
        return false;
    if (m_Type != kTypeDisk) {
        m_LastError = kErrNotDisk;
        return false;
    }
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
    if (!RefreshBuffer())
        return false;
    m_Nrp = m_DataEnd;
    return true;
}

bool TBasicIoRead::Close()
{
    if (!CheckOpen())
        return false;
    return CloseHandle();
}

bool TBasicIoRead::Create(const char*, std::uint32_t) { return Unsupported(); }
bool TBasicIoRead::Reserved() { return false; }
bool TBasicIoRead::WriteLen(const void*, std::uint32_t) { return Unsupported(); }
bool TBasicIoRead::Rewrite(const void*, std::uint32_t) { return Unsupported(); }

// ------------------------------------------------------------ TBasicIoWrite

TBasicIoWrite::TBasicIoWrite() : TCustomIo(kKindWrite)
{
    if (!m_Buffer)
        return;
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

TBasicIoWrite::~TBasicIoWrite()
{
    if (!IsOpen())
        return;
    if (!m_StdHandle) {
        Discard();
        return;
    }
    try {
        if (!Close())
            basicIoLastError = m_LastError;
    } catch (const BasicIoError&) {
        basicIoLastError = m_LastError;
    }
}

bool TBasicIoWrite::Create(const char* name, std::uint32_t flags)
{
    output_target::Placement placement;
    placement.append = (flags & kCreateAppend) != 0;
    return CreatePlaced(name, flags, placement);
}

bool TBasicIoWrite::CreatePlaced(const char* name, std::uint32_t flags, const output_target::Placement& placement)
{
    if (IsOpen()) {
        m_LastError = kErrAlreadyOpen;
        return false;
    }
    if (!KeepName(name))
        return false;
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
    if (m_Target.kind == output_target::Kind::AppendInPlace && !Endwind()) {
        std::uint32_t err = m_LastError;
        Discard();
        m_LastError = err;
        return false;
    }
    return true;
}

void TBasicIoWrite::Discard()
{
    if (!IsOpen())
        return;
    if (m_StdHandle)
        m_hFile = -1;
    else
        output_target::discard(m_Target);
    m_hFile = -1;
    m_Base = m_Crp = m_Nrp = m_Buffer;
    m_Dirty = false;
}

bool TBasicIoWrite::WriteAll(const char* data, std::uint32_t n, std::uint32_t* written)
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
        if (put == 0) {
            *written = done;
            return FailSystem(EIO);
        }
        done += static_cast<std::uint32_t>(put);
    }
    *written = done;
    m_LastCount = done;
    return true;
}

bool TBasicIoWrite::FlushBuffer()
{
    std::uint32_t buffered = static_cast<std::uint32_t>(m_Nrp - m_Base);
    if (buffered == 0 || !m_Dirty) {
        m_Crp = m_Nrp = m_Base;
        m_Dirty = false;
        return true;
    }
    std::uint32_t size = std::min(buffered, kBlockSize);
    std::uint32_t written = 0;
    bool ok = WriteAll(m_Base, size, &written);
    m_Pos += written;
    std::uint32_t rest = buffered - written;
    std::memmove(m_Base, m_Base + written, rest);
    m_Nrp = m_Base + rest;
    m_Crp = std::max(m_Base, m_Crp - written);
    m_Dirty = rest > 0;
    return ok;
}

bool TBasicIoWrite::WriteLen(const void* data, std::uint32_t n)
{
    if (!CheckOpen())
        return false;
    m_Crp = m_Nrp;
    if (m_Nrp >= m_End && !FlushBuffer())
        return false;
    m_Crp = m_Nrp;
    if (n == 0)
        return true;
    if (static_cast<std::uint64_t>(m_Nrp - m_Buffer) + n >= kWriteLimit)
        throw IllegalWriteLen();
    std::memcpy(m_Crp, data, n);
    m_Nrp = m_Crp + n;
    m_Dirty = true;
    m_Count += n;
    while (m_CharDevice && m_Dirty)
        if (!FlushBuffer())
            return false;
    return true;
}

bool TBasicIoWrite::Rewrite(const void* data, std::uint32_t n)
{
    if (!CheckOpen())
        return false;
    if (n > static_cast<std::uint32_t>(m_Buffer + kBufferSize - m_Crp))
        throw IllegalWriteLen();
    std::memcpy(m_Crp, data, n);
    m_Nrp = std::max(m_Nrp, m_Crp + n);
    m_Dirty = true;
    m_Count = m_Pos + static_cast<std::uint64_t>(m_Nrp - m_Base);
    return true;
}

bool TBasicIoWrite::Endwind()
{
    if (!CheckOpen())
        return false;
    for (int i = 0; i < 2 && m_Dirty; ++i)
        if (!FlushBuffer())
            return false;
    m_Base = m_Crp = m_Nrp = m_Buffer;
    m_Dirty = false;
    if (m_Type != kTypeDisk) {
        m_Pos = m_Count = 0;
        return true;
    }
    struct stat st {};
    if (fstat(m_hFile, &st) != 0)
        return FailSystem(errno);
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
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
    if (g_calls->lseek(m_hFile, static_cast<off_t>(blockStart), SEEK_SET) < 0)
        return FailSystem(errno);
    m_Crp = m_Nrp = m_Buffer + got;
    m_Pos = blockStart;
    m_Count = size;
    m_FileSize = size;
    return true;
}

bool TBasicIoWrite::Close()
{
    if (!CheckOpen())
        return false;
    std::uint32_t firstError = 0;
    for (int i = 0; i < 2 && m_Nrp > m_Base; ++i)
        if (!FlushBuffer() && firstError == 0)
            firstError = m_LastError;
    if (m_Dirty && m_Nrp > m_Base) {
        // The data cannot reach the file. The output is abandoned and its
        // handle released so that neither leaks past the exception.
        Discard();
        m_LastError = firstError ? firstError : static_cast<std::uint32_t>(EIO);
        throw FlushError();
    }
    if (m_StdHandle) {
        fsync(m_hFile);  // errors ignored: pipes and terminals cannot sync
        m_hFile = -1;
    } else if (firstError != 0) {
        Discard();  // an output that lost data is not put in place
    } else if (int err = output_target::commit(m_Target); err != 0) {
        firstError = static_cast<std::uint32_t>(err);
    }
    m_hFile = -1;
    m_LastError = firstError;
    return firstError == 0;
}

bool TBasicIoWrite::Rewind() { return false; }
bool TBasicIoWrite::Unget() { return false; }
bool TBasicIoWrite::Reserved() { return false; }
bool TBasicIoWrite::Seek(std::int64_t, int, std::uint64_t*) { return false; }
bool TBasicIoWrite::ReadNext(std::uint32_t, const char**, std::uint32_t*) { return Unsupported(); }
bool TBasicIoWrite::ReadAgain(std::uint32_t, const char**, std::uint32_t*) { return Unsupported(); }
bool TBasicIoWrite::Open(const char*) { return Unsupported(); }

// ------------------------------------------------------------ entry points

namespace {

template <class T>
TBasicIo* construct(int stdHandle)
{
    void* memory = heap_alloc(sizeof(T));
    if (!memory) {
        basicIoLastError = ENOMEM;
        return nullptr;
    }
    T* object = stdHandle < 0 ? new (memory) T() : new (memory) T(stdHandle);
    if (!object->valid()) {
        object->~T();
        heap_free(memory);
        basicIoLastError = ENOMEM;
        return nullptr;
    }
    return object;
}

TBasicIo* create(int kind, bool standard)
{
    switch (kind) {
    case kKindRead:
        return construct<TBasicIoRead>(standard ? STDIN_FILENO : -1);
    case kKindWrite:
        return construct<TBasicIoWrite>(standard ? STDOUT_FILENO : -1);
    default:
        basicIoLastError = kErrWrongDirection;
        return nullptr;
    }
}

bool null_handle(TBasicIo* handle)
{
    if (handle)
        return false;
    basicIoLastError = kErrNotOpen;
    return true;
}

std::uint32_t error_of(TBasicIo* handle) { return static_cast<TCustomIo*>(handle)->LastError(); }

int fail_read(TBasicIo* handle)
{
    basicIoLastError = error_of(handle);
    return 0;
}

}  // namespace

TBasicIo* _BasicIoCreate(int kind) { return create(kind, false); }
TBasicIo* _BasicIoCreateStd(int kind) { return create(kind, true); }

int _BasicIoDelete(TBasicIo* handle)
{
    if (null_handle(handle))
        return 0;
    handle->~TBasicIo();
    heap_free(handle);
    return 1;
}

std::uint32_t _BasicIoError(TBasicIo* handle)
{
    if (null_handle(handle))
        return 0;
    return error_of(handle);
}

int _BasicIoClose(TBasicIo* handle)
{
    if (null_handle(handle))
        return 0;
    return handle->Close() ? 1 : 0;
}

int _BasicIoOpen(TBasicIo* handle, const char* name)
{
    if (null_handle(handle))
        return 0;
    return handle->Open(name) ? 1 : 0;
}

int _BasicIoCreateFile(TBasicIo* handle, const char* name, std::uint32_t flags)
{
    if (null_handle(handle))
        return 0;
    return handle->Create(name, flags) ? 1 : 0;
}

int _BasicIoCreateOutput(TBasicIo* handle, const char* name, std::uint32_t flags,
                         const output_target::Placement& placement)
{
    if (null_handle(handle))
        return 0;
    auto* custom = static_cast<TCustomIo*>(handle);
    if (custom->Kind() != kKindWrite)
        return handle->Create(name, flags) ? 1 : 0;  // refused with error 12
    return static_cast<TBasicIoWrite*>(handle)->CreatePlaced(name, flags, placement) ? 1 : 0;
}

int _BasicIoDiscard(TBasicIo* handle)
{
    if (null_handle(handle))
        return 0;
    auto* custom = static_cast<TCustomIo*>(handle);
    if (custom->Kind() != kKindWrite) {
        custom->SetError(kErrWrongDirection);
        return 0;
    }
    static_cast<TBasicIoWrite*>(handle)->Discard();
    return 1;
}

int _BasicIoRead(TBasicIo* handle, void* dest, std::uint32_t n, std::uint32_t* count)
{
    if (null_handle(handle))
        return 0;
    // Requests beyond one piece are served piece by piece.
    auto* out = static_cast<char*>(dest);
    std::uint32_t total = 0;
    while (total < n) {
        const char* piece = nullptr;
        std::uint32_t want = std::min(n - total, kBlockSize);
        std::uint32_t got = 0;
        if (!handle->ReadNext(want, &piece, &got))
            return fail_read(handle);
        std::memcpy(out + total, piece, got);
        total += got;
        if (got < want)
            break;
    }
    *count = total;
    return 1;
}

int _BasicIoReadAgain(TBasicIo* handle, void* dest, std::uint32_t n, std::uint32_t* count)
{
    if (null_handle(handle))
        return 0;
    const char* piece = nullptr;
    if (!handle->ReadAgain(n, &piece, count))
        return fail_read(handle);
    std::memcpy(dest, piece, *count);
    return 1;
}

int _BasicIoGet(TBasicIo* handle, const char** piece, std::uint32_t n, std::uint32_t* count)
{
    if (null_handle(handle))
        return 0;
    if (!handle->ReadNext(n, piece, count))
        return fail_read(handle);
    return 1;
}

int _BasicIoUnget(TBasicIo* handle)
{
    if (null_handle(handle))
        return 0;
    return handle->Unget() ? 1 : 0;
}

int _BasicIoWrite(TBasicIo* handle, const void* data, std::uint32_t n, std::uint32_t* count)
{
    if (null_handle(handle))
        return 0;
    // Handed over in pieces of at most 32 KB, each of which always fits
    // between the flush threshold and the buffer limit.
    constexpr std::uint32_t kPiece = 32768;
    const auto* in = static_cast<const char*>(data);
    std::uint32_t done = 0;
    do {
        std::uint32_t size = std::min(n - done, kPiece);
        if (!handle->WriteLen(in + done, size)) {
            if (count)
                *count = done;
            return 0;
        }
        done += size;
    } while (done < n);
    if (count)
        *count = done;
    return 1;
}

int _BasicIoFileInfo(TBasicIo* handle, std::uint32_t delimiter, std::uint8_t format, std::uint8_t pad,
                     std::uint32_t* size, std::uint8_t* record)
{
    if (null_handle(handle))
        return 0;
    return handle->GetFileInfo(delimiter, format, pad, size, record) ? 1 : 0;
}
