// The buffered file classes: buffer geometry seen at the system calls,
// end-of-data behaviour, and the status each operation returns.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "files/basic_io.h"
#include "files_test_util.h"
#include "support/codes.h"
#include "support/heap.h"

using namespace files_test;

namespace {

// Lets a unique_ptr release the object through basic_io_delete, also when a failed ASSERT leaves a
// test early.
struct IoDeleter {
    void operator()(TBasicIo* io) const { basic_io_delete(io); }
};
using IoPtr = std::unique_ptr<TBasicIo, IoDeleter>;

IoPtr create(int kind, bool standard = false)
{
    // The start value is neither success nor an expected code, so the check for 0 shows that the
    // call did set the status.
    std::int32_t status = -2;
    IoPtr io(standard ? basic_io_create_std(kind, status) : basic_io_create(kind, status));
    EXPECT_TRUE(io);
    EXPECT_EQ(status, 0);
    return io;
}

// A failed open is only recorded here, because ASSERT cannot be used in a function that returns a
// value. The caller gets the object either way.
IoPtr writer_for(const std::filesystem::path& path, std::uint32_t flags)
{
    IoPtr io = create(basic_io::kKindWrite);
    EXPECT_EQ(basic_io_create_file(io.get(), path.c_str(), flags), 0);
    return io;
}

IoPtr reader_for(const std::filesystem::path& path)
{
    IoPtr io = create(basic_io::kKindRead);
    EXPECT_EQ(basic_io_open(io.get(), path.c_str()), 0);
    return io;
}

// ASSERT leaves only this helper, so after a failure the calling test is marked failed but runs
// on.
void write_all(TBasicIo* io, const Bytes& data)
{
    std::uint32_t count = 0;
    ASSERT_EQ(basic_io_write(io, data.data(), static_cast<std::uint32_t>(data.size()), &count), 0);
    ASSERT_EQ(count, data.size());
}

TEST(BasicIoWrite, AppendRewritesTheLastPartialBlockFromItsStart)
{
    TempDir dir;
    auto path = dir.file("a.bin");
    // 70000 is one block of 65536 and a tail of 4464 bytes, the partial block that the append has
    // to complete.
    Bytes old = pattern(70000, 3), added = pattern(1000, 4);
    write_file(path, old);
    SysRecorder rec;
    {
        IoPtr io = writer_for(path, basic_io::kCreateAppend);
        // Opening for append already reads the tail into the buffer, before any data is written.
        ASSERT_EQ(rec.reads().size(), 1u);
        EXPECT_EQ(rec.reads()[0].offset, 65536);
        EXPECT_EQ(rec.reads()[0].size, 4464u);
        write_all(io.get(), added);
        ASSERT_EQ(basic_io_close(io.get()), 0);
    }
    auto w = rec.writes();
    // The old tail and the new bytes go out together in one write of 5464 bytes from the block's
    // start, so writes stay aligned to blocks.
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
    // 131072 is exactly two blocks, so there is no tail to read back and the new bytes start a
    // block of their own.
    Bytes old = pattern(131072, 5), added = pattern(10, 6);
    write_file(path, old);
    SysRecorder rec;
    IoPtr io = writer_for(path, basic_io::kCreateAppend);
    write_all(io.get(), added);
    ASSERT_EQ(basic_io_close(io.get()), 0);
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
    // The open brings the 4464 bytes of the tail into the buffer, but these alone do not count as
    // data to write, so close has nothing to flush.
    IoPtr io = writer_for(path, basic_io::kCreateAppend);
    ASSERT_EQ(basic_io_close(io.get()), 0);
    EXPECT_TRUE(rec.writes().empty());
    EXPECT_EQ(read_file(path), pattern(70000, 7));
}

TEST(BasicIoWrite, WritesAreWholeBlocksAtBlockBoundaries)
{
    TempDir dir;
    auto path = dir.file("b.bin");
    // The first piece is one byte short of a block and must stay in the buffer. With the second
    // there are 131071 bytes, which is one block of 65536 and 65535 left over.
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
    ASSERT_EQ(basic_io_close(io.get()), 0);
    // The list is fetched again because close adds the write of the remainder, which is the only
    // one that may be shorter than a block.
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
    // A system write may take fewer bytes than asked. A writer that ignored the returned count
    // would lose the rest of a block, and the comparison of the contents would show it.
    rec.short_writes(1000);
    IoPtr io = writer_for(path, basic_io::kCreateNew);
    write_all(io.get(), data);
    ASSERT_EQ(basic_io_close(io.get()), 0);
    EXPECT_EQ(read_file(path), data);
}

TEST(BasicIoWrite, OverlongWriteLenIsRefusedAndTakesNothing)
{
    TempDir dir;
    auto path = dir.file("x");
    IoPtr io = writer_for(path, basic_io::kCreateNew);
    // 98304 is 65536 + 32768, one byte more than the largest fill reached below. It is refused
    // even with an empty buffer, and the file size at the end shows that none of it was kept.
    Bytes big(98304);
    EXPECT_EQ(io->WriteLen(big.data(), static_cast<std::uint32_t>(big.size())), zc::system_error(EINVAL));
    Bytes fits = pattern(32768, 14);
    EXPECT_EQ(io->WriteLen(fits.data(), 32767), 0);
    EXPECT_EQ(io->WriteLen(fits.data(), 32768), 0);  // below the threshold still: 65535
    EXPECT_EQ(io->WriteLen(fits.data(), 32768), 0);  // 98303 < the limit
    // With 98303 bytes waiting, one block of 65536 goes out and 32767 stay. The new piece then
    // brings the buffer to 65535.
    EXPECT_EQ(io->WriteLen(fits.data(), 32768), 0);  // flushes one block first
    ASSERT_EQ(basic_io_close(io.get()), 0);
    EXPECT_EQ(read_file(path).size(), 32767u + 3 * 32768u);
}

TEST(BasicIoWrite, CloseThatCannotFlushGivesTheErrorAndDropsTheOutput)
{
    TempDir dir;
    SysRecorder rec;
    IoPtr io = writer_for(dir.file("f"), basic_io::kCreateNew);
    write_all(io.get(), pattern(100));
    // The failure is armed after the data is in the buffer, so it hits the flush in close. It has
    // to last, because close tries the flush again after a first error.
    rec.fail_write(1, ENOSPC, true);
    EXPECT_EQ(basic_io_close(io.get()), zc::system_error(ENOSPC));
    // Ends the simulated failure before the remaining checks and the cleanup.
    rec.fail_write(0, 0);
    // The object counts as closed although close returned an error. The empty directory shows that
    // neither the output nor a temporary file was left behind.
    EXPECT_FALSE(io->IsOpen());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 0);
}

