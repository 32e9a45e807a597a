// The checks that reader and writer share, and the conversions that must
// never change a payment: field faults from one table through the reader,
// the writer and an archive member; blanks and packed fields; characters
// outside the DTAUS set; the C6 digit and the block 6 filler; DTAUS
// outputs of the engine, which skip the general translation.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/write/archive_pack.h"
#include "support/codes.h"

#include "dtaus_test_util.h"

using namespace dtaus_test;

namespace {

// A file of two payments: the first with three extension parts (01, 02,
// 03 at disk offsets 187, 216 and 256), then E. Records: 0 A, 1 and 2 C,
// 3 E.
std::vector<Bytes> records_of_file(const std::string& kind = "GK")
{
    Payment first;
    first.extensions = 3;
    Payment second;
    second.bank = "76026000";
    second.account = "0000000042";
    second.amount = "00000000001";
    return {disk_a(kind), disk_c(first), disk_c(second), disk_e({first, second})};
}

struct FieldFault {
    const char* name;
    std::size_t record;
    std::size_t offset;
    std::string text;
    const char* logged;  // the field the log line names, and more
};

Bytes faulty_file(const FieldFault& f, const std::string& kind = "GK")
{
    std::vector<Bytes> records = records_of_file(kind);
    Bytes& r = records[f.record];
    std::copy(f.text.begin(), f.text.end(), r.begin() + static_cast<std::ptrdiff_t>(f.offset));
    return join(records);
}

// Faults of the banks' checks: control totals, extension types, file kind
// and text keys, values, dates.
const FieldFault kCheckFaults[] = {
    {"E4 count", 3, 10, "0000003", "field E4: control total 3"},
    {"E6 sum of accounts", 3, 30, "00000000000000001", "field E6"},
    {"E7 sum of bank codes", 3, 47, "00000000000000001", "field E7"},
    {"E8 sum of amounts", 3, 64, "0000000000001", "field E8"},
    {"extension type 04", 1, 256, "04", "field extension type"},
    {"two type-03 parts", 1, 216, "03", "field extension type"},
    {"two type-01 parts", 1, 216, "01", "field extension type"},
    {"A3 XK", 0, 5, "XK", "field A3"},
    {"LK file with credit key 51", 0, 5, "LK", "field C7a: text key is not a debit key"},
    {"GK file with debit key 04", 2, 44, "04", "field C7a"},
    {"GK file with debit key 05", 1, 44, "05", "field C7a"},
    {"unknown key 52", 1, 44, "52", "field C7a"},
    {"bank key 59 in a customer file", 1, 44, "59", "field C7a"},
    {"C4 begins with 9", 1, 13, "90000000", "field C4"},
    {"C10 begins with 0", 2, 61, "01234567", "field C10"},
    {"C5 zero", 1, 21, "0000000000", "field C5"},
    {"C11 zero", 1, 69, "0000000000", "field C11"},
    {"C12 zero", 2, 79, "00000000000", "field C12"},
    {"C14 blank", 1, 93, std::string(27, ' '), "field C14"},
    {"C15 blank", 2, 128, std::string(27, ' '), "field C15"},
    {"C17a not euro", 1, 182, "2", "field C17a"},
    {"A12 not euro", 0, 127, " ", "field A12"},
    {"A11b before A7", 0, 95, "14012026", "field A11b"},
    {"A11b 16 days after A7", 0, 95, "31012026", "field A11b"},
    {"A11b not a date", 0, 95, "30022026", "field A11b"},
    {"A7 not a date", 0, 50, "320126", "field A7"},
    {"C6 begins with 1 in a customer file", 1, 31, "1", "field C6: first digit is not 0"},
};

// Blanks where a packed field needs a number: refused, not packed as
// blanks.
const FieldFault kBlankFaults[] = {
    {"blank C9", 1, 50, std::string(11, ' '), "field C9: numeric field is blank"},
    {"blank E6", 3, 30, std::string(17, ' '), "field E6: numeric field is blank"},
    {"blank C7a", 2, 44, "  ", "field C7a: numeric field is blank"},
    {"blank A9", 0, 60, std::string(10, ' '), "field A9: numeric field is blank"},
};

// Characters outside the DTAUS set: refused with the field and the byte.
const FieldFault kCharacterFaults[] = {
    {"Latin-1 n-tilde in A6", 0, 24, "\xF1", "field A6: character outside the DTAUS character set: byte 0xF1"},
    {"lower case in C16", 2, 160, "a", "field C16: character outside the DTAUS character set: byte 0x61"},
    {"at sign in extension text", 1, 216 + 5, "@", "field extension text: character outside the DTAUS character set: byte 0x40"},
    {"control character in C14", 1, 95, "\x0A", "field C14: character outside the DTAUS character set: byte 0x0A"},
};

// Every fault: the reader (disk to disk and disk to tape) and the writer
// refuse the file with 50 and name the field.
void expect_refused_everywhere(const FieldFault& f)
{
    SCOPED_TRACE(f.name);
    const Bytes disk = faulty_file(f);
    for (std::int32_t format : {kD, kDtAe}) {
        testutil::LogCapture log;
        ReadBack back = read_all(format, disk);
        EXPECT_EQ(back.last(), code(Msg::TransferLayout)) << format;
        EXPECT_NE(log.text().find(std::string("DTAUS input")), std::string::npos) << log.text();
        EXPECT_NE(log.text().find(f.logged), std::string::npos) << log.text();
    }
    testutil::LogCapture log;
    Written w = write_all(kDtAe, blocks_of(disk));
    EXPECT_EQ(w.results.back(), code(Msg::TransferLayout));
    EXPECT_NE(log.text().find(std::string("DTAUS output")), std::string::npos) << log.text();
    EXPECT_NE(log.text().find(f.logged), std::string::npos) << log.text();
}

TEST(DtausChecks, FieldFaultsAreRefusedByReaderAndWriter)
{
    // The unchanged file passes: every fault below is its own.
    const Bytes fine = join(records_of_file());
    EXPECT_EQ(read_all(kD, fine).last(), code(Flow::EndOfData));
    Written w = write_all(kDtAe, blocks_of(fine));
    EXPECT_EQ(w.close, 0);
    for (const FieldFault& f : kCheckFaults)
        expect_refused_everywhere(f);
}

TEST(DtausChecks, TapeInputIsCheckedAlike)
{
    // The same checks on the tape layout (EBCDIC, packed numbers): bytes of
    // the tape view patched in the records of a valid file.
    struct TapeFault {
        const char* name;
        std::size_t record, offset;
        Bytes bytes;
        const char* logged;
    };
    const TapeFault faults[] = {
        {"A3 XK", 0, 1, {0xE7, 0xD2}, "field A3"},
        {"A6 lower case", 0, 14, {0x81}, "field A6: character outside the DTAUS character set: byte 0x81"},
        {"C4 begins with 9", 1, 6, {0x09}, "field C4"},
        {"C7a debit key in a credit file", 1, 30, {0x05}, "field C7a"},
        {"C12 zero", 2, 51, {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C}, "field C12"},
        {"C9 blanks", 1, 34, Bytes(6, 0x40), "field C9"},
        {"E8 off by one", 3, 41, {0x2C}, "field E8"},
        {"C6a begins with 1 in a customer file", 2, 17, {0x10}, "field C6"},
    };
    const std::vector<Bytes> bodies = read_all(kDtAe, join(records_of_file())).records;
    ASSERT_EQ(bodies.size(), 4u);
    ASSERT_EQ(write_all(kTdEa0, bodies).close, 0);
    for (const TapeFault& f : faults) {
        SCOPED_TRACE(f.name);
        std::vector<Bytes> tape = bodies;
        std::copy(f.bytes.begin(), f.bytes.end(), tape[f.record].begin() + static_cast<std::ptrdiff_t>(f.offset));
        testutil::LogCapture log;
        EXPECT_EQ(read_all(kTdEa0, tape_file(tape)).last(), code(Msg::TransferLayout));
        EXPECT_EQ(write_all(kTEa1, tape).results[f.record], code(Msg::TransferLayout));
        EXPECT_NE(log.text().find(std::string("DTAUS input")), std::string::npos) << log.text();
        EXPECT_NE(log.text().find(std::string("DTAUS output")), std::string::npos) << log.text();
        EXPECT_NE(log.text().find(f.logged), std::string::npos) << log.text();
    }
}

TEST(DtausChecks, KeysOfBankFilesAndDebitFiles)
{
    // Debit keys in an L file, the bank keys in files made by a bank; a
    // bank's file also carries the payment's origin in the first digit of
    // C6.
    struct Case {
        const char* kind;
        const char* key;
    };
    for (const Case& c : {Case{"LK", "04"}, Case{"LK", "05"}, Case{"LB", "09"}, Case{"GK", "54"}, Case{"GK", "56"},
                          Case{"GB", "59"}, Case{"GB", "67"}, Case{"GB", "69"}}) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.key);
        std::vector<Bytes> records = records_of_file(c.kind);
        for (std::size_t i : {1u, 2u}) {
            std::copy(c.key, c.key + 2, records[i].begin() + 44);
            if (c.kind[1] == 'B')
                records[i][31] = '2';
        }
        const Bytes disk = join(records);
        EXPECT_EQ(read_all(kD, disk).last(), code(Flow::EndOfData));
        EXPECT_EQ(write_all(kDtAe, blocks_of(disk)).close, 0);
    }
}

