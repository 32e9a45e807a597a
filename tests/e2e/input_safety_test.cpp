// The input side of a run: files that are no archives end with 10 after a
// bounded prefix however long they are, pipes and the standard input carry
// real archives, damage reaches the user with the message that names it,
// and a run that holds a password keeps the process out of core dumps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

#include "e2e_util.h"
#include "support/progress.h"

namespace {

using namespace archive;
using Bytes = std::vector<std::uint8_t>;

std::string text_of(const std::string& path)
{
    Bytes bytes = testutil::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<PackMember> one_member(const std::string& name = "KUNDEN")
{
    std::vector<PackMember> members(1);
    members[0].name = name;
    members[0].records = sample::text_lines(60, false);
    return members;
}

Bytes packed(int method, const std::vector<PackMember>& members, int encryption = kEncryptNone,
             const std::string& password = "")
{
    PackOptions o;
    o.method = method;
    o.charset = kCharsetAscii;
    o.encryption = encryption;
    o.password = password;
    Bytes image;
    EXPECT_EQ(pack_archive(o, members, image), 0);
    return image;
}

// Feeds a FIFO from a thread: the given bytes, or zeros without end until
// the reader closes its side. Counts what was written. SIGPIPE is ignored
// meanwhile, so a reader that goes away ends the writer with an error.
class FifoWriter {
public:
    FifoWriter(const std::string& path, Bytes data, bool endless) : path_(path)
    {
        oldSigpipe_ = std::signal(SIGPIPE, SIG_IGN);
        thread_ = std::thread([this, path, data = std::move(data), endless] {
            int fd = ::open(path.c_str(), O_WRONLY);
            if (fd < 0)
                return;
            const Bytes zeros(65536, 0x00);
            const Bytes& chunk = endless ? zeros : data;
            do {
                std::size_t done = 0;
                while (done < chunk.size()) {
                    ssize_t n = ::write(fd, chunk.data() + done, chunk.size() - done);
                    if (n <= 0) {
                        ::close(fd);
                        return;  // the reader is gone
                    }
                    done += static_cast<std::size_t>(n);
                    written_ += static_cast<std::uint64_t>(n);
                }
            } while (endless);
            ::close(fd);
        });
    }
    ~FifoWriter()
    {
        // A writer still waiting for a reader (the run failed before it
        // opened the FIFO) gets one that goes away at once.
        int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        thread_.join();
        std::signal(SIGPIPE, oldSigpipe_);
    }
    std::uint64_t written() const { return written_; }

private:
    std::string path_;
    void (*oldSigpipe_)(int) = nullptr;
    std::atomic<std::uint64_t> written_{0};
    std::thread thread_;
};

TEST(InputSafety, FilesThatAreNoArchivesEndWithTen)
{
    testutil::TempDir dir;
    testutil::write_file(dir.file("empty"), {});
    testutil::write_file(dir.file("zeros"), Bytes(4 << 20, 0x00));
    testutil::write_file(dir.file("blanks"), Bytes(1 << 20, ' '));
    const std::string bigText = "just some text\n" + std::string(200000, 'x');
    testutil::write_file(dir.file("text"), Bytes(bigText.begin(), bigText.end()));
    struct Case {
        const char* label;
        std::string path;
    };
    const Case cases[] = {
        {"empty file", dir.file("empty")}, {"/dev/null", "/dev/null"},       {"/dev/zero", "/dev/zero"},
        {"4 MiB of zeros", dir.file("zeros")}, {"1 MiB of blanks", dir.file("blanks")}, {"text", dir.file("text")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        e2e::RunResult r = e2e::run("deco,zoltf=" + c.path + ",zolto=" + dir.file("out") + ",show=error");
        EXPECT_EQ(r.rc, 10) << r.log;
        EXPECT_TRUE(contains(r.log, "10: The file is not a ZOLT archive")) << r.log;
        EXPECT_FALSE(contains(r.log, "Definitions file")) << r.log;
    }
}

TEST(InputSafety, EndlessPipeIsReadOnlyToABoundedPrefix)
{
    testutil::TempDir dir;
    const std::string fifo = dir.file("endless");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::uint64_t written = 0;
    e2e::RunResult r;
    {
        FifoWriter writer(fifo, {}, true);
        r = e2e::run("deco,zoltf=" + fifo + ",zolto=" + dir.file("out") + ",show=error");
        // The run has closed the FIFO; the writer sees that and stops.
        while (written != writer.written()) {
            written = writer.written();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_EQ(r.rc, 10) << r.log;
    // What the run read, plus what the pipe buffered when it stopped.
    EXPECT_LT(written, 1u << 20);
}

TEST(InputSafety, PipesAndTheStandardInputCarryRealArchives)
{
    testutil::TempDir dir;
    auto members = one_member();
    const Bytes image = packed(kMethodCX8, members);
    testutil::write_file(dir.file("a.zlt"), image);
    const std::string expected = e2e::as_text(members[0].records, "\n");
    const std::string options = ",orecf=text,orecdelim=0a,show=error";

    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        FifoWriter writer(fifo, image, false);
        e2e::RunResult r = e2e::run("deco,zoltf=" + fifo + ",zolto=" + dir.file("from_fifo") + options);
        ASSERT_EQ(r.rc, 0) << r.log;
    }
    EXPECT_EQ(text_of(dir.file("from_fifo")), expected);

    // An empty archive name reads the standard input.
    for (const char* name : {"zoltf=,", ""}) {
        SCOPED_TRACE(name);
        int saved = ::dup(STDIN_FILENO);
        int archive = ::open(dir.file("a.zlt").c_str(), O_RDONLY);
        ASSERT_GE(archive, 0);
        ASSERT_EQ(::dup2(archive, STDIN_FILENO), STDIN_FILENO);
        ::close(archive);
        e2e::RunResult r = e2e::run(std::string("deco,") + name + "zolto=" + dir.file("from_stdin") + options);
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
        ASSERT_EQ(r.rc, 0) << r.log;
        EXPECT_EQ(text_of(dir.file("from_stdin")), expected);
        std::remove(dir.file("from_stdin").c_str());
    }
}

// Where the element after the member header begins (packed in the ASCII
// binary form, without attributes or user data: right behind the name).
std::size_t element_after_name(const Bytes& image, const std::string& name)
{
    auto it = std::search(image.begin(), image.end(), name.begin(), name.end());
    EXPECT_NE(it, image.end());
    return static_cast<std::size_t>(it - image.begin()) + name.size();
}

struct Damage {
    const char* label;
    int method;
    std::function<void(Bytes&)> apply;
    std::int32_t rc;
    const char* message;  // the catalogue text the log must show
    const char* notShown; // the text of another meaning the log must not show
};

TEST(InputSafety, DamageGetsTheMessageThatNamesIt)
{
    testutil::TempDir dir;
    auto members = one_member();
    auto segment_byte = [&](std::size_t offset, std::uint8_t value) {
        return [&members, offset, value](Bytes& image) {
            std::size_t at = element_after_name(image, members[0].name);
            ASSERT_EQ(image[at], 0x00);
            ASSERT_EQ(image[at + 2] & 0x80, 0x80) << "not a data segment";
            image[at + 2 + offset] = value;
        };
    };
    const Damage cases[] = {
        // Method byte of a CX8 segment turned into "encrypted ADC": damage,
        // not a question for a password.
        {"CX8 segment claims encryption", kMethodCX8, segment_byte(1, 0x30), 11,
         "11: Format error in the archive", "Wrong or missing password"},
        {"AES segment without its encryption bit", kMethodCX8, segment_byte(1, 0x60), 11,
         "11: Format error in the archive", "not a ZOLT archive"},
        // The second text line of a CX7 archive loses its length digits.
        {"CX7 record without length digits", kMethodCX7,
         [](Bytes& image) {
             auto eol = std::find(image.begin(), image.end(), std::uint8_t{'\n'});
             ASSERT_NE(eol, image.end());
             *(eol + 1) = 'Z';
         },
         11, "11: Format error in the archive", "DTAUS/EAF"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.label);
        Bytes image = packed(d.method, members);
        d.apply(image);
        testutil::write_file(dir.file("d.zlt"), image);
        e2e::RunResult r = e2e::run("deco,zoltf=" + dir.file("d.zlt") + ",zolto=" + dir.file("out") + ",show=error");
        EXPECT_EQ(r.rc, d.rc) << r.log;
        EXPECT_TRUE(contains(r.log, d.message)) << r.log;
        EXPECT_FALSE(contains(r.log, d.notShown)) << r.log;
    }
}

// Puts an element of type 0x05 into the first record at `at`. Length-
// prefixed storage: a 2-byte prefix (record length + 2), then the record's
// own length word L; both grow with the element.
void insert_unknown_element(Bytes& image, std::size_t at)
{
    const Bytes unknown = {0x00, 0x03, 0x05, 0xAA, 0xBB};
    image.insert(image.begin() + static_cast<std::ptrdiff_t>(at), unknown.begin(), unknown.end());
    for (std::size_t field : {0u, 2u}) {
        std::uint32_t v = static_cast<std::uint32_t>(image[field] << 8 | image[field + 1]) + static_cast<std::uint32_t>(unknown.size());
        image[field] = static_cast<std::uint8_t>(v >> 8);
        image[field + 1] = static_cast<std::uint8_t>(v);
    }
}

TEST(InputSafety, UnknownElementIsReportedWithMemberAndOffset)
{
    testutil::TempDir dir;
    auto members = one_member("BRIEF");
    Bytes image = packed(kMethodCX8, members);
    std::size_t at = element_after_name(image, "BRIEF");  // behind the header
    insert_unknown_element(image, at);
    testutil::write_file(dir.file("u.zlt"), image);
    e2e::RunResult r = e2e::run("deco,zoltf=" + dir.file("u.zlt") + ",zolto=" + dir.file("out") +
                                ",orecf=text,orecdelim=0a,show=error");
    EXPECT_EQ(r.rc, 0) << r.log;
    // The offset counts from the record's length word, behind the prefix.
    const std::string line = "Member BRIEF: 1 unknown element(s) passed over, the first of type 0x05 in archive record 1, offset " +
                             std::to_string(at - 2);
    EXPECT_TRUE(contains(r.log, line)) << r.log;
    EXPECT_EQ(text_of(dir.file("out")), e2e::as_text(members[0].records, "\n"));

    // A member passed over by the selection does not hand its unknown
    // elements to the member that is unpacked.
    std::vector<PackMember> two = one_member("BRIEF");
    two.push_back(one_member("KUNDEN")[0]);
    Bytes both = packed(kMethodCX8, two);
    insert_unknown_element(both, element_after_name(both, "BRIEF"));
    testutil::write_file(dir.file("two.zlt"), both);
    e2e::RunResult picked = e2e::run("deco,zoltf=" + dir.file("two.zlt") + ",zolto=[#2=k.txt],opath=" + dir.file("sel") +
                                     ",show=error");
    EXPECT_EQ(picked.rc, 0) << picked.log;
    EXPECT_FALSE(contains(picked.log, "unknown element")) << picked.log;
    e2e::RunResult all = e2e::run("deco,zoltf=" + dir.file("two.zlt") + ",zolto=[*],opath=" + dir.file("all") +
                                  ",show=error");
    EXPECT_EQ(all.rc, 0) << all.log;
    EXPECT_TRUE(contains(all.log, "Member BRIEF: 1 unknown element(s)")) << all.log;
    EXPECT_FALSE(contains(all.log, "Member KUNDEN")) << all.log;
}

TEST(InputSafety, SecureArchiveCountsFindAnInsertedElement)
{
    testutil::TempDir dir;
    auto members = one_member("BRIEF");
    PackOptions o;
    o.method = kMethodADC;
    o.charset = kCharsetAscii;
    o.security = true;
    Bytes image;
    ASSERT_EQ(pack_archive(o, members, image), 0);
    // Behind the name: the user-data length (2 bytes) and the security
    // extension (15 bytes) end the header.
    insert_unknown_element(image, element_after_name(image, "BRIEF") + 17);
    testutil::write_file(dir.file("s.zlt"), image);
    e2e::RunResult r = e2e::run("deco,zoltf=" + dir.file("s.zlt") + ",zolto=" + dir.file("out") + ",show=error");
    EXPECT_EQ(r.rc, 352) << r.log;
    EXPECT_TRUE(contains(r.log, "352: Trailer counts differ from the counted values")) << r.log;
    EXPECT_TRUE(contains(r.log, "Member BRIEF: 1 unknown element(s) passed over")) << r.log;
}

struct DumpableSeen {
    std::vector<int> states;
};

// The state while members are read (a key from the exit arrives after the
// archive was opened, so reports before the first member do not count).
void note_dumpable(const RunProgress& p, void* user)
{
    if (p.memberName[0] != '\0')
        static_cast<DumpableSeen*>(user)->states.push_back(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
}

TEST(InputSafety, RunWithAPasswordIsNotDumpable)
{
    testutil::TempDir dir;
    auto members = one_member();
    const std::string password = "Geheim-42";
    testutil::write_file(dir.file("enc.zlt"), packed(kMethodADC, members, kEncryptAes, password));
    testutil::write_file(dir.file("plain.zlt"), packed(kMethodADC, members));
    testutil::write_text(dir.file("k.key"), password);
    ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);

    struct Case {
        const char* label;
        std::string request;
        int during;
    };
    const Case cases[] = {
        {"password", "deco,zoltf=" + dir.file("enc.zlt") + ",pas=" + password, 0},
        {"hexadecimal password", "deco,zoltf=" + dir.file("enc.zlt") + ",pax=47656865696D2D3432", 0},
        {"key from the key exit", "deco,zoltf=" + dir.file("enc.zlt") + ",kmparm=keyfile=" + dir.file("k.key"), 0},
        {"no password", "deco,zoltf=" + dir.file("plain.zlt"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DumpableSeen seen;
        engine_set_progress(note_dumpable, &seen);
        e2e::RunResult r = e2e::run(c.request + ",zolto=" + dir.file("out") + ",show=error");
        engine_set_progress(nullptr, nullptr);
        EXPECT_EQ(r.rc, 0) << r.log;
        ASSERT_FALSE(seen.states.empty());
        for (int state : seen.states)
            EXPECT_EQ(state, c.during);
        EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);  // the state before the run is back
    }
    // A wrong password ends the run with 29; the state comes back all the same.
    e2e::RunResult r = e2e::run("deco,zoltf=" + dir.file("enc.zlt") + ",pas=falsch,zolto=" + dir.file("out") +
                                ",show=error");
    EXPECT_EQ(r.rc, 29) << r.log;
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
}

}  // namespace
