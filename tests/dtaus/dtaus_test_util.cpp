/*
 * Builds DTAUS disk and tape images in memory and passes whole files through the plain-file layer,
 * so that tests can compare bytes. The disk builders overwrite blank 128-byte blocks at fixed
 * offsets, and disk_file joins an A record, the C records and an E record whose totals come from
 * the same payments. blocks_of and tape_bodies cut an image into the pieces that write_all hands
 * to the writer, while join and tape_file reassemble what read_all returns. A failed open for
 * writing is a test failure; a failed open for reading is a result the caller checks.
 */
#include "dtaus_test_util.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

#include "archive/write/archive_pack.h"
#include "engine_runs.h"
#include "files/code_tables.h"

namespace dtaus_test {

namespace {

// The width is a minimum: a value with more digits is not cut and would run into the next field.
// number(187, 4) gives "0187".
std::string number(std::uint64_t value, int width)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*llu", width, static_cast<unsigned long long>(value));
    return text;
}

// Overwrites in place and never changes the record length. If the text would pass the end,
// ASSERT_LE leaves only this function: the test is marked failed, the record stays as it was and
// the builder goes on.
void put(Bytes& record, std::size_t off, const std::string& text)
{
    ASSERT_LE(off + text.size(), record.size());
    std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(off));
}

// Two extension parts fit behind the fixed part in block 2, four in each of blocks 3 to 5, and the
// 15th goes into block 6. Seven parts exceed the 2 + 4 of three blocks, so they need four.
int blocks_for(int extensions)
{
    if (extensions <= 2)
        return 2;
    if (extensions <= 6)
        return 3;
    if (extensions <= 10)
        return 4;
    if (extensions <= 14)
        return 5;
    return 6;
}

// Unused slots of blocks 2 to 5 read "00" and blanks; block 6 holds only
// the 15th part and blanks after it.
int slots_in(int blocks) { return std::min(2 + 4 * (blocks - 2), 15); }

// k counts from 1. Parts never cross a block end: 3 to 6 start at 256, 285, 314 and 343, and part
// 7 moves on to 384. Part 15 gives 256 + 128 * 3 = 640, the start of block 6.
std::size_t slot_offset(int k)
{
    if (k <= 2)
        return static_cast<std::size_t>(187 + 29 * (k - 1));
    return static_cast<std::size_t>(256 + 128 * ((k - 3) / 4) + 29 * ((k - 3) % 4));
}

// Two parts get 01 and 02; the closing 03 appears only from three parts on, as 01, 02, 03.
std::string extension_type(int k, int n)
{
    if (k == 1)
        return "01";
    if (k == n && n >= 3)
        return "03";
    return "02";
}

}  // namespace

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes sample(const std::string& name)
{
    const std::string path = std::string(ZOLT_TEST_SOURCE_DIR) + "/tests/data/dtaus-samples/" + name;
    // A missing sample fails the test but yields an empty file, so callers check the size or
    // content before they index into it.
    if (!std::filesystem::exists(path)) {
        ADD_FAILURE() << "sample file not found: " << path;
        return {};
    }
    return testutil::read_file(path);
}

Bytes disk_a(const std::string& kind)
{
    Bytes r(128, ' ');
    put(r, 0, "0128A");
    put(r, 5, kind);
    put(r, 7, "37050198");
    put(r, 15, "00000000");
    put(r, 23, "ABSENDER [\\]~ & CO.");
    put(r, 50, "150126");
    put(r, 60, "0987654321");
    put(r, 70, "0000004711");
    put(r, 95, "20012026");
    put(r, 127, "1");
    return r;
}

