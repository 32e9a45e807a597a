// The buffered file classes: buffer geometry seen at the system calls,
// end-of-data behaviour, error codes and the two exceptions.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "files/basic_io.h"
#include "files_test_util.h"

using namespace files_test;

namespace {

struct IoDeleter {
    void operator()(TBasicIo* io) const { _BasicIoDelete(io); }
};
using IoPtr = std::unique_ptr<TBasicIo, IoDeleter>;

IoPtr writer_for(const std::filesystem::path& path, std::uint32_t flags)
{
    IoPtr io(_BasicIoCreate(basic_io::kKindWrite));
    EXPECT_TRUE(io);
    EXPECT_EQ(_BasicIoCreateFile(io.get(), path.c_str(), flags), 1) << _BasicIoError(io.get());
    return io;
}

IoPtr reader_for(const std::filesystem::path& path)
{
    IoPtr io(_BasicIoCreate(basic_io::kKindRead));
    EXPECT_TRUE(io);
    EXPECT_EQ(_BasicIoOpen(io.get(), path.c_str()), 1) << _BasicIoError(io.get());
    return io;
}

void write_all(TBasicIo* io, const Bytes& data)
{
    std::uint32_t count = 0;
    ASSERT_EQ(_BasicIoWrite(io, data.data(), static_cast<std::uint32_t>(data.size()), &count), 1);
    ASSERT_EQ(count, data.size());
}

TEST(BasicIoWrite, AppendRewritesTheLastPartialBlockFromItsStart)
{
    TempDir dir;
    auto path = dir.file("a.bin");
    Bytes old = pattern(70000, 3), added = pattern(1000, 4);
    write_file(path, old);
    SysRecorder rec;
    {
        IoPtr io = writer_for(path, basic_io::kCreateAppend);
        ASSERT_EQ(rec.reads().size(), 1u);
        EXPECT_EQ(rec.reads()[0].offset, 65536);
        EXPECT_EQ(rec.reads()[0].size, 4464u);
        write_all(io.get(), added);
        ASSERT_EQ(_BasicIoClose(io.get()), 1);
    }
    auto w = rec.writes();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].offset, 65536);
    EXPECT_EQ(w[0].size, 4464u + 1000u);
    Bytes expect = old;
    expect.insert(expect.end(), added.begin(), added.end());
    EXPECT_EQ(read_file(path), expect);
}

TEST(BasicIoWrite, AppendToWholeBlocksReadsNothingAndWritesFromTheEnd)
{
    TempDir dir;
    auto path = dir.file("a.bin");
    Bytes old = pattern(131072, 5), added = pattern(10, 6);
    write_file(path, old);
    SysRecorder rec;
    IoPtr io = writer_for(path, basic_io::kCreateAppend);
    write_all(io.get(), added);
    ASSERT_EQ(_BasicIoClose(io.get()), 1);
    EXPECT_TRUE(rec.reads().empty());
    ASSERT_EQ(rec.writes().size(), 1u);
    EXPECT_EQ(rec.writes()[0].offset, 131072);
    EXPECT_EQ(rec.writes()[0].size, 10u);
    EXPECT_EQ(read_file(path).size(), 131082u);
}

TEST(BasicIoWrite, AppendWithoutNewDataRewritesNothing)
{
    TempDir dir;
    auto path = dir.file("a.bin");
    write_file(path, pattern(70000, 7));
    SysRecorder rec;
    IoPtr io = writer_for(path, basic_io::kCreateAppend);
    ASSERT_EQ(_BasicIoClose(io.get()), 1);
    EXPECT_TRUE(rec.writes().empty());
    EXPECT_EQ(read_file(path), pattern(70000, 7));
}

TEST(BasicIoWrite, WritesAreWholeBlocksAtBlockBoundaries)
{
    TempDir dir;
    auto path = dir.file("b.bin");
    Bytes first = pattern(65535, 8), second = pattern(65536, 9);
    SysRecorder rec;
    IoPtr io = writer_for(path, basic_io::kCreateNew);
    write_all(io.get(), first);
    EXPECT_TRUE(rec.writes().empty());
    write_all(io.get(), second);
    // One 64 KB block reached the file; 65535 bytes wait in the buffer.
    ASSERT_EQ(rec.writes().size(), 1u);
    EXPECT_EQ(rec.writes()[0].offset, 0);
    EXPECT_EQ(rec.writes()[0].size, 65536u);
    ASSERT_EQ(_BasicIoClose(io.get()), 1);
    auto w = rec.writes();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[1].offset, 65536);
    EXPECT_EQ(w[1].size, 65535u);
    Bytes expect = first;
    expect.insert(expect.end(), second.begin(), second.end());
    EXPECT_EQ(read_file(path), expect);
}

