// Exit statuses, the same for every subcommand: usage errors, damaged
// archives, passwords, outputs, other engine errors; and the closing line
// with the engine's code.
#include <filesystem>

#include "archive/write/archive_sealer.h"
#include "archive/write/writer.h"
#include "cli_fixture.h"

namespace cli {
namespace {

class ExitStatus : public CliTest {};

struct Case {
    std::vector<std::string> args;  // $A plain, $C cx8, $E aes, $D damaged, $N not an archive, $W wrong trailer,
                                    // $V damaged VR8, $L a negative record length
    int status;
    std::string code;  // the engine's code on the last stderr line; empty: no such line
};

// Every $X in the arguments replaced by its archive.
std::vector<std::string> resolve(const std::vector<std::string>& args, const std::map<std::string, std::string>& names)
{
    std::vector<std::string> out = args;
    for (std::string& a : out)
        for (const auto& [name, archive] : names)
            for (std::size_t at = a.find(name); at != std::string::npos; at = a.find(name, at + archive.size()))
                a.replace(at, name.size(), archive);
    return out;
}

// A secure archive whose member trailer names member 7, not 1: the trailer
// check fails with 351.
void write_wrong_trailer(const std::string& path)
{
    archive::ArchiveSealer sealer({});
    archive::WriterOptions options;
    options.sealer = &sealer;
    archive::ArchiveWriter w(options);
    const std::vector<std::uint8_t> name = {'M'};
    archive::MemberFields member;
    member.name = name;
    member.security = true;
    archive::TrailerFields trailer;
    trailer.memberNumber = 7;
    ASSERT_EQ(w.add_member_header(member), 0);
    ASSERT_EQ(w.add_member_trailer(trailer), 0);
    ASSERT_EQ(w.add_file_trailer(), 0);
    ASSERT_EQ(w.finish(), 0);
    ASSERT_EQ(w.write_file(path), 0);
}

// A CX8 block whose third record header gives a length below the header's
// own size: the records before it come out, then the negative length (25).
void write_negative_length(const std::string& path)
{
    archive::ArchiveWriter w({});
    const std::vector<std::uint8_t> name = {'S'};
    archive::MemberFields member;
    member.name = name;
    ASSERT_EQ(w.add_member_header(member), 0);
    const std::vector<std::uint8_t> block = {0x00, 0x0D, 0x0B, 0, 0, 0, 7, 6, 3, 1, 2, 3,
                                             0,    0,    0,    0, 0x06, 0x04, 'a', 'd', 'b', 'e', 'c'};
    archive::BlockFields segment;
    segment.method = archive::kMethodCX8;
    segment.recordCount = 3;
    ASSERT_EQ(w.add_block(segment, block), 0);
    ASSERT_EQ(w.finish(), 0);
    ASSERT_EQ(w.write_file(path), 0);
}

TEST_F(ExitStatus, ByKindOfFailure)
{
    testutil::write_text(path("wrong.pw"), "not the password\n");
    testutil::write_text(path("notanarchive"), "plain text, not an archive\n");
    std::filesystem::create_directory(path("adir"));
    write_wrong_trailer(path("trailer.zlt"));
    write_negative_length(path("negative.zlt"));
    // A VR8 archive whose last block ends in a changed byte: the decoder's
    // own damage code.
    archive::PackOptions vr8;
    vr8.method = archive::kMethodVR8;
    pack(path("vr8.zlt"), vr8, test_members(members, false));
    std::vector<std::uint8_t> bytes = testutil::read_file(path("vr8.zlt"));
    bytes.back() ^= 0x5A;
    testutil::write_file(path("vr8.zlt"), bytes);
    std::map<std::string, std::string> names = {{"$A", plain},
                                                {"$C", cx8},
                                                {"$E", aes},
                                                {"$D", damaged},
                                                {"$N", path("notanarchive")},
                                                {"$V", path("vr8.zlt")},
                                                {"$W", path("trailer.zlt")},
                                                {"$L", path("negative.zlt")}};
    const Case cases[] = {
        // usage errors
        {{}, 2, ""},
        {{"--nosuchoption"}, 2, ""},
        {{"x"}, 2, ""},
        {{"x", "$A", "--nosuchoption"}, 2, ""},
        {{"x", "$A", "-o", "one", "*.TXT"}, 2, ""},
        {{"x", "$A", "-f", "nosuchform"}, 2, ""},
        {{"x", "$A", "-f", "fix:0"}, 2, ""},
        {{"x", "$A", "--translate", "sideways"}, 2, ""},
        {{"x", "$A", "A*B"}, 2, ""},
        {{"x", "$A", "A=B"}, 2, ""},
        {{"x", "$A", "*A*B"}, 2, ""},
        {{"x", "$A", "-q", "-v"}, 2, ""},
        {{"x", "$A", "-o", "a,b"}, 2, ""},
        {{"x", "$E", "-p", "--password-file", "wrong.pw"}, 2, ""},
        {{"t", "$E", "-p", "--key-exit", "lib.so"}, 2, ""},
        {{"l"}, 2, ""},
        {{"help", "nosuchtopic"}, 2, ""},
        {{"$A"}, 2, ""},  // an archive where a request belongs: a hint, not a syntax error
        // damaged or unreadable archives
        {{"t", "$D"}, 3, "63"},
        {{"x", "$D", "-d", "out", "-q"}, 3, "63"},
        {{"l", "$N"}, 3, "11"},
        {{"t", "$N"}, 3, "11"},
        {{"t", "$W"}, 3, "351"},
        {{"x", "$W", "-d", "out", "-q"}, 3, "351"},
        {{"t", "$V"}, 3, "145"},
        {{"x", "$L", "-d", "out", "-q"}, 3, "25"},
        {{"x", "$V", "-d", "out", "-q"}, 3, "145"},
        // wrong or missing password or key
        {{"t", "$E"}, 4, "29"},
        {{"t", "$E", "--password-file", "wrong.pw"}, 4, "29"},
        {{"x", "$E", "-d", "out", "-q"}, 4, "29"},
        {{"x", "$E", "-d", "out", "-q", "--password-file", "wrong.pw"}, 4, "29"},
        {{"x", "$E", "-d", "out", "-q", "--key-exit", "/nonexistent/zoltkme.so"}, 4, "43"},
        {{"t", "$E", "--key-exit", "/nonexistent/nosuch.so"}, 4, "40"},
        {{"deco,zoltf=$E,zolto=x,pas=x,kmparm=y,show=none"}, 4, "348"},
        {{"deco,zoltf=$E,zolto=x,kmexit=nosuch,show=none"}, 4, "41"},
        {{"x", "$E", "-p"}, 4, ""},  // no terminal to ask on
        {{"x", "$E", "--password-file", "missing.pw"}, 4, ""},
        // an output that cannot be written
        {{"x", "$A", "-o", "adir", "-q"}, 5, "flagged"},
        // other engine errors
        {{"x", "missing.zlt", "-q"}, 1, "31"},
        {{"l", "missing.zlt"}, 1, "31"},
        {{"t", "missing.zlt"}, 1, "31"},
        {{"run", "deco,zoltf=,nosuchkeyword"}, 1, "81"},
        {{"deco,zoltf=,nosuchkeyword"}, 1, "81"},
        // success
        {{"t", "$A"}, 0, ""},
        {{"l", "$A", "$C"}, 0, ""},
        {{"x", "$A", "-d", "ok", "-q"}, 0, ""},
        {{"run", "deco,zoltf=$A,zolto=[*],opath=ok2,show=none"}, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = resolve(c.args, names);
        Result r = zolt(args, work.path());
        std::string shown;
        for (const std::string& a : c.args)
            shown += a + " ";
        EXPECT_EQ(r.status, c.status) << shown << "\n" << r.err;
        std::string last = last_line(r.err);
        if (c.code.empty()) {
            EXPECT_EQ(last.rfind("zolt: return code", 0), std::string::npos) << shown << "\n" << r.err;
        } else if (c.code == "flagged") {
            EXPECT_EQ(last.rfind("zolt: return code -", 0), 0u) << shown << "\n" << r.err;
        } else {
            EXPECT_EQ(last, "zolt: return code " + c.code) << shown << "\n" << r.err;
        }
    }
}

TEST_F(ExitStatus, OutputErrorCarriesTheOutputFlag)
{
    std::filesystem::create_directory(path("adir"));
    Result r = zolt({"x", plain, "-o", "adir", "-q"}, work.path());
    EXPECT_EQ(r.status, 5);
    std::string last = last_line(r.err);
    ASSERT_EQ(last.rfind("zolt: return code ", 0), 0u) << r.err;
    auto code = static_cast<std::uint32_t>(std::stoll(last.substr(18)));
    EXPECT_EQ(code & 0xF0000000u, 0xA0000000u) << last;
}

TEST_F(ExitStatus, HelpNamesEveryStatus)
{
    for (const char* command : {"--help", "x --help", "l --help", "t --help"}) {
        Result r = shell(std::string("\"$ZOLT\" ") + command, work.path());
        EXPECT_EQ(r.status, 0) << command;
        for (const char* line : {"0  success", "1  other engine error", "2  usage error",
                                 "3  damaged or unreadable archive", "4  wrong or missing password or key",
                                 "5  an output could not be written"})
            EXPECT_NE(r.out.find(line), std::string::npos) << command << ": " << line;
    }
}

}  // namespace
}  // namespace cli