TEST(DtausChecks, BlanksInRequiredNumericFieldsAreRefused)
{
    for (const FieldFault& f : kBlankFaults)
        expect_refused_everywhere(f);
}

TEST(DtausChecks, BlankOptionalFieldsArePackedAsZero)
{
    // A7 and C3 blank on disk: the writer packs zero, never blanks. The
    // execution date stays; with no creation date there is nothing to
    // compare it with, on disk and on tape alike.
    std::vector<Bytes> records = records_of_file();
    std::fill(records[0].begin() + 50, records[0].begin() + 56, ' ');  // A7
    std::fill(records[1].begin() + 5, records[1].begin() + 13, ' ');   // C3
    Written w = write_all(kDtAe, blocks_of(join(records)));
    ASSERT_EQ(w.close, 0);
    const std::vector<Bytes> bodies = tape_bodies(w.file);
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_EQ(Bytes(bodies[0].begin() + 40, bodies[0].begin() + 44), (Bytes{0x00, 0x00, 0x00, 0x0C}));
    EXPECT_EQ(Bytes(bodies[1].begin() + 1, bodies[1].begin() + 6), (Bytes{0x00, 0x00, 0x00, 0x00, 0x0C}));
    // The tape file converts back; the dates come back as zeros.
    Written back = write_all(kTdEa0, bodies);
    ASSERT_EQ(back.close, 0);
    EXPECT_EQ(Bytes(back.file.begin() + 50, back.file.begin() + 56), bytes("000000"));
    EXPECT_EQ(Bytes(back.file.begin() + 128 + 5, back.file.begin() + 128 + 13), bytes("00000000"));
    EXPECT_EQ(read_all(kTdEa0, w.file).last(), 2);
    // Blanks in those packed fields on tape input are refused, by reader
    // and writer alike.
    struct Case {
        std::size_t record, offset, length;
        const char* logged;
    };
    for (const Case& c : {Case{1, 1, 5, "field C3: packed field"}, Case{0, 40, 4, "field A7: packed field"}}) {
        std::vector<Bytes> tape = bodies;
        std::fill_n(tape[c.record].begin() + static_cast<std::ptrdiff_t>(c.offset), c.length, 0x40);
        testutil::LogCapture log;
        EXPECT_EQ(read_all(kTdEa0, tape_file(tape)).last(), code(Msg::TransferLayout));
        EXPECT_EQ(write_all(kTdEa0, tape).results[c.record], code(Msg::TransferLayout));
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    }
}

