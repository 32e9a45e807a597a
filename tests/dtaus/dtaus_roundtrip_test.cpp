// Disk -> tape -> disk for C records with 0, 1, 2, 6 and 15 extension
// parts, in every code variant, through the writer and through the reader.
#include <gtest/gtest.h>

#include "dtaus_test_util.h"

using namespace dtaus_test;

namespace {

struct Variant {
    const char* name;
    std::int32_t there;  // disk -> tape
    std::int32_t back;   // tape -> disk
    // Turns the ASCII test file into the variant's input. The same bytes are expected after the
    // way back, so there and back must be a matching pair.
    Bytes (*disk)(const Bytes& asciiDin);
    std::uint8_t tapeLetterC;
    std::uint8_t tapeUmlautA;  // the German letter A-umlaut on tape
    std::uint8_t tapeZero;
};

Bytes same(const Bytes& b) { return b; }

// The first two rows use the same formats with different input codes, since kDt and kTd keep the
// code they find. The last two differ only in the German coding on tape: 0x5B is the 7-bit form of
// A-umlaut, 0x8E the 8-bit one.
const Variant kVariants[] = {
    {"dt/td ASCII", kDt, kTd, same, 0x43, 0x5B, 0x30},
    {"dt/td EBCDIC", kDt, kTd, to_ebcdic, 0xC3, 0x4A, 0xF0},
    {"dt_ae/td_ea0", kDtAe, kTdEa0, same, 0xC3, 0x4A, 0xF0},
    {"dt_ae/td_ea1", kDtAe, kTdEa1, din_to_8bit, 0xC3, 0x4A, 0xF0},
    {"dt_ea0/td_ae", kDtEa0, kTdAe, to_ebcdic, 0x43, 0x5B, 0x30},
    {"dt_ea1/td_ae", kDtEa1, kTdAe, to_ebcdic, 0x43, 0x8E, 0x30},
};

// Chosen around the block limits: 2 parts fill the second disk block, 6 fill the third, and 15 is
// the maximum, reaching a sixth block.
constexpr int kExtensionCounts[] = {0, 1, 2, 6, 15};

// The second payment stays the same for each count, so a C record always follows the varied one
// and shows whether its end was found. Its amount uses all eleven digits, and its name holds
// characters that stand for German letters in the 7-bit code.
Bytes file_with(int extensions)
{
    Payment p;
    p.extensions = extensions;
    Payment q;
    q.bank = "76026000";
    q.account = "0000000042";
    q.amount = "99999999999";
    q.name = "~PFEL \\L & S]HNE";
    q.extensions = 1;
    return disk_file({p, q});
}

// The tape records of a variant's disk file, checked field by field where
// the layout says what they must hold.
void check_tape(const Variant& v, int n, const std::vector<Bytes>& bodies)
{
    // A failed ASSERT leaves only this function, which protects the indexing below; the calling
    // test goes on.
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_EQ(bodies[0].size(), 146u);
    EXPECT_EQ(bodies[3].size(), 146u);
    const Bytes& c = bodies[1];
    // The exact size also covers the accesses in the loop. Tape bodies have no block filler, so
    // the parts follow one another directly from offset 146.
    ASSERT_EQ(c.size(), static_cast<std::size_t>(146 + 29 * n));
    EXPECT_EQ(c[0], v.tapeLetterC);
    EXPECT_EQ(c[6], 0x03);  // C4 37050198 packed: 03 70 50 19 8C
    EXPECT_EQ(c[10], 0x8C);
    EXPECT_EQ(c[30], 0x51);  // C7a, unsigned packed
    EXPECT_EQ(c[61], v.tapeUmlautA);  // C14 "M[LLER": the A-umlaut
    EXPECT_EQ(c[144], n / 10);        // C18 packed: 0 n n C
    // For n = 15 the two bytes are 0x01 and 0x5C, for n = 6 they are 0x00 and 0x6C.
    EXPECT_EQ(c[145], (n % 10) << 4 | 0x0C);
    for (int k = 1; k <= n; ++k) {
        const std::size_t at = static_cast<std::size_t>(146 + 29 * (k - 1));
        // The first part has type 1 and the last type 3, but only from three parts on. Two parts
        // give 1, 2 and six give 1, 2, 2, 2, 2, 3.
        const int type = k == 1 ? 1 : (k == n && n >= 3 ? 3 : 2);
        EXPECT_EQ(c[at], v.tapeZero) << k;
        // Adding to the zero works in both codes because their digits are consecutive: 0x33 or
        // 0xF3 for type 3.
        EXPECT_EQ(c[at + 1], v.tapeZero + type) << k;
    }
    // E8: 12345 + 99999999999 = 0100000012344, 13 digits + sign in 7 bytes.
    const Bytes e8(bodies[3].begin() + 35, bodies[3].begin() + 42);
    EXPECT_EQ(e8, (Bytes{0x01, 0x00, 0x00, 0x00, 0x12, 0x34, 0x4C}));
}

TEST(DtausRoundTrip, WriterDiskToTapeToDisk)
{
    for (const Variant& v : kVariants) {
        for (int n : kExtensionCounts) {
            SCOPED_TRACE(std::string(v.name) + ", extensions " + std::to_string(n));
            const Bytes disk = v.disk(file_with(n));
            Written tape = write_all(v.there, blocks_of(disk));
            EXPECT_EQ(tape.close, 0);
            for (std::int32_t r : tape.results)
                EXPECT_EQ(r, 0);
            // write_all takes bodies without length fields, so these are removed before the way
            // back.
            std::vector<Bytes> bodies = tape_bodies(tape.file);
            check_tape(v, n, bodies);
            Written again = write_all(v.back, bodies);
            EXPECT_EQ(again.close, 0);
            // Compares whole files, so the filler between the parts and at the block ends must be
            // restored too.
            EXPECT_EQ(again.file, disk);
        }
    }
}

TEST(DtausRoundTrip, ReaderDiskToTapeToDisk)
{
    for (const Variant& v : kVariants) {
        for (int n : kExtensionCounts) {
            SCOPED_TRACE(std::string(v.name) + ", extensions " + std::to_string(n));
            const Bytes disk = v.disk(file_with(n));
            ReadBack tape = read_all(v.there, disk);
            EXPECT_EQ(tape.last(), code(Flow::EndOfData));
            check_tape(v, n, tape.records);
            // Here the conversion happens while reading, and read_all expects file content. The
            // delivered bodies therefore get their length fields back first.
            ReadBack again = read_all(v.back, tape_file(tape.records));
            EXPECT_EQ(again.last(), code(Flow::EndOfData));
            for (const Bytes& block : again.records)
                EXPECT_EQ(block.size(), 128u);
            EXPECT_EQ(join(again.records), disk);
        }
    }
}

TEST(DtausRoundTrip, CodeOnlyConversionsOnOneLayout)
{
    // Disk ASCII -> disk EBCDIC -> disk ASCII (both German codings), and
    // the same on tape.
    for (int n : kExtensionCounts) {
        SCOPED_TRACE("extensions " + std::to_string(n));
        const Bytes din = file_with(n);
        Written ebcdic = write_all(kDAe, blocks_of(din));
        EXPECT_EQ(ebcdic.close, 0);
        EXPECT_EQ(ebcdic.file, to_ebcdic(din));
        EXPECT_EQ(write_all(kDEa0, blocks_of(ebcdic.file)).file, din);
        EXPECT_EQ(write_all(kDEa1, blocks_of(ebcdic.file)).file, din_to_8bit(din));

        const std::vector<Bytes> asciiTape = tape_bodies(write_all(kDt, blocks_of(din)).file);
        Written tapeE = write_all(kTAe, asciiTape);
        EXPECT_EQ(tapeE.close, 0);
        // Two routes must meet: ASCII tape recoded to EBCDIC, and disk converted straight to an
        // EBCDIC tape. Recoding packed bytes as if they were text would make them differ.
        EXPECT_EQ(tape_bodies(tapeE.file), tape_bodies(write_all(kDtAe, blocks_of(din)).file));
        EXPECT_EQ(tape_bodies(write_all(kTEa0, tape_bodies(tapeE.file)).file), asciiTape);
        EXPECT_EQ(write_all(kTd, tape_bodies(write_all(kTEa1, tape_bodies(tapeE.file)).file)).file,
                  din_to_8bit(din));
    }
}

}  // namespace