TEST(BasicIoWrite, CloseKeepsTheFirstFlushErrorAndTheEarlierFile)
{
    TempDir dir;
    auto path = dir.file("f");
    write_file(path, bytes("earlier"));
    SysRecorder rec;
    IoPtr io = writer_for(path, basic_io::kCreateExists);
    write_all(io.get(), bytes("data"));
    // Only one write fails here, so the later flush succeeds. Close must still report the first
    // error and not the later success.
    rec.fail_write(1, EIO);
    EXPECT_EQ(basic_io_close(io.get()), zc::system_error(EIO));  // the second flush wrote the data
    // A close that failed does not put its output in place.
    EXPECT_EQ(read_file(path), bytes("earlier"));
    // The one entry is the earlier file, so the abandoned output left nothing beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(BasicIoWrite, FailedBlockWriteGivesTheSystemError)
{
    TempDir dir;
    SysRecorder rec;
    IoPtr io = writer_for(dir.file("f"), basic_io::kCreateNew);
    // A full block waits in the buffer until the next write needs the room. The failure armed
    // after this call is therefore met by the small write below, not by this one.
    write_all(io.get(), pattern(65536));
    rec.fail_write(1, EIO);
    std::uint32_t count = 0;
    Bytes more(10);
    EXPECT_EQ(basic_io_write(io.get(), more.data(), 10, &count), zc::system_error(EIO));
    // The bytes of the failed call are not taken, so the count is 0 and the caller must not treat
    // them as written.
    EXPECT_EQ(count, 0u);
}

TEST(BasicIoWrite, TruncatesAnExistingFileWithoutAppend)
{
    TempDir dir;
    auto path = dir.file("t");
    write_file(path, pattern(5000));
    IoPtr io = writer_for(path, basic_io::kCreateExists);
    // Two bytes replace 5000, so any remainder of the old content would show in the comparison.
    write_all(io.get(), bytes("xy"));
    ASSERT_EQ(basic_io_close(io.get()), 0);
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
    // A short count with status 0 is the only sign of the end. Six reads give 30000 bytes each and
    // the seventh gives 20000, which ends the loop. The third piece, from 60000 to 90000, crosses
    // a block boundary.
    for (;;) {
        std::uint32_t count = 0;
        ASSERT_EQ(basic_io_read(io.get(), piece.data(), 30000, &count), 0);
        got.insert(got.end(), piece.begin(), piece.begin() + count);
        if (count < 30000)
            break;
    }
    EXPECT_EQ(got, data);
    // Starting from 99 shows that a read at the end sets the count to 0 itself. Reading past the
    // end is no error.
    std::uint32_t count = 99;
    ASSERT_EQ(basic_io_read(io.get(), piece.data(), 10, &count), 0);
    EXPECT_EQ(count, 0u);
    // Every read that finds data fills a whole upper half from a block start.
    int filling = 0;
    for (const auto& r : rec.reads()) {
        // Reads at or after the end only find out that there is no more data, and how many there
        // are is left open.
        if (r.offset >= 200000)
            continue;
        ++filling;
        EXPECT_EQ(r.offset % 65536, 0);
        // This is the size asked for, not the bytes received: the last block, from 196608, holds
        // only 3392 bytes.
        EXPECT_EQ(r.size, 65536u);
    }
    // 200000 bytes take three whole blocks and a partial one.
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
    // The result is a pointer into the object's buffer, so the bytes are copied into a string at
    // once, before another call can change them.
    ASSERT_EQ(basic_io_get(io.get(), &p, 4, &count), 0);
    EXPECT_EQ(std::string(p, count), "0123");
    ASSERT_EQ(basic_io_unget(io.get()), 0);
    // After the unget the same bytes come again, and the new get may ask for a different length
    // than the first one.
    ASSERT_EQ(basic_io_get(io.get(), &p, 6, &count), 0);
    EXPECT_EQ(std::string(p, count), "012345");
    char again[8];
    // This goes back to the start of the last get and reads from there, so the position afterwards
    // is 3 and no longer 6. The next get shows it by starting at '3'.
    ASSERT_EQ(basic_io_read_again(io.get(), again, 3, &count), 0);
    EXPECT_EQ(std::string(again, count), "012");
    // Asking for 100 bytes when 7 are left gives those 7 with status 0.
    ASSERT_EQ(basic_io_get(io.get(), &p, 100, &count), 0);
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
    ASSERT_EQ(basic_io_read(io.get(), buf, 16, &count), 0);
    ASSERT_EQ(io->Rewind(), 0);
    ASSERT_EQ(basic_io_read(io.get(), buf, 16, &count), 0);
    Bytes data = pattern(70000, 12);
    EXPECT_EQ(Bytes(buf, buf + 16), Bytes(data.begin(), data.begin() + 16));
    // Endwind moves to the end, so the count becomes the file's size although only 16 bytes were
    // read since the rewind.
    ASSERT_EQ(io->Endwind(), 0);
    EXPECT_EQ(static_cast<TCustomIo*>(io.get())->Count(), 70000u);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Three bytes fit into the pipe's own buffer, so this write does not wait for a reader.
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    // Without this close the pipe would never report its end, and a read for more than the three
    // bytes could wait forever.
    close(fds[1]);
    {
        RedirectFd in(0, path, false);
        // Puts the pipe's read end on descriptor 0 in place of the file just redirected there. The
        // object must then find out by itself that its input is a pipe.
        ASSERT_EQ(dup2(fds[0], 0), 0);
        close(fds[0]);
        IoPtr std_in = create(basic_io::kKindRead, true);
        // A standard object is open as soon as it is created and needs no open call.
        ASSERT_TRUE(std_in && std_in->IsOpen());
        EXPECT_EQ(static_cast<TCustomIo*>(std_in.get())->Type(), basic_io::kTypePipe);
        ASSERT_EQ(basic_io_read(std_in.get(), buf, 16, &count), 0);
        EXPECT_EQ(count, 3u);  // the pipe's end is the end of the data
        ASSERT_EQ(basic_io_read(std_in.get(), buf, 16, &count), 0);
        EXPECT_EQ(count, 0u);
        // A pipe cannot be repositioned, so both calls are refused with the same code, even after
        // its end was reached.
        EXPECT_EQ(std_in->Rewind(), code(Msg::RewindNotDisk));
        EXPECT_EQ(std_in->Endwind(), code(Msg::RewindNotDisk));
        ASSERT_EQ(basic_io_close(std_in.get()), 0);
        // fcntl gives -1 here if the descriptor is closed, so any other value means it is still
        // open.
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
    // Armed after the open, so that the failure meets the first read of data. The object also
    // keeps the returned code as its last error.
    rec.fail_read(1, EIO);
    char buf[8];
    std::uint32_t count = 0;
    EXPECT_EQ(basic_io_read(io.get(), buf, 8, &count), zc::system_error(EIO));
    EXPECT_EQ(static_cast<TCustomIo*>(io.get())->LastError(), zc::system_error(EIO));
}

TEST(BasicIoEntry, StatusOfEachRefusal)
{
    std::int32_t status = 0;
    EXPECT_EQ(basic_io_create(5, status), nullptr);
    EXPECT_EQ(status, code(Msg::WrongDirection));
    EXPECT_EQ(basic_io_close(nullptr), zc::kBadHandle);
    std::uint32_t count = 0;
    char buf[4];
    EXPECT_EQ(basic_io_read(nullptr, buf, 4, &count), zc::kBadHandle);

    TempDir dir;
    auto path = dir.file("c");
    write_file(path, bytes("abc"));
    IoPtr reader = create(basic_io::kKindRead);
    // The direction fits but no file is open, so the missing file is what gets reported.
    EXPECT_EQ(basic_io_read(reader.get(), buf, 4, &count), code(Msg::FileNotOpen));
    EXPECT_EQ(basic_io_create_file(reader.get(), path.c_str(), 4), code(Msg::WrongDirection));
    // The reader is not open either at this point, yet the answer is the wrong direction: that
    // check comes before the one for an open file.
    EXPECT_EQ(basic_io_discard(reader.get()), code(Msg::WrongDirection));
    ASSERT_EQ(basic_io_open(reader.get(), path.c_str()), 0);
    // A second open is refused even for the same path. The object must be closed first.
    EXPECT_EQ(basic_io_open(reader.get(), path.c_str()), code(Msg::AlreadyOpen));
    EXPECT_EQ(basic_io_write(reader.get(), "x", 1, &count), code(Msg::WrongDirection));

    IoPtr missing = create(basic_io::kKindRead);
    EXPECT_EQ(basic_io_open(missing.get(), dir.file("none").c_str()), zc::system_error(ENOENT));

    IoPtr writer = writer_for(dir.file("d"), basic_io::kCreateNew);
    EXPECT_EQ(basic_io_create_file(writer.get(), dir.file("d").c_str(), 4), code(Msg::AlreadyOpen));
    const char* p;
    EXPECT_EQ(basic_io_get(writer.get(), &p, 1, &count), code(Msg::WrongDirection));

    // No allocation, no object.
    heap_fail_at(1);
    EXPECT_EQ(basic_io_create(basic_io::kKindWrite, status), nullptr);
    EXPECT_EQ(status, zc::kNoMemory);
    heap_fail_at(2);  // the object, then its buffer
    EXPECT_EQ(basic_io_create(basic_io::kKindRead, status), nullptr);
    EXPECT_EQ(status, zc::kNoMemory);
    // Switches the simulated failure off again, so that later allocations succeed.
    heap_fail_at(0);
}

// The status of a failure goes to its caller only: a thread whose opens
// fail never disturbs another thread's reads, nor the other way round.
TEST(BasicIoEntry, ThreadsSeeOnlyTheirOwnFailures)
{
    TempDir dir;
    auto path = dir.file("t");
    write_file(path, pattern(1000, 15));
    // Atomic because both threads count into it.
    std::atomic<int> wrong{0};
    std::thread failing([&] {
        for (int i = 0; i < 2000; ++i) {
            // Each round uses a new object, so creation and deletion also run in parallel with the
            // other thread's reads.
            IoPtr io = create(basic_io::kKindRead);
            if (basic_io_open(io.get(), dir.file("none").c_str()) != zc::system_error(ENOENT))
                ++wrong;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        IoPtr io = reader_for(path);
        char buf[1000];
        std::uint32_t count = 0;
        // The checks stop at the first that fails, so after a bad read close is not called and the
        // object is left to its deleter.
        if (basic_io_read(io.get(), buf, sizeof buf, &count) != 0 || count != 1000 ||
            basic_io_close(io.get()) != 0)
            ++wrong;
    }
    // The join must come before the counter is read and before dir is destroyed, as the other
    // thread uses both by reference.
    failing.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(BasicIoEntry, FileInfoRecord)
{
    TempDir dir;
    auto path = dir.file("i");
    write_file(path, pattern(70000));
    IoPtr io = reader_for(path);
    std::uint8_t rec[44];
    // The record takes 44 bytes. A size of 43 is refused, and the variable is set anew for the
    // next call because the function receives its address.
    std::uint32_t size = 43;
    EXPECT_EQ(basic_io_file_info(io.get(), 0, 3, 0x40, &size, rec), zc::kOutOfOrder);
    size = 44;
    // The value is split by bytes: the lowest, 0x0D, goes to rec[1], the next, 0x0A, to rec[2],
    // and the highest, 2, to rec[3].
    ASSERT_EQ(basic_io_file_info(io.get(), 0x02000A0D, 3, 0x40, &size, rec), 0);
    EXPECT_EQ(size, 44u);
    EXPECT_EQ(rec[0], 3);
    EXPECT_EQ(rec[1], 0x0D);
    EXPECT_EQ(rec[2], 0x0A);
    EXPECT_EQ(rec[3], 2);
    EXPECT_EQ(rec[4], 2);
    // The size is stored with its lowest byte first: 70000 is 0x11170, so the bytes are 0x70,
    // 0x11, 0x01 and 0x00. The cast keeps the highest byte from being shifted into the sign bit of
    // an int.
    std::uint32_t low = rec[40] | rec[41] << 8 | rec[42] << 16 | static_cast<std::uint32_t>(rec[43]) << 24;
    EXPECT_EQ(low, 70000u);
    // With a value of 0 and 1 as the third argument, rec[1] holds the fourth argument, 0x40,
    // instead of a byte of the value.
    ASSERT_EQ(basic_io_file_info(io.get(), 0, 1, 0x40, &size, rec), 0);
    EXPECT_EQ(rec[1], 0x40);
    EXPECT_EQ(rec[3], 0);
}

TEST(BasicIoEntry, StandardOutputIsFlushedButNotClosed)
{
    TempDir dir;
    auto path = dir.file("stdout");
    {
        RedirectFd out(1, path, true);
        IoPtr io = create(basic_io::kKindWrite, true);
        ASSERT_TRUE(io && io->IsOpen());
        write_all(io.get(), bytes("hello"));
        // The five bytes are still in the buffer, so close has to write them, but descriptor 1
        // belongs to the process and must stay open.
        ASSERT_EQ(basic_io_close(io.get()), 0);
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
    ASSERT_EQ(basic_io_read(io.get(), buf, 10, &count), 0);
    std::uint64_t at = 0;
    // Ten bytes were taken, but the buffer was filled with far more. A relative seek counts from
    // the next byte for the caller, so 10 + 5 gives 15, not a place after the filled block.
    ASSERT_EQ(0, io->Seek(5, SEEK_CUR, &at));
    EXPECT_EQ(at, 15u);
    ASSERT_EQ(basic_io_read(io.get(), buf, 10, &count), 0);
    EXPECT_EQ(Bytes(buf, buf + 10), Bytes(data.begin() + 15, data.begin() + 25));
    // 70000 lies inside the second block, so this also shows that a seek need not go to a block
    // boundary.
    ASSERT_EQ(0, io->Seek(70000, SEEK_SET, &at));
    ASSERT_EQ(basic_io_read(io.get(), buf, 10, &count), 0);
    EXPECT_EQ(Bytes(buf, buf + 10), Bytes(data.begin() + 70000, data.begin() + 70010));
    std::uint64_t position = 0;
    std::int64_t offset = 0;
    ASSERT_EQ(0, io->GetPosition(&position, &offset));
    // The sum is the start of the piece read last, 70000, and not the next byte at 70010.
    EXPECT_EQ(position + static_cast<std::uint64_t>(offset), 70000u);
}

}  // namespace