TEST(BasicIoWrite, ShortSystemWritesAreContinuedNotLost)
{
    TempDir dir;
    auto path = dir.file("s.bin");
    Bytes data = pattern(70000, 10);
    SysRecorder rec;
    rec.short_writes(1000);
    IoPtr io = writer_for(path, basic_io::kCreateNew);
    write_all(io.get(), data);
    ASSERT_EQ(_BasicIoClose(io.get()), 1);
    EXPECT_EQ(read_file(path), data);
}

TEST(BasicIoWrite, OverlongWriteLenThrows)
{
    TempDir dir;
    IoPtr io = writer_for(dir.file("x"), basic_io::kCreateNew);
    Bytes big(98304);
    EXPECT_THROW(io->WriteLen(big.data(), static_cast<std::uint32_t>(big.size())), basic_io::IllegalWriteLen);
    try {
        io->WriteLen(big.data(), 98304);
    } catch (const basic_io::BasicIoError& e) {
        EXPECT_STREQ(e.what(), "Illegal WriteLen");
    }
    Bytes fits(32768);
    EXPECT_TRUE(io->WriteLen(fits.data(), 32767));
    EXPECT_TRUE(io->WriteLen(fits.data(), 32768));  // below the threshold still: 65535
    EXPECT_TRUE(io->WriteLen(fits.data(), 32768));  // 98303 < the limit
}

TEST(BasicIoWrite, CloseThatCannotFlushThrowsAndReportsTheError)
{
    TempDir dir;
    SysRecorder rec;
    IoPtr io = writer_for(dir.file("f"), basic_io::kCreateNew);
    write_all(io.get(), pattern(100));
    rec.fail_write(1, ENOSPC, true);
    try {
        _BasicIoClose(io.get());
        ADD_FAILURE() << "no exception";
    } catch (const basic_io::FlushError& e) {
        EXPECT_STREQ(e.what(), "FLUSH ERROR");
    }
    rec.fail_write(0, 0);
    EXPECT_EQ(_BasicIoError(io.get()), static_cast<std::uint32_t>(ENOSPC));
    EXPECT_FALSE(io->IsOpen());
}