TEST(DtausChecks, CharactersOutsideTheSetAreRefused)
{
    for (const FieldFault& f : kCharacterFaults)
        expect_refused_everywhere(f);
    // EBCDIC input: lower-case a is 0x81.
    std::vector<Bytes> records = records_of_file();
    Bytes ebcdic = to_ebcdic(join(records));
    ebcdic[128 + 93] = 0x81;  // C14 of the first C record
    testutil::LogCapture log;
    EXPECT_EQ(read_all(kDEa0, ebcdic).last(), code(Msg::TransferLayout));
    EXPECT_EQ(write_all(kDtEa1, blocks_of(ebcdic)).close, code(Msg::TransferLayout));
    EXPECT_NE(log.text().find("field C14: character outside the DTAUS character set: byte 0x81"), std::string::npos)
        << log.text();
    // Both German codings pass on ASCII input.
    EXPECT_EQ(read_all(kDtAe, din_to_8bit(join(records))).last(), code(Flow::EndOfData));
}

TEST(DtausChecks, LastDigitOfC6StaysOnDiskToDisk)
{
    std::vector<Bytes> records = records_of_file();
    records[1][43] = '7';  // C6 "0123456789017"
    const Bytes disk = join(records);
    EXPECT_EQ(write_all(kD, blocks_of(disk)).file, disk);
    EXPECT_EQ(join(read_all(kD, disk).records), disk);
    EXPECT_EQ(write_all(kDAe, blocks_of(disk)).file, to_ebcdic(disk));
    // Through tape it has no place: the way back writes 0.
    Bytes back = write_all(kTd, tape_bodies(write_all(kDt, blocks_of(disk)).file)).file;
    ASSERT_EQ(back.size(), disk.size());
    EXPECT_EQ(back[128 + 43], '0');
    back[128 + 43] = '7';
    EXPECT_EQ(back, disk);
    // Not a digit: refused.
    records[1][43] = 'X';
    testutil::LogCapture log;
    EXPECT_EQ(write_all(kD, blocks_of(join(records))).close, code(Msg::TransferLayout));
    EXPECT_NE(log.text().find("field C6"), std::string::npos) << log.text();
}