Bytes disk_c(const Payment& p, const std::string& key)
{
    const int n = p.extensions;
    const int blocks = blocks_for(n);
    Bytes r(static_cast<std::size_t>(blocks * 128), ' ');
    // The length field counts the used parts but not the padding to full blocks: three parts give
    // 187 + 87 = 274, while the record occupies 384 bytes.
    put(r, 0, number(static_cast<std::uint64_t>(187 + 29 * n), 4));
    put(r, 4, "C");
    put(r, 5, "00000000");
    put(r, 13, p.bank);
    put(r, 21, p.account);
    put(r, 31, "0123456789010");
    put(r, 44, key);
    put(r, 50, "00000000000");
    put(r, 61, "37050198");
    put(r, 69, "0987654321");
    put(r, 79, p.amount);
    put(r, 93, p.name);
    put(r, 128, "ABSENDER [\\]~ & CO.");
    put(r, 155, "RECHNUNG 4711/2026 $%*+,-");
    put(r, 182, "1");
    put(r, 185, number(static_cast<std::uint64_t>(n), 2));
    // Runs over the slots of all allocated blocks, not just the n used ones. With three parts
    // there are six slots, and slots 4 to 6 get "00".
    for (int k = 1; k <= slots_in(blocks); ++k) {
        if (k <= n) {
            put(r, slot_offset(k), extension_type(k, n));
            put(r, slot_offset(k) + 2, "ZUSATZ " + number(static_cast<std::uint64_t>(k), 2) + " [\\]~");
        } else {
            put(r, slot_offset(k), "00");
        }
    }
    return r;
}

// The sums must match the C records built from the same payments, as the reader checks them. Two
// default payments give count 2, accounts 2469135780, banks 74100396 and amounts 24690. The
// strings must be decimal digits, because stoull throws on text without a number.
Bytes disk_e(const std::vector<Payment>& payments)
{
    std::uint64_t accounts = 0, banks = 0, amounts = 0;
    for (const Payment& p : payments) {
        accounts += std::stoull(p.account);
        banks += std::stoull(p.bank);
        amounts += std::stoull(p.amount);
    }
    Bytes r(128, ' ');
    put(r, 0, "0128E");
    put(r, 10, number(payments.size(), 7));
    put(r, 17, number(0, 13));
    put(r, 30, number(accounts, 17));
    put(r, 47, number(banks, 17));
    put(r, 64, number(amounts, 13));
    return r;
}

Bytes disk_file(const std::vector<Payment>& payments, const std::string& kind)
{
    Bytes out = disk_a(kind);
    for (const Payment& p : payments) {
        Bytes c = disk_c(p);
        out.insert(out.end(), c.begin(), c.end());
    }
    Bytes e = disk_e(payments);
    out.insert(out.end(), e.begin(), e.end());
    return out;
}

Bytes to_ebcdic(const Bytes& ascii)
{
    Bytes out(ascii);
    for (auto& b : out)
        b = codetab::kDtausAsciiToEbcdic[b];
    return out;
}

Bytes din_to_8bit(const Bytes& ascii)
{
    Bytes out(ascii);
    for (auto& b : out) {
        switch (b) {
        case 0x5B: b = 0x8E; break;
        case 0x5C: b = 0x99; break;
        case 0x5D: b = 0x9A; break;
        case 0x7E: b = 0xE1; break;
        default: break;
        }
    }
    return out;
}

// The last piece is shorter when the size is no multiple of 128, and an empty file gives no
// pieces.
std::vector<Bytes> blocks_of(const Bytes& disk)
{
    std::vector<Bytes> out;
    for (std::size_t at = 0; at < disk.size(); at += 128)
        out.emplace_back(disk.begin() + static_cast<std::ptrdiff_t>(at),
                         disk.begin() + static_cast<std::ptrdiff_t>(std::min(at + 128, disk.size())));
    return out;
}

