// zolt l (text and JSON) and zolt t (per-member results and the integrity
// checks actually made).
#include <algorithm>
#include <set>

#include "cli_fixture.h"

namespace cli {
namespace {

// Runs zolt l and zolt t on the fixture's archives and on a few built here, and checks what they
// print and how they exit. The listings are compared with counts taken from the sample records,
// the JSON form after parsing it back into one object per member. The tests of t look for whole
// result lines, since the wording tells which checks were really made. One archive is altered byte
// by byte after packing to reach a case that the packer does not produce by itself.
class ListAndTest : public CliTest {};

// Adds up the record lengths alone, without line ends: records of 3 and 5 bytes give 8. This is
// the figure that the listings show as bytes.
std::uint64_t byte_count(const std::vector<sample::Record>& records)
{
    std::uint64_t n = 0;
    for (const sample::Record& r : records)
        n += r.size();
    return n;
}

TEST_F(ListAndTest, JsonListingParsesBackWithTheArchivesCounts)
{
    Result r = zolt({"l", "--json", plain, cx8}, work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<JsonObject> rows;
    ASSERT_TRUE(parse_json_list(r.out, rows)) << r.out;
    // Three members from each archive, in the order of the arguments: rows 0 to 2 belong to the
    // first and rows 3 to 5 to the second.
    ASSERT_EQ(rows.size(), 6u);
    const std::set<std::string> keys = {"name", "method", "encryption", "charset", "origin", "record_format",
                                        "record_size", "records", "bytes", "packed_bytes"};
    for (const JsonObject& o : rows) {
        std::set<std::string> have;
        for (const auto& [k, v] : o)
            have.insert(k);
        // Compares whole sets, so an extra key fails as well as a missing one. A new field in the
        // listing has to be added to keys.
        EXPECT_EQ(have, keys);
    }
    // The archive with trailers holds the counts; the one without does not.
    const std::vector<sample::Record>* data[] = {&members.alpha, &members.beta, &members.gamma};
    const char* names[] = {"DIR/ALPHA.TXT", "DIR/BETA.DAT", "GAMMA.TXT"};
    // Both archives hold the same members in the same order, so row i and row i + 3 describe the
    // same one: rows 1 and 4 are both DIR/BETA.DAT.
    for (int i = 0; i < 3; ++i) {
        const JsonObject& secure = rows[static_cast<std::size_t>(i)];
        const JsonObject& bare = rows[static_cast<std::size_t>(i + 3)];
        EXPECT_EQ(std::get<std::string>(secure.at("name")), names[i]);
        EXPECT_EQ(std::get<std::string>(secure.at("method")), "ADC");
        EXPECT_EQ(std::get<std::string>(bare.at("method")), "CX8");
        EXPECT_EQ(std::get<std::string>(secure.at("encryption")), "none");
        EXPECT_EQ(std::get<std::string>(secure.at("charset")), "ascii");
        EXPECT_EQ(std::get<long long>(secure.at("records")), static_cast<long long>(data[i]->size()));
        EXPECT_EQ(std::get<long long>(secure.at("bytes")), static_cast<long long>(byte_count(*data[i])));
        // Only the type is checked here: the packed size must be a number, whichever it is.
        EXPECT_TRUE(std::holds_alternative<long long>(secure.at("packed_bytes")));
        // An unknown count is an empty value, not 0, so that it cannot be taken for an empty
        // member. The key itself is still there, as the set above demands.
        EXPECT_TRUE(std::holds_alternative<std::monostate>(bare.at("records")));
        EXPECT_TRUE(std::holds_alternative<std::monostate>(bare.at("bytes")));
        EXPECT_TRUE(std::holds_alternative<std::monostate>(bare.at("packed_bytes")));
    }
    // Row 1 is DIR/BETA.DAT, the member with fixed records of 80 bytes; row 0 is a text member.
    EXPECT_EQ(std::get<std::string>(rows[1].at("record_format")), "fix");
    EXPECT_EQ(std::get<long long>(rows[1].at("record_size")), 80);
    EXPECT_EQ(std::get<std::string>(rows[0].at("record_format")), "text");
}

TEST_F(ListAndTest, EncryptedArchiveListsWithoutPassword)
{
    // No password option is given. Listing must still succeed and show the record count, whereas
    // zolt t on the same archive ends with status 4 without a password.
    Result r = zolt({"l", "--json", aes}, work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<JsonObject> rows;
    ASSERT_TRUE(parse_json_list(r.out, rows)) << r.out;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::get<std::string>(rows[2].at("encryption")), "aes");
    EXPECT_EQ(std::get<long long>(rows[2].at("records")), static_cast<long long>(members.gamma.size()));
}

TEST_F(ListAndTest, CountsOfOneAreSingular)
{
    // The line feed ends the record and is not counted, so this file is one record of one byte.
    testutil::write_text(work.path() / "one.txt", "x\n");
    ASSERT_EQ(zolt({"c", "one.zlt", "one.txt", "-q"}, work.path()).status, 0);  // ADC: trailers count
    Result r = zolt({"l", "one.zlt"}, work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The comma and blank after "1 byte" are part of the search: "1 bytes" would not match. The
    // semicolon after "1 record" does the same for zolt t below.
    EXPECT_NE(r.out.find("1 member, 1 record, 1 byte, "), std::string::npos) << r.out;
    r = zolt({"t", "one.zlt"}, work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("OK      one.txt (1 record; "), std::string::npos) << r.out;
}

TEST_F(ListAndTest, TextListingHasALinePerMemberAndTotals)
{
    Result r = zolt({"l", plain, cx8}, work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The totals are per archive, so these sums cover the three members once although two archives
    // are listed.
    std::size_t records = members.alpha.size() + members.beta.size() + members.gamma.size();
    std::uint64_t bytes = byte_count(members.alpha) + byte_count(members.beta) + byte_count(members.gamma);
    EXPECT_NE(r.out.find("3 members, " + std::to_string(records) + " records, " + std::to_string(bytes) + " bytes"),
              std::string::npos)
        << r.out;
    // The second archive holds no counts, and its totals line shows a dash for each figure instead
    // of a sum of zero.
    EXPECT_NE(r.out.find("3 members, - records, - bytes"), std::string::npos) << r.out;
    for (const char* name : {"DIR/ALPHA.TXT", "DIR/BETA.DAT", "GAMMA.TXT"}) {
        std::size_t first = r.out.find(name);
        EXPECT_NE(first, std::string::npos);
        // The search goes on one character behind the first hit, so it can only succeed on another
        // occurrence of the name.
        EXPECT_NE(r.out.find(name, first + 1), std::string::npos);  // once per archive
    }
}

TEST_F(ListAndTest, TestReportsWhatWasVerified)
{
    struct Case {
        std::string archive;
        std::string checks;
    };
    // The list of checks depends on how the archive was made. An archive without check data still
    // tests OK with status 0, but the line has to say that nothing was verified.
    const Case cases[] = {
        {plain, "verified: ADC CRCs, trailer"},
        {cx8, "not verified: the archive carries no check data for it"},
        {checked, "verified: record check words"},
        {cx7, "verified: check characters"},
    };
    for (const Case& c : cases) {
        Result r = zolt({"t", c.archive}, work.path());
        ASSERT_EQ(r.status, 0) << r.err;
        // The closing bracket directly after the list makes the match exact: one more check named
        // there, or one fewer, fails the test.
        EXPECT_NE(r.out.find("OK      DIR/ALPHA.TXT (40 records; " + c.checks + ")"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("OK      GAMMA.TXT (300 records; " + c.checks + ")"), std::string::npos) << r.out;
    }
    testutil::write_text(path("pw"), kPassword);
    Result r = zolt({"t", aes, "--password-file", "pw"}, work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // With encryption the AES tags join the checks of the plain archive. The password file has no
    // line end here, which must work too.
    EXPECT_NE(r.out.find("OK      DIR/BETA.DAT (25 records; verified: ADC CRCs, AES tags, trailer)"),
              std::string::npos)
        << r.out;
}

TEST_F(ListAndTest, TestOfDamagedArchiveNamesTheFailedMember)
{
    Result r = zolt({"t", damaged}, work.path());
    EXPECT_EQ(r.status, 3);
    // A damaged archive is reported twice: by the exit status, and on standard output by a line
    // with the engine's code for it.
    EXPECT_NE(r.out.find("FAILED  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(code 63)"), std::string::npos) << r.out;
    Result quiet = zolt({"t", "-q", damaged}, work.path());
    // Only the OK lines may disappear with -q. The next check makes sure that the failure is still
    // printed.
    EXPECT_EQ(quiet.out.find("OK "), std::string::npos);  // -q: failures only
    EXPECT_NE(quiet.out.find("FAILED  "), std::string::npos);
}

// An ADC archive of one member whose first data segment lost bit 7 of its
// type byte: the segment becomes an unknown element, and its block is read
// as padding. The ADC checks never see the block.
TEST_F(ListAndTest, TestWarnsOfUnknownElementsInAMember)
{
    archive::PackMember m;
    m.name = "BRIEF";
    m.recordFormat = 3;
    m.records = members.alpha;
    pack(path("u.zlt"), {}, {m});
    std::vector<std::uint8_t> bytes = testutil::read_file(path("u.zlt"));
    // Finds the first place where the name stands in the archive, which has to be the member
    // header: the bytes right behind it are then the start of the first data segment.
    auto name = std::search(bytes.begin(), bytes.end(), m.name.begin(), m.name.end());
    ASSERT_NE(name, bytes.end());
    auto segment = name + static_cast<std::ptrdiff_t>(m.name.size());  // lead byte, length, type
    // These two checks stop the test if the layout is not as assumed; without them the change
    // below could hit some other byte and the test would no longer show what it claims.
    ASSERT_EQ(segment[0], 0x00);
    ASSERT_EQ(segment[2] & 0x80, 0x80) << "not a data segment";
    // Clears bit 7 and keeps the other bits: a type of 0x82, for example, becomes 0x02.
    segment[2] &= 0x7F;
    testutil::write_file(path("u.zlt"), bytes);
    const std::string warning = "WARNING BRIEF: 1 unknown element(s) passed over, the first of type 0x";
    // Run with and without -q: a warning has to appear in both, unlike the OK lines. The empty
    // string stands for no option and is not passed on as an argument.
    for (const char* quiet : {"", "-q"}) {
        std::vector<std::string> args = {"t", path("u.zlt")};
        if (*quiet)
            args.push_back(quiet);
        Result r = zolt(args, work.path());
        // Passing over an unknown element is not a failure, so the status stays 0 and the warning
        // is the only sign of it.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(warning), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("in archive record 1, offset "), std::string::npos) << r.out;
    }
    // An unchanged archive must give no warning; otherwise the check above could pass on a message
    // that is always printed.
    Result clean = zolt({"t", plain}, work.path());
    EXPECT_EQ(clean.out.find("WARNING"), std::string::npos) << clean.out;
}

TEST_F(ListAndTest, ListAndTestShowTheWholeLongestMemberName)
{
    archive::PackMember m;
    m.name = std::string(255, 'n');  // the most a member header holds
    m.recordFormat = 3;
    m.records = members.alpha;
    pack(path("long.zlt"), {}, {m});
    Result list = zolt({"l", "--json", path("long.zlt")}, work.path());
    ASSERT_EQ(list.status, 0) << list.err;
    std::vector<JsonObject> rows;
    ASSERT_TRUE(parse_json_list(list.out, rows)) << list.out;
    ASSERT_EQ(rows.size(), 1u);
    // Compares the complete name, so a listing that cuts it short fails.
    EXPECT_EQ(std::get<std::string>(rows[0].at("name")), m.name);
    Result test = zolt({"t", path("long.zlt")}, work.path());
    EXPECT_EQ(test.status, 0) << test.err;
    // The name stands between "OK" and the record count in the search text, so it must be printed
    // whole and followed directly by the count.
    EXPECT_NE(test.out.find("OK      " + m.name + " (40 records;"), std::string::npos) << test.out;
}

TEST_F(ListAndTest, TestWithWrongPasswordFails)
{
    testutil::write_text(path("pw"), "wrong");
    Result r = zolt({"t", aes, "--password-file", "pw"}, work.path());
    // A wrong password gives status 4 and not the 3 of a damaged archive, though the failure shows
    // up in the same way, at the first member.
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.out.find("FAILED  DIR/ALPHA.TXT: "), std::string::npos) << r.out;
}

TEST_F(ListAndTest, TestTakesTheKeyFromTheExit)
{
    testutil::write_text(path("right.key"), std::string(kPassword) + "\n");
    testutil::write_text(path("wrong.key"), "wrong\n");
    const std::string exitLibrary = std::string(ZOLT_TEST_BIN_DIR) + "/zoltkme.so";
    // With a wrong key the archive opens and the first member fails. With no key file there is no
    // key at all, so the line names the archive and no member. The right key file ends in a line
    // feed, which must not count as part of the key.
    const struct {
        std::string parm;
        int status;
        std::string line;  // on standard output
    } cases[] = {
        {"keyfile=" + path("right.key"), 0, "OK      GAMMA.TXT (300 records; verified: ADC CRCs, AES tags, trailer)"},
        {"keyfile=" + path("wrong.key"), 4, "FAILED  DIR/ALPHA.TXT: "},
        {"keyfile=" + path("missing.key"), 4, "FAILED  " + aes + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parm);
        Result r = zolt({"t", aes, "--key-exit", exitLibrary, "--key-parm", c.parm}, work.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    }
    // The exit's own message reaches the log; a plain archive gets no key.
    Result missing = zolt({"t", aes, "--key-parm", "keyfile=" + path("missing.key")}, work.path());
    // No --key-exit is given here: the parameter alone is enough for the exit to be called, as its
    // message shows.
    EXPECT_NE(missing.err.find("zoltkme: no key file"), std::string::npos) << missing.err;
    EXPECT_EQ(last_line(missing.err), "zolt: return code 43");
    // The same parameter with an archive that is not encrypted must do no harm: the test succeeds
    // as it does without a key.
    Result plainOne = zolt({"t", plain, "--key-parm", "keyfile=" + path("right.key")}, work.path());
    EXPECT_EQ(plainOne.status, 0) << plainOne.err;
}

}  // namespace
}  // namespace cli