TEST(DtausChecks, BlockSixEndsInBlanks)
{
    // A C record with 15 parts: block 6 holds part 15, then 99 blanks, on
    // every way that writes a disk record; a disk input with "00" there
    // (as one writer has it) is read and comes out with the blanks.
    Payment p;
    p.extensions = 15;
    const Bytes disk = disk_file({p});
    const std::size_t blockSix = 128 + 5 * 128;
    EXPECT_EQ(Bytes(disk.begin() + blockSix + 29, disk.begin() + blockSix + 128), Bytes(99, ' '));
    const Bytes viaTape = write_all(kTd, tape_bodies(write_all(kDt, blocks_of(disk)).file)).file;
    EXPECT_EQ(viaTape, disk);
    Bytes zeros = disk;
    for (std::size_t slot : {29u, 58u, 87u})
        std::copy_n("00", 2, zeros.begin() + static_cast<std::ptrdiff_t>(blockSix + slot));
    EXPECT_EQ(write_all(kD, blocks_of(zeros)).file, disk);
    EXPECT_EQ(join(read_all(kD, zeros).records), disk);
}

// ------------------------------------------------------------ the engine

class DtausArchive : public ::testing::Test {
protected:
    testutil::TempDir dir;
    std::string archivePath = dir.file("dtaus.zlt");
    std::string input = dir.file("in.dta");
    std::string out = dir.file("out.dta");

    EngineRun unpack(const std::string& more)
    {
        std::filesystem::remove(out);
        return run_engine("deco,zoltf=" + archivePath + ",zolto=" + out + ",show=error," + more);
    }
    // Packs the file through a compress request that reads it in the form.
    EngineRun compress(const Bytes& file, const std::string& form, const std::string& more = "")
    {
        testutil::write_file(input, file);
        return run_engine("compress,zoltin=" + input + ",zoltf=" + archivePath + ",nopath,inrecformat=" + form +
                          ",show=error" + more);
    }
    Bytes output() const { return std::filesystem::exists(out) ? testutil::read_file(out) : Bytes{}; }
};