std::vector<Bytes> tape_bodies(const Bytes& tape)
{
    std::vector<Bytes> out;
    std::size_t at = 0;
    while (at + 4 <= tape.size()) {
        // The length is big-endian and includes its own four bytes: 00 96 means 150, a body of
        // 146.
        const std::size_t length = static_cast<std::size_t>(tape[at] << 8 | tape[at + 1]);
        // A length below 4 would put the body's end before its start, and 0 would keep the loop in
        // place.
        if (length < 4 || at + length > tape.size()) {
            ADD_FAILURE() << "broken tape length field at " << at;
            return out;
        }
        out.emplace_back(tape.begin() + static_cast<std::ptrdiff_t>(at + 4),
                         tape.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    // One to three bytes left over end the loop without a record and show up here.
    EXPECT_EQ(at, tape.size()) << "bytes after the last tape record";
    return out;
}

Bytes tape_file(const std::vector<Bytes>& bodies)
{
    Bytes out;
    for (const Bytes& body : bodies) {
        const std::size_t length = body.size() + 4;
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(0x00);
        out.push_back(0x00);
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

Bytes join(const std::vector<Bytes>& records)
{
    Bytes out;
    for (const Bytes& r : records)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

Written write_all(std::int32_t format, const std::vector<Bytes>& records)
{
    testutil::TempDir dir;
    const std::string name = dir.file("out");
    PlainAttributes attrs{0, format, 0, 0, 0};
    // The close result starts at -99, so a failed open cannot pass for a close that gave 0.
    Written w{{}, -99, {}};
    std::int32_t result = 0;
    PlainFile* file = open_plain_file(nullptr, result, plain::kModeWrite, 0, 0, "=ZOLTOUT", name.c_str(), attrs, 0, 0, {});
    if (!file) {
        ADD_FAILURE() << "open for writing, format " << format << ": " << result;
        return w;
    }
    EXPECT_EQ(attrs.recFormat, format);
    // Writing goes on after an error, so results keeps one entry per record, in order.
    for (const Bytes& r : records)
        w.results.push_back(write_record(file, r));
    // The close has its own result, for instance when the E record is missing, and the file is
    // read only after it.
    w.close = close_plain_file(file);
    w.file = testutil::read_file(name);
    return w;
}

ReadBack read_all(std::int32_t format, const Bytes& content, std::size_t room, PlainAttributes attrs,
                  std::uint8_t pad, std::uint8_t padGiven)
{
    testutil::TempDir dir;
    const std::string name = dir.file("in");
    testutil::write_file(name, content);
    attrs.recFormat = format;
    ReadBack back;
    std::int32_t result = 0;
    PlainFile* file =
        open_plain_file(nullptr, result, plain::kModeRead, pad, padGiven, "=ZOLTIN", name.c_str(), attrs, 0, 0, {});
    if (!file) {
        // The error of a failed open becomes the only result, so last() returns it just like a
        // read error.
        back.results.push_back(result);
        return back;
    }
    // The limit stops a reader that never reports an end: even one-byte records need no more calls
    // than content bytes, plus one for the end.
    for (std::size_t calls = 0; calls < content.size() + 8; ++calls) {
        Bytes buffer(room);
        // Starts at -1 so that a reader which leaves the length unset fails the check below.
        std::int32_t length = -1;
        result = read_record(file, length, buffer);
        back.results.push_back(result);
        EXPECT_GE(length, 0);
        EXPECT_LE(static_cast<std::size_t>(std::max(length, 0)), room);
        // A cut record is kept and reading continues; any other nonzero result, end of data
        // included, ends the loop without adding a record.
        if (result != 0 && result != code(Msg::RecordCutToSize))
            break;
        buffer.resize(static_cast<std::size_t>(length));
        back.records.push_back(buffer);
    }
    EXPECT_EQ(close_plain_file(file), 0);
    return back;
}

EngineRun run_engine(const std::string& request)
{
    testutil::EngineRun r = testutil::run_engine(request);
    return {r.rc, r.log};
}

void pack_member(const std::string& path, const std::vector<Bytes>& records, const std::vector<std::uint8_t>& attributes,
                 int recordFormat)
{
    archive::PackMember m;
    m.name = "DTAUS0.TXT";
    m.records = records;
    m.recordFormat = recordFormat;
    m.attributes = attributes;
    std::vector<std::uint8_t> image;
    // On a packing error ASSERT_EQ returns here, and no archive is written.
    ASSERT_EQ(archive::pack_archive(archive::PackOptions{}, {&m, 1}, image), 0);
    testutil::write_file(path, image);
}

}  // namespace dtaus_test
