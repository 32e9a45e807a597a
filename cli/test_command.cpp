// zolt t: decodes every record of every member and writes nothing; one line
// per member with OK or FAILED, and which integrity checks the member's data
// passed (or that the archive carries no check data for it).
#include <cstdio>
#include <string>

#include "archive/format.h"
#include "archive_reader.h"
#include "commands.h"
#include "password_input.h"
#include "progress_line.h"
#include "support/codes.h"
#include "support/progress.h"

namespace {

struct CheckName {
    std::int32_t bit;
    const char* name;
};

// The order here is the order in the printed text. A bit without a row is not named, and if it is
// the only one set the member is reported as not verified.
constexpr CheckName kCheckNames[] = {
    {member_check::kRecordWords, "record check words"}, {member_check::kBlockCrc, "ADC CRCs"},
    {member_check::kCharacters, "check characters"},   {member_check::kAesTags, "AES tags"},
    {member_check::kTrailer, "trailer"},
};

// With the bits for record words and trailer set, the result is "verified: record check words,
// trailer".
std::string integrity_text(std::int32_t checks)
{
    std::string text;
    for (const CheckName& c : kCheckNames) {
        if ((checks & c.bit) == 0)
            continue;
        text += text.empty() ? "verified: " : ", ";
        text += c.name;
    }
    return text.empty() ? "not verified: the archive carries no check data for it" : text;
}

// test_one fills this by position with name, records, rc and checks, so the order of the fields
// matters.
struct MemberResult {
    std::string name;
    std::uint64_t records = 0;
    std::int32_t rc = 0;
    std::int32_t checks = 0;
    SkippedElementNotice skipped{};
};

// With quiet only the OK line is left out; failures and the warning about skipped elements are
// printed either way.
void print_member(const MemberResult& m, bool quiet)
{
    ProgressLine::clear_active();
    if (m.rc == 0) {
        if (!quiet)
            std::printf("OK      %s (%s; %s)\n", m.name.c_str(), counted(m.records, "record").c_str(),
                        integrity_text(m.checks).c_str());
    } else {
        std::printf("FAILED  %s: %s (code %d)\n", m.name.c_str(), code_text(m.rc).c_str(), m.rc);
    }
    // The format lets readers pass over elements they do not know, but one
    // inside a member's data is most likely a damaged one: shown also with -q.
    if (m.skipped.count > 0)
        std::printf("WARNING %s: %u unknown element(s) passed over, the first of type 0x%02X in archive record %llu, "
                    "offset %llu; data may be missing\n",
                    m.name.c_str(), static_cast<unsigned>(m.skipped.count), static_cast<unsigned>(m.skipped.type),
                    static_cast<unsigned long long>(m.skipped.record),
                    static_cast<unsigned long long>(m.skipped.offset));
    // Flushed per member, so that results appear while a long test still runs, even into a pipe.
    std::fflush(stdout);
}

// Tests one opened archive. It keeps references to the reader and the password, which must outlive
// it, and passwordSet_ is not reset, so each archive needs its own object.
class ArchiveTest {
public:
    ArchiveTest(ArchiveReader& reader, const Secret& password, bool quiet)
        : reader_(reader), password_(password), quiet_(quiet)
    {
    }