TEST_F(DtausArchive, ReadPackedAndUnpackedGivesTheDirectConversion)
{
    // A disk file packed by a compress request that reads it as dtaus_d,
    // unpacked with a converting DTAUS form: the bytes of converting its
    // blocks directly. The general translation touches DTAUS forms on
    // neither side.
    Payment fifteen;
    fifteen.extensions = 15;
    const std::vector<Bytes> files = {join(records_of_file()), disk_file({fifteen, Payment{}}),
                                      sample("dtaus0_valid_header_checksum_and_transaction_ext"),
                                      sample("dtaus0_valid_header_and_checksum")};
    const std::string table = std::string(",codetable=") + ZOLT_TEST_BIN_DIR + "/ISO8859CP273.tab";
    for (const Bytes& disk : files) {
        const Bytes direct = write_all(kDtAe, blocks_of(disk)).file;
        ASSERT_FALSE(direct.empty());
        for (const std::string& packing : {std::string(), std::string(",translate=e/a"), ",translate=a/e" + table}) {
            EngineRun packed = compress(disk, "dtaus_d", packing);
            ASSERT_EQ(packed.rc, 0) << packed.log;
            for (const std::string& translate : {std::string(), std::string(",translate=e/a"), std::string(",translate=a/e"),
                                                 ",translate=e/a" + table, ",translate=tab2" + table}) {
                SCOPED_TRACE(std::to_string(disk.size()) + packing + " / " + translate);
                EngineRun r = unpack("orecf=dtaus_dt_ae" + translate);
                EXPECT_EQ(r.rc, 0) << r.log;
                EXPECT_EQ(output(), direct);
            }
        }
        // And back: the tape file read as dtaus_t, unpacked through dtaus_td_ea0.
        for (const std::string& packing : {std::string(), std::string(",translate=e/a")}) {
            SCOPED_TRACE(std::to_string(disk.size()) + " tape" + packing);
            EngineRun packed = compress(direct, "dtaus_t", packing);
            ASSERT_EQ(packed.rc, 0) << packed.log;
            EngineRun r = unpack("orecf=dtaus_td_ea0,translate=e/a");
            EXPECT_EQ(r.rc, 0) << r.log;
            EXPECT_EQ(output(), write_all(kTdEa0, tape_bodies(direct)).file);
        }
    }
}