TEST(BasicIoWrite, CloseKeepsTheFirstFlushErrorAndTheEarlierFile)
{
    TempDir dir;
    auto path = dir.file("f");
    write_file(path, bytes("earlier"));
    SysRecorder rec;
    IoPtr io = writer_for(path, basic_io::kCreateExists);
    write_all(io.get(), bytes("data"));
    rec.fail_write(1, EIO);
    EXPECT_EQ(_BasicIoClose(io.get()), 0);  // the second flush wrote the data
    EXPECT_EQ(_BasicIoError(io.get()), static_cast<std::uint32_t>(EIO));
    // A close that failed does not put its output in place.
    EXPECT_EQ(read_file(path), bytes("earlier"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(BasicIoWrite, FailedBlockWriteGivesTheSystemError)
{
    TempDir dir;
    SysRecorder rec;
    IoPtr io = writer_for(dir.file("f"), basic_io::kCreateNew);
    write_all(io.get(), pattern(65536));
    rec.fail_write(1, EIO);
    std::uint32_t count = 0;
    Bytes more(10);
    EXPECT_EQ(_BasicIoWrite(io.get(), more.data(), 10, &count), 0);
    EXPECT_EQ(_BasicIoError(io.get()), static_cast<std::uint32_t>(EIO));
}

TEST(BasicIoWrite, TruncatesAnExistingFileWithoutAppend)
{
    TempDir dir;
    auto path = dir.file("t");
    write_file(path, pattern(5000));
    IoPtr io = writer_for(path, basic_io::kCreateExists);
    write_all(io.get(), bytes("xy"));
    ASSERT_EQ(_BasicIoClose(io.get()), 1);
    EXPECT_EQ(read_file(path), bytes("xy"));
}

TEST(BasicIoRead, PiecesAcrossTheBufferAndTheEnd)
{
    TempDir dir;
    auto path = dir.file("r.bin");
    Bytes data = pattern(200000, 11);
    write_file(path, data);
    SysRecorder rec;
    IoPtr io = reader_for(path);
    Bytes got;
    Bytes piece(30000);
    for (;;) {
        std::uint32_t count = 0;
        ASSERT_EQ(_BasicIoRead(io.get(), piece.data(), 30000, &count), 1);
        got.insert(got.end(), piece.begin(), piece.begin() + count);
        if (count < 30000)
            break;
    }
    EXPECT_EQ(got, data);
    std::uint32_t count = 99;
    ASSERT_EQ(_BasicIoRead(io.get(), piece.data(), 10, &count), 1);
    EXPECT_EQ(count, 0u);
    // Every read that finds data fills a whole upper half from a block start.
    int filling = 0;
    for (const auto& r : rec.reads()) {
        if (r.offset >= 200000)
            continue;
        ++filling;
        EXPECT_EQ(r.offset % 65536, 0);
        EXPECT_EQ(r.size, 65536u);
    }
    EXPECT_EQ(filling, 4);
}

TEST(BasicIoRead, GetPointsIntoTheBufferAndUngetGivesItBack)
{
    TempDir dir;
    auto path = dir.file("g");
    write_file(path, bytes("0123456789"));
    IoPtr io = reader_for(path);
    const char* p = nullptr;
    std::uint32_t count = 0;
    ASSERT_EQ(_BasicIoGet(io.get(), &p, 4, &count), 1);
    EXPECT_EQ(std::string(p, count), "0123");
    ASSERT_EQ(_BasicIoUnget(io.get()), 1);
    ASSERT_EQ(_BasicIoGet(io.get(), &p, 6, &count), 1);
    EXPECT_EQ(std::string(p, count), "012345");
    char again[8];
    ASSERT_EQ(_BasicIoReadAgain(io.get(), again, 3, &count), 1);
    EXPECT_EQ(std::string(again, count), "012");
    ASSERT_EQ(_BasicIoGet(io.get(), &p, 100, &count), 1);
    EXPECT_EQ(std::string(p, count), "3456789");
}

TEST(BasicIoRead, RewindAndEndwindOnDiskAndPipe)
{
    TempDir dir;
    auto path = dir.file("w");
    write_file(path, pattern(70000, 12));
    IoPtr io = reader_for(path);
    char buf[16];
    std::uint32_t count = 0;
    ASSERT_EQ(_BasicIoRead(io.get(), buf, 16, &count), 1);
    ASSERT_TRUE(io->Rewind());
    ASSERT_EQ(_BasicIoRead(io.get(), buf, 16, &count), 1);
    Bytes data = pattern(70000, 12);
    EXPECT_EQ(Bytes(buf, buf + 16), Bytes(data.begin(), data.begin() + 16));
    ASSERT_TRUE(io->Endwind());
    EXPECT_EQ(static_cast<TCustomIo*>(io.get())->Count(), 70000u);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    close(fds[1]);
    {
        RedirectFd in(0, path, false);
        ASSERT_EQ(dup2(fds[0], 0), 0);
        close(fds[0]);
        IoPtr std_in(_BasicIoCreateStd(basic_io::kKindRead));
        ASSERT_TRUE(std_in && std_in->IsOpen());
        EXPECT_EQ(static_cast<TCustomIo*>(std_in.get())->Type(), basic_io::kTypePipe);
        ASSERT_EQ(_BasicIoRead(std_in.get(), buf, 16, &count), 1);
        EXPECT_EQ(count, 3u);  // the pipe's end is the end of the data
        ASSERT_EQ(_BasicIoRead(std_in.get(), buf, 16, &count), 1);
        EXPECT_EQ(count, 0u);
        EXPECT_FALSE(std_in->Rewind());
        EXPECT_EQ(_BasicIoError(std_in.get()), basic_io::kErrNotDisk);
        EXPECT_FALSE(std_in->Endwind());
        EXPECT_EQ(_BasicIoError(std_in.get()), basic_io::kErrNotDisk);
        ASSERT_EQ(_BasicIoClose(std_in.get()), 1);
        EXPECT_NE(fcntl(0, F_GETFD), -1);  // a standard handle stays open
    }
}

TEST(BasicIoRead, ReadErrorGivesTheSystemCode)
{
    TempDir dir;
    auto path = dir.file("e");
    write_file(path, pattern(100));
    SysRecorder rec;
    IoPtr io = reader_for(path);
    rec.fail_read(1, EIO);
    char buf[8];
    std::uint32_t count = 0;
    EXPECT_EQ(_BasicIoRead(io.get(), buf, 8, &count), 0);
    EXPECT_EQ(basicIoLastError, static_cast<std::uint32_t>(EIO));
    EXPECT_EQ(_BasicIoError(io.get()), static_cast<std::uint32_t>(EIO));
}

TEST(BasicIoEntry, ErrorCodes)
{
    EXPECT_EQ(_BasicIoCreate(5), nullptr);
    EXPECT_EQ(basicIoLastError, basic_io::kErrWrongDirection);
    EXPECT_EQ(_BasicIoClose(nullptr), 0);
    EXPECT_EQ(basicIoLastError, basic_io::kErrNotOpen);

    TempDir dir;
    auto path = dir.file("c");
    write_file(path, bytes("abc"));
    IoPtr reader(_BasicIoCreate(basic_io::kKindRead));
    char buf[4];
    std::uint32_t count = 0;
    EXPECT_EQ(_BasicIoRead(reader.get(), buf, 4, &count), 0);  // not open
    EXPECT_EQ(_BasicIoError(reader.get()), basic_io::kErrNotOpen);
    EXPECT_EQ(_BasicIoCreateFile(reader.get(), path.c_str(), 4), 0);
    EXPECT_EQ(_BasicIoError(reader.get()), basic_io::kErrWrongDirection);
    ASSERT_EQ(_BasicIoOpen(reader.get(), path.c_str()), 1);
    EXPECT_EQ(_BasicIoOpen(reader.get(), path.c_str()), 0);
    EXPECT_EQ(_BasicIoError(reader.get()), basic_io::kErrAlreadyOpen);
    EXPECT_EQ(_BasicIoWrite(reader.get(), "x", 1, &count), 0);
    EXPECT_EQ(_BasicIoError(reader.get()), basic_io::kErrWrongDirection);

    IoPtr missing(_BasicIoCreate(basic_io::kKindRead));
    EXPECT_EQ(_BasicIoOpen(missing.get(), dir.file("none").c_str()), 0);
    EXPECT_EQ(_BasicIoError(missing.get()), static_cast<std::uint32_t>(ENOENT));

    IoPtr writer = writer_for(dir.file("d"), basic_io::kCreateNew);
    EXPECT_EQ(_BasicIoCreateFile(writer.get(), dir.file("d").c_str(), 4), 0);
    EXPECT_EQ(_BasicIoError(writer.get()), basic_io::kErrAlreadyOpen);
    const char* p;
    EXPECT_EQ(_BasicIoGet(writer.get(), &p, 1, &count), 0);
    EXPECT_EQ(_BasicIoError(writer.get()), basic_io::kErrWrongDirection);
}

TEST(BasicIoEntry, FileInfoRecord)
{
    TempDir dir;
    auto path = dir.file("i");
    write_file(path, pattern(70000));
    IoPtr io = reader_for(path);
    std::uint8_t rec[44];
    std::uint32_t size = 43;
    EXPECT_EQ(_BasicIoFileInfo(io.get(), 0, 3, 0x40, &size, rec), 0);
    size = 44;
    ASSERT_EQ(_BasicIoFileInfo(io.get(), 0x02000A0D, 3, 0x40, &size, rec), 1);
    EXPECT_EQ(size, 44u);
    EXPECT_EQ(rec[0], 3);
    EXPECT_EQ(rec[1], 0x0D);
    EXPECT_EQ(rec[2], 0x0A);
    EXPECT_EQ(rec[3], 2);
    EXPECT_EQ(rec[4], 2);
    std::uint32_t low = rec[40] | rec[41] << 8 | rec[42] << 16 | static_cast<std::uint32_t>(rec[43]) << 24;
    EXPECT_EQ(low, 70000u);
    ASSERT_EQ(_BasicIoFileInfo(io.get(), 0, 1, 0x40, &size, rec), 1);
    EXPECT_EQ(rec[1], 0x40);
    EXPECT_EQ(rec[3], 0);
}

TEST(BasicIoEntry, StandardOutputIsFlushedButNotClosed)
{
    TempDir dir;
    auto path = dir.file("stdout");
    {
        RedirectFd out(1, path, true);
        IoPtr io(_BasicIoCreateStd(basic_io::kKindWrite));
        ASSERT_TRUE(io && io->IsOpen());
        write_all(io.get(), bytes("hello"));
        ASSERT_EQ(_BasicIoClose(io.get()), 1);
        EXPECT_NE(fcntl(1, F_GETFD), -1);
    }
    EXPECT_EQ(read_file(path), bytes("hello"));
}

}  // namespace

namespace {

TEST(BasicIoRead, SeekEmptiesTheBufferAndCountsFromTheNextByte)
{
    TempDir dir;
    auto path = dir.file("s");
    Bytes data = pattern(100000, 13);
    write_file(path, data);
    IoPtr io = reader_for(path);
    char buf[10];
    std::uint32_t count = 0;
    ASSERT_EQ(_BasicIoRead(io.get(), buf, 10, &count), 1);
    std::uint64_t at = 0;
    ASSERT_TRUE(io->Seek(5, SEEK_CUR, &at));
    EXPECT_EQ(at, 15u);
    ASSERT_EQ(_BasicIoRead(io.get(), buf, 10, &count), 1);
    EXPECT_EQ(Bytes(buf, buf + 10), Bytes(data.begin() + 15, data.begin() + 25));
    ASSERT_TRUE(io->Seek(70000, SEEK_SET, &at));
    ASSERT_EQ(_BasicIoRead(io.get(), buf, 10, &count), 1);
    EXPECT_EQ(Bytes(buf, buf + 10), Bytes(data.begin() + 70000, data.begin() + 70010));
    std::uint64_t position = 0;
    std::int64_t offset = 0;
    ASSERT_TRUE(io->GetPosition(&position, &offset));
    EXPECT_EQ(position + static_cast<std::uint64_t>(offset), 70000u);
}

}  // namespace
