// zolt c: files packed and unpacked again with zolt x for every method and
// cipher, the standard input and output, adding, patterns, packing on
// threads, and the usage errors and exit statuses.
#include <filesystem>

#include "cli_fixture.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Gives each test its own directory with the input files. zolt runs in that directory, so the
// relative names in its arguments and those passed to path() mean the same files.
class Compress : public CliTest {
protected:
    void SetUp() override
    {
        testutil::write_text(path("one.txt"), as_text(members.alpha, "\n"));
        testutil::write_text(path("two.txt"), as_text(members.gamma, "\n"));
        testutil::write_text(path("pw"), "c-secret\n");
        std::vector<std::uint8_t> binary(5000);
        // The i / 13 term keeps the data from repeating every 256 bytes: byte 0 is 0, but byte 256
        // is 1792 + 19, cut to 19.
        for (std::size_t i = 0; i < binary.size(); ++i)
            binary[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
        testutil::write_file(path("bin.dat"), binary);
    }
    // Unpacks the archive into a fresh directory: zolt x's status.
    int unpack(const std::string& archive, const std::string& directory, std::vector<std::string> more = {})
    {
        std::vector<std::string> args = {"x", archive, "-d", directory, "-q"};
        args.insert(args.end(), more.begin(), more.end());
        Result r = zolt(args, work.path());
        // A quiet run must leave standard error empty; the status is returned unchecked, for the
        // caller to compare.
        EXPECT_EQ(r.err, "") << r.err;
        return r.status;
    }
    bool same(const std::string& a, const std::string& b) const
    {
        return testutil::read_file(path(a)) == testutil::read_file(path(b));
    }
};

TEST_F(Compress, EveryMethodAndCipherUnpacksWithZoltX)
{
    // The options are appended to the same command for each case; crypt also decides below whether
    // a password is needed for unpacking.
    struct Case {
        std::vector<std::string> options;
        const char* crypt;  // as zolt l names it
    };
    const Case cases[] = {
        {{}, "none"},
        {{"-m", "ndc", "--ebcdic"}, "none"},
        {{"-m", "cx8"}, "none"},
        {{"-m", "cx7", "--ebcdic"}, "none"},
        {{"-m", "vr8"}, "none"},
        {{"-m", "dc8"}, "none"},
        {{"--password-file", "pw"}, "aes"},
        {{"-m", "ndc", "--encrypt", "zolt", "--password-file", "pw"}, "zolt"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The number goes up only in the second name, so the two belong together: a0.zlt with
        // out0, a1.zlt with out1. A directory for each case keeps files of an earlier case from
        // satisfying the comparison.
        const std::string archive = "a" + std::to_string(n) + ".zlt", out = "out" + std::to_string(n++);
        SCOPED_TRACE(archive);
        std::vector<std::string> args = {"c", archive, "one.txt", "two.txt", "-q"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result r = zolt(args, work.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const bool encrypted = std::string(c.crypt) != "none";
        EXPECT_EQ(unpack(archive, out, encrypted ? std::vector<std::string>{"--password-file", "pw"} : std::vector<std::string>{}), 0);
        EXPECT_TRUE(same("one.txt", out + "/one.txt"));
        EXPECT_TRUE(same("two.txt", out + "/two.txt"));
        std::vector<JsonObject> rows;
        // The listing is asked for without a password, even for the encrypted archives.
        ASSERT_TRUE(parse_json_list(zolt({"l", "--json", archive}, work.path()).out, rows));
        ASSERT_EQ(rows.size(), 2u);
        // A missing key would be created here as null, and std::get would then throw, so the test
        // fails in that case too.
        EXPECT_EQ(std::get<std::string>(rows[0]["encryption"]), c.crypt);
        if (encrypted) {
            // Without the password the same archive must be refused, with exit status 4.
            Result locked = zolt({"x", archive, "-d", "locked", "-q"}, work.path());
            EXPECT_EQ(locked.status, 4) << locked.err;
        }
    }
}

TEST_F(Compress, InputFormsAndStreams)
{
    // A binary file as undefined pieces, and as fixed records of 100 bytes.
    for (const char* form : {"undefined", "undefined:333", "fix:100"}) {
        SCOPED_TRACE(form);
        // Each form unpacks to the same name, so the copy from the round before must go or it
        // could hide a failure.
        fs::remove_all(path("out"));
        // The 5000 bytes make 50 whole records with fix:100, while undefined:333 leaves a last
        // piece of 5 bytes after 15 full ones. Either way the file must come back byte for byte.
        Result r = zolt({"c", "bin.zlt", "bin.dat", "-F", form, "-m", "dc8", "-q"}, work.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(unpack("bin.zlt", "out"), 0);
        EXPECT_TRUE(same("bin.dat", "out/bin.dat"));
    }
    // The standard input as the member STDIN$, the archive on the standard output.
    Result r = shell("\"$ZOLT\" c - one.txt -q > piped.zlt && \"$ZOLT\" c stdin.zlt - -q < two.txt", work.path());
    // The && passes on a failure of the first command, so this one status covers both.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(unpack("piped.zlt", "piped"), 0);
    EXPECT_TRUE(same("one.txt", "piped/one.txt"));
    EXPECT_EQ(unpack("stdin.zlt", "stdin"), 0);
    EXPECT_TRUE(same("two.txt", "stdin/STDIN$"));
}

TEST_F(Compress, ThreadsWriteTheSameArchive)
{
    // The blocks of DC8 and VR8 spread over the threads: -j 1, 2, 8 and 0
    // write the same file (methods without trailers, whose time stamps
    // are the time of the run); the own cipher's archive unpacks.
    std::string lines;
    for (int i = 0; i < 3000; ++i)
        lines += "record " + std::to_string(i * 37 % 1009) + " of many\n";
    testutil::write_text(path("many.txt"), lines);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-m", "vr8"}, std::vector<std::string>{"-m", "dc8"}}) {
        SCOPED_TRACE(options[1]);
        // 1 has to come first: it writes j1.zlt, against which the later rounds are compared.
        for (const char* threads : {"1", "2", "8", "0"}) {
            std::vector<std::string> args = {"c", std::string("j") + threads + ".zlt", "many.txt", "one.txt", "-q", "-j", threads};
            args.insert(args.end(), options.begin(), options.end());
            Result r = zolt(args, work.path());
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(same("j1.zlt", std::string("j") + threads + ".zlt")) << threads;
        }
        // Equal archives could all be wrong in the same way, so one of them is unpacked and
        // compared with the input too.
        EXPECT_EQ(unpack("j8.zlt", "out" + options[1]), 0);
        EXPECT_TRUE(same("many.txt", "out" + options[1] + "/many.txt"));
    }
    Result r = zolt({"c", "own.zlt", "many.txt", "-q", "-j", "8", "--encrypt", "zolt", "--password-file", "pw"}, work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // This archive is only packed and unpacked, with 8 threads in both directions, and not
    // compared with one from a single thread.
    EXPECT_EQ(unpack("own.zlt", "own", {"--password-file", "pw", "-j", "8"}), 0);
    EXPECT_TRUE(same("many.txt", "own/many.txt"));
}

TEST_F(Compress, AddPatternsAndNames)
{
    fs::create_directory(path("d"));
    testutil::write_text(path("d/x.txt"), "x\n");
    testutil::write_text(path("d/y.txt"), "y\n");
    // Uses CX8 because its archive has no trailers, so more members can be added behind it.
    ASSERT_EQ(zolt({"c", "add.zlt", "one.txt", "-m", "cx8", "-q"}, work.path()).status, 0);
    // A quoted pattern is expanded by zolt; --nopath drops the directories.
    Result r = zolt({"c", "add.zlt", "d/*.txt", "-m", "cx8", "-a", "--nopath", "-q"}, work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Adds the same file again with another method and without --nopath: the archive then mixes
    // methods, and y.txt and d/y.txt count as different names.
    r = zolt({"c", "add.zlt", "d/y.txt", "-m", "vr8", "-a", "-q"}, work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<JsonObject> rows;
    ASSERT_TRUE(parse_json_list(zolt({"l", "--json", "add.zlt"}, work.path()).out, rows));
    std::vector<std::string> names;
    for (auto& row : rows)
        names.push_back(std::get<std::string>(row["name"]));
    // The list compares the order as well: members stay in the order they were added, and the
    // pattern gives x.txt before y.txt.
    EXPECT_EQ(names, (std::vector<std::string>{"one.txt", "x.txt", "y.txt", "d/y.txt"}));
    // Without -a the archive is written anew; an ADC archive has trailers,
    // which nothing can be added behind.
    ASSERT_EQ(zolt({"c", "add.zlt", "one.txt", "-q"}, work.path()).status, 0);
    // Read before the refused command, to show below that a failed addition leaves the archive
    // unchanged byte for byte.
    const std::vector<std::uint8_t> before = testutil::read_file(path("add.zlt"));
    r = zolt({"c", "add.zlt", "two.txt", "-a", "-q"}, work.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(last_line(r.err), "zolt: return code 115");
    EXPECT_EQ(testutil::read_file(path("add.zlt")), before);
}

TEST_F(Compress, ReportEchoesTheRequestWithoutThePassword)
{
    // The comment holds blanks, a comma and parentheses, so it also tests that such characters
    // survive the way through the request into the archive.
    Result r = zolt({"c", "v.zlt", "one.txt", "-v", "--password-file", "pw", "--comment", "Q4 (final), EUR"}, work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Neither -m nor --encrypt was given, so this also fixes the defaults: mode adc, and aes once
    // there is a password. The password appears only as pax=*.
    EXPECT_NE(r.err.find("Parameter:compress zoltf=v.zlt zoltin=one.txt mode=adc zoltcode=ascii inrecformat=text "
                         "inrecdelim=0a cryptmode=aes pax=*"),
              std::string::npos)
        << r.err;
    // c-secret is the content of the file pw written in SetUp; it must not occur anywhere in the
    // report.
    EXPECT_EQ(r.err.find("c-secret"), std::string::npos);
    EXPECT_NE(r.err.find("Compression ratio:"), std::string::npos);
    Result x = zolt({"x", "v.zlt", "-d", "v", "-v", "--password-file", "pw"}, work.path());
    ASSERT_EQ(x.status, 0) << x.err;
    EXPECT_NE(x.err.find("Q4 (final), EUR"), std::string::npos) << x.err;  // the comment, shown with the member
}

TEST_F(Compress, UsageErrorsAndFailures)
{
    // In these cases status 2 is a usage error, 1 a failure reported with a zolt return code, and
    // 4 a password file that cannot be read.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;  // in standard error
    };
    const std::string longName(300, 'n');
    std::vector<std::string> many = {"c", "many.zlt"};
    // Each name is short enough by itself, at 36 or 37 characters, but the 60 together come to
    // 2210 and so pass the limit of 1024 bytes for the request.
    for (int i = 0; i < 60; ++i)
        many.push_back("some/longer/directory/name/file" + std::to_string(i) + ".txt");
    const Case cases[] = {
        {{"c", "e.zlt", "one.txt", "-m", "cx8", "--password-file", "pw"}, 2, "encryption needs -m adc or -m ndc"},
        {{"c", "e.zlt", "one.txt", "--ebcdic", "--ascii"}, 2, "give either --ebcdic or --ascii"},
        {{"c", "e.zlt", "one.txt", "-F", "fix"}, 2, "-F fix needs its size: -F fix:N"},
        {{"c", "e.zlt", "one.txt", "-F", "fix:0"}, 2, "-F fix:N needs a size N from 1 to 32767"},
        {{"c", "e.zlt", "one.txt", "-F", "lines"}, 2, "unknown input form 'lines'"},
        {{"c", "e.zlt", "one.txt", "-"}, 2, "- (the standard input) must be the only FILE"},
        {{"c", "e.zlt", "one.txt", "-q", "-v"}, 2, "give either -q or -v"},
        {{"c", "e.zlt", "one.txt", "-p", "--password-file", "pw"}, 2, "give either -p or --password-file"},
        {{"c", "e.zlt", "one.txt", "--encrypt", "aes"}, 2, "encrypting needs a password"},
        {{"c", "e.zlt", "one.txt", "--comment", "(open"}, 2, "unbalanced parentheses"},
        {{"c", "e.zlt", "one.txt", "-m", "lz4"}, 2, "-m"},
        {{"c", "e.zlt", "one.txt", "-j", "65"}, 2, "-j"},
        {{"c", "e.zlt"}, 2, "ARCHIVE FILE"},
        {{"c", "e.zlt", longName}, 2, "longer than 255 characters"},
        {many, 2, "more than the 1024 bytes"},
        {{"c", "e.zlt", "missing.txt", "-q"}, 1, "zolt: return code -285212670"},
        {{"c", "e.zlt", "one.txt", "--password-file", "nofile"}, 4, "nofile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        Result r = zolt(c.args, work.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        // Looks for a part of the message only; for the bad -m and -j values it is enough that the
        // option is named.
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // No case may leave e.zlt behind, not even the ones that fail after the arguments were
        // accepted, such as the missing input file. The cases share the directory, so a leftover
        // would also fail the cases after it.
        EXPECT_FALSE(fs::exists(path("e.zlt")));
    }
}

}  // namespace
}  // namespace cli