TEST_F(DtausArchive, InvalidFilesAreRefusedByCompress)
{
    // The reader's faults end the compression with 50 (an input's fault)
    // naming the field; an earlier archive stays as it was.
    std::vector<FieldFault> faults(std::begin(kCheckFaults), std::end(kCheckFaults));
    faults.insert(faults.end(), std::begin(kBlankFaults), std::end(kBlankFaults));
    faults.insert(faults.end(), std::begin(kCharacterFaults), std::end(kCharacterFaults));
    const auto failed = static_cast<std::int32_t>(static_cast<std::uint32_t>(code(Msg::TransferLayout)) | zc::kFlagInput);
    for (const FieldFault& f : faults) {
        SCOPED_TRACE(f.name);
        testutil::write_file(archivePath, bytes("EARLIER"));
        for (const char* form : {"dtaus_d", "dtaus_dt_ae"}) {
            EngineRun r = compress(faulty_file(f), form, ",translate=e/a");
            EXPECT_EQ(r.rc, failed) << r.log;
            EXPECT_NE(r.log.find("DTAUS input " + input), std::string::npos) << r.log;
            EXPECT_NE(r.log.find(f.logged), std::string::npos) << r.log;
            EXPECT_EQ(testutil::read_file(archivePath), bytes("EARLIER"));
        }
    }
    // A file that ends before its E record, and no archive at all.
    std::filesystem::remove(archivePath);
    const std::vector<Bytes> records = records_of_file();
    EngineRun r = compress(join({records[0], records[1], records[2]}), "dtaus_d");
    EXPECT_EQ(r.rc, failed) << r.log;
    EXPECT_NE(r.log.find("the file ends before its E record"), std::string::npos) << r.log;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(DtausArchive, InvalidRecordsOfAMemberAreRefused)
{
    std::vector<FieldFault> faults(std::begin(kCheckFaults), std::end(kCheckFaults));
    faults.insert(faults.end(), std::begin(kBlankFaults), std::end(kBlankFaults));
    faults.insert(faults.end(), std::begin(kCharacterFaults), std::end(kCharacterFaults));
    for (const FieldFault& f : faults) {
        SCOPED_TRACE(f.name);
        pack_member(archivePath, blocks_of(faulty_file(f)));
        EngineRun r = unpack("orecf=dtaus_dt_ae,translate=e/a");
        EXPECT_EQ(r.rc, code(Msg::TransferLayout)) << r.log;
        EXPECT_NE(r.log.find(f.logged), std::string::npos) << r.log;
    }
}

TEST_F(DtausArchive, ConversionFailingAtItsEndKeepsTheEarlierFile)
{
    // The E record refused, the file ending before it, a record after it:
    // the run ends with 50 and an earlier file of the output's name stays
    // as it was, with no partial output beside it.
    const std::vector<Bytes> records = records_of_file();
    Bytes wrongTotal = records[3];
    wrongTotal[64 + 12] = '9';  // E8
    struct Case {
        const char* name;
        std::vector<Bytes> records;
        const char* logged;
    };
    const Case cases[] = {
        {"E8 wrong", blocks_of(join({records[0], records[1], records[2], wrongTotal})), "field E8"},
        {"no E record", blocks_of(join({records[0], records[1], records[2]})), "the file ends before its E record"},
        {"record after E", blocks_of(join({join(records), records[0]})), "record after the E record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pack_member(archivePath, c.records);
        testutil::write_file(out, bytes("GOOD"));
        EngineRun r = run_engine("deco,zoltf=" + archivePath + ",zolto=" + out + ",orecf=dtaus_dt_ae,show=error");
        EXPECT_EQ(static_cast<std::uint32_t>(r.rc) & ~zc::kFlagOutput, static_cast<std::uint32_t>(code(Msg::TransferLayout)))
            << r.log;
        EXPECT_NE(r.log.find(std::string("DTAUS output ") + out), std::string::npos) << r.log;
        EXPECT_NE(r.log.find(c.logged), std::string::npos) << r.log;
        EXPECT_EQ(output(), bytes("GOOD"));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
    }
}

TEST_F(DtausArchive, OutputFormatIsReportedByItsKeyword)
{
    pack_member(archivePath, blocks_of(join(records_of_file())));
    EngineRun r = run_engine("deco,zoltf=" + archivePath + ",zolto=" + out + ",orecf=dtaus_dt,show=all");
    EXPECT_EQ(r.rc, 0) << r.log;
    EXPECT_NE(r.log.find("outrecformat=dtaus_dt\n"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("dtaus_d_dt"), std::string::npos) << r.log;
}

TEST_F(DtausArchive, Asn1BlkMemberTakesItsPadCharacterFromItsInformation)
{
    // File information of length 3 for format 216: byte 1 is the pad
    // character of the blocks, not a delimiter.
    const std::vector<Bytes> records = {bytes("ABC"), bytes("DEFGH")};
    pack_member(archivePath, records, {216, 0x2A, 0x00}, 2);
    const std::string outDir = dir.file("members");
    std::filesystem::create_directory(outDir);
    EngineRun r = run_engine("deco,zoltf=" + archivePath + ",zolto=[*],opath=" + outDir + ",oblksize=6,show=error");
    EXPECT_EQ(r.rc, 0) << r.log;
    EXPECT_EQ(testutil::read_file(outDir + "/DTAUS0.TXT"), bytes("ABC***DEFGH*"));
    // A pad character of the request wins.
    r = run_engine("deco,zoltf=" + archivePath + ",zolto=[*],opath=" + outDir + ",oblksize=6,padchar=2e,show=error");
    EXPECT_EQ(r.rc, 0) << r.log;
    EXPECT_EQ(testutil::read_file(outDir + "/DTAUS0.TXT"), bytes("ABC...DEFGH."));
    // It is that member's own: a next member whose information names none
    // has the pad character of the request's defaults.
    auto member = [&records](const char* name, std::vector<std::uint8_t> attributes) {
        archive::PackMember m;
        m.name = name;
        m.records = records;
        m.recordFormat = 2;
        m.attributes = std::move(attributes);
        return m;
    };
    const archive::PackMember withPad = member("ONE", {216, 0x2A, 0x00});
    const archive::PackMember without = member("TWO", {216});
    std::vector<std::uint8_t> image;
    for (const auto& members : {std::vector{withPad, without}, std::vector{without, withPad}}) {
        ASSERT_EQ(archive::pack_archive(archive::PackOptions{}, members, image), 0);
        testutil::write_file(archivePath, image);
        r = run_engine("deco,zoltf=" + archivePath + ",zolto=[*],opath=" + outDir + ",oblksize=6,show=error");
        EXPECT_EQ(r.rc, 0) << r.log;
        EXPECT_EQ(testutil::read_file(outDir + "/ONE"), bytes("ABC***DEFGH*"));
        const Bytes two = testutil::read_file(outDir + "/TWO");
        ASSERT_EQ(two.size(), 12u);
        EXPECT_NE(two[3], 0x2A);
        EXPECT_EQ(two, (Bytes{'A', 'B', 'C', two[3], two[3], two[3], 'D', 'E', 'F', 'G', 'H', two[3]}));
    }
}

}  // namespace