    // Decodes every member; the first failure's code, or 0.
    std::int32_t run()
    {
        // When the archive does not begin at a member header, the first member is decoded without
        // a name; each later one asks for its header.
        bool atHeader = reader_.info().elementType == archive::kElementHeader;
        bool more = reader_.info().info != 0;
        std::int32_t rc = 0;
        // A failure ends the loop, so the members behind a damaged one are not tested.
        while (more && rc == 0) {
            MemberResult m;
            if (atHeader)
                m.name = header_name();
            progress_member(m.name.c_str());
            // Taken before reading, because an unchanged count after a reported new member is what
            // shows that the same member goes on. The records of all such parts add up in one
            // result.
            std::int32_t membersBefore = reader_.members_seen();
            rc = read_records(m, more);
            // A change of block attributes inside a member reports a new
            // member without a new header: it is the same member.
            while (rc == 0 && more && reader_.members_seen() == membersBefore)
                rc = read_records(m, more);
            m.rc = rc;
            m.checks = reader_.value(value_request::kMemberChecks);
            archive_take_skipped(reader_.handle(), &m.skipped);
            print_member(m, quiet_);
            atHeader = true;
        }
        return rc;
    }

private:
    // Returns "-" when the header cannot be read, and the test goes on to the records. The length
    // goes in as the room for the name and comes back as its size.
    std::string header_name()
    {
        MemberHeaderInfo header{};
        header.recFormat = -1;
        char name[kMemberNameRoom + 1] = {};
        std::int32_t length = kMemberNameRoom;
        if (archive_get_header(reader_.handle(), &length, name, &header) != 0)
            return "-";
        return {name, static_cast<std::size_t>(length)};
    }

    // Reads records up to the end of the member: 0 with more set when
    // another member follows.
    std::int32_t read_records(MemberResult& m, bool& more)
    {
        for (;;) {
            std::int32_t length = 0;
            unsigned char* record = nullptr;
            std::int32_t rc = archive_get_record(reader_.handle(), &length, &record);
            if (rc == 0) {
                ++m.records;
                continue;
            }
            if (rc == Flow::SkipRecord)
                continue;
            // The password is offered once. The mark is set before the call, so a second question
            // ends the member as a wrong password instead of looping.
            if (rc == Flow::PasswordQuestion && !passwordSet_ && !password_.empty()) {
                passwordSet_ = true;
                rc = reader_.set_password(password_);
                if (rc == 0)
                    continue;
            }
            // Reached on every way out, errors included, so the member is ended before the result
            // is passed up.
            ArchiveTotals totals{};
            archive_end_member(reader_.handle(), &totals);
            more = rc == Flow::NextMember;
            if (rc == Flow::NextMember || rc == Flow::EndOfData)
                return 0;
            return rc == Flow::PasswordQuestion ? code(Msg::WrongPassword) : rc;
        }
    }

    ArchiveReader& reader_;
    const Secret& password_;
    bool quiet_;
    bool passwordSet_ = false;
};

// Tests one archive and returns its first error. An open key exit takes precedence over the typed
// password, even if it yields an empty key.
std::int32_t test_one(const std::string& archive, const Secret& password, ExitKey& exitKey, bool quiet, int threads)
{
    std::string name = archive == "-" ? std::string() : archive;
    progress_archive_start(name.c_str(), archive_file_size(name));
    ArchiveReader reader;
    Secret exitsKey;
    std::int32_t rc = reader.open(name, threads);
    if (rc == 0 && exitKey.is_open())
        rc = exitKey.key_for(reader, exitsKey);
    const Secret& key = exitKey.is_open() ? exitsKey : password;
    // This does not touch the mark in ArchiveTest, so a password question during reading still
    // gets its one try.
    if (rc == 0 && !key.empty() && (reader.info().method & 0xF0) != 0)
        rc = reader.set_password(key);
    if (rc == 0)
        rc = ArchiveTest(reader, key, quiet).run();
    else
        print_member({archive, 0, rc, 0}, quiet);
    // Closed whatever happened before, but a close error is returned only when the test itself
    // found none.
    std::int32_t closeRc = reader.close();
    progress_archive_end(reader.archive_bytes(), rc == 0);
    return rc != 0 ? rc : closeRc;
}

}  // namespace

// A failing archive does not stop the others; the first nonzero code is returned at the end.
std::int32_t test_archives(const TestOptions& options, const Secret& password, ExitKey& exitKey)
{
    std::int32_t first = 0;
    for (const std::string& archive : options.archives) {
        if (!options.quiet || options.archives.size() > 1)
            std::printf("Archive: %s\n", archive == "-" ? "(standard input)" : archive.c_str());
        std::int32_t rc = test_one(archive, password, exitKey, options.quiet, options.threads);
        if (rc != 0 && first == 0)
            first = rc;
    }
    return first;
}
