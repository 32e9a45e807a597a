// The edge cases of the read interface: call order, headers in a row,
// skipped members and their trailers, placeholders, empty blocks, methods
// and character sets changing between blocks, negative lengths, counters.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "archive/write/archive_sealer.h"
#include "read_util.h"
#include "support/codes.h"

namespace {

using namespace archive;
using readif::Bytes;

// Drives the archive read interface over small archives that are built in memory, stored in a file
// and opened again. Tests that need unusual block sequences or wrong trailer counts compose them
// through write_archive and member, the others use pack_archive. Results are checked as return
// codes and decoded records: 0 delivers a record, 6 stops at a new member or a change of method, 3
// reports a placeholder, 2 is the end of the archive and -1 refuses a call made out of order.
const std::string kPassword = "Geheim-42";

Bytes write_archive(const std::function<void(ArchiveWriter&)>& body, StorageForm storage = StorageForm::LengthPrefixed,
                    std::uint8_t marker = kMarkerNone)
{
    // The options carry only a pointer to the sealer, so it is declared before the writer and
    // outlives it.
    ArchiveSealer sealer({});
    WriterOptions o;
    o.storage = storage;
    o.familyMarker = marker;
    o.sealer = &sealer;
    ArchiveWriter w(o);
    // The body adds the members and blocks; finish has to follow it and come before the image is
    // taken. A failing finish is recorded by EXPECT_EQ, but the image is still returned.
    body(w);
    EXPECT_EQ(w.finish(), 0);
    return w.image();
}

MemberFields member(const std::string& name, bool security = false, int encryption = kEncryptNone)
{
    static std::vector<Bytes> names;  // keeps the spans alive
    names.push_back(readif::bytes_of(name));
    MemberFields m;
    m.name = names.back();
    m.security = security;
    m.encryption = encryption;
    return m;
}

std::vector<Bytes> records_of(const readif::ReadResult& r)
{
    // Member boundaries are lost here. Tests that care where a member or a method change begins
    // look at r.members instead.
    std::vector<Bytes> all;
    for (const auto& m : r.members)
        all.insert(all.end(), m.records.begin(), m.records.end());
    return all;
}

std::vector<Bytes> join(std::initializer_list<std::vector<Bytes>> parts)
{
    std::vector<Bytes> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(ReadInterfaceEdges, HeaderAfterHeaderReturnsSixTwice)
{
    auto a = readif::make_records(30, false, 1), c = readif::make_records(20, false, 2);
    Bytes image = write_archive([&](ArchiveWriter& w) {
        w.add_member_header(member("A"));
        readif::add_block(w, kMethodCX8, kCharsetAscii, a);
        // B gets no block, so the reader stops with 6 for B and at once with 6 again for C. B must
        // still appear in the result, with its name and an empty record list.
        w.add_member_header(member("B"));
        w.add_member_header(member("C"));
        readif::add_block(w, kMethodCX8, kCharsetAscii, c);
    });
    readif::ArchiveFile file(image);
    auto r = readif::read_file(file.path());
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.codes, (std::vector<std::int32_t>{6, 6, 2}));
    ASSERT_EQ(r.members.size(), 3u);
    EXPECT_EQ(r.members[0].name, "A");
    EXPECT_EQ(r.members[0].records, a);
    EXPECT_EQ(r.members[1].name, "B");
    EXPECT_TRUE(r.members[1].records.empty());
    EXPECT_EQ(r.members[2].name, "C");
    EXPECT_EQ(r.members[2].records, c);
}

// Three secure CX8 members with member trailers and a file trailer; the
// trailers may carry wrong counts.
struct SecureFaults {
    TrailerFields second, third, file;
};

Bytes secure_archive(const std::vector<std::vector<Bytes>>& members, const SecureFaults& f = {})
{
    return write_archive([&](ArchiveWriter& w) {
        const TrailerFields* trailers[] = {nullptr, &f.second, &f.third};
        for (std::size_t m = 0; m < members.size(); ++m) {
            w.add_member_header(member("M" + std::to_string(m + 1), true));
            for (std::size_t at = 0; at < members[m].size(); at += 25)
                readif::add_block(w, kMethodCX8, kCharsetAscii,
                                  {members[m].begin() + static_cast<long>(at),
                                   members[m].begin() + static_cast<long>(std::min(at + 25, members[m].size()))});
            EXPECT_EQ(w.add_member_trailer(trailers[m] != nullptr ? *trailers[m] : TrailerFields{}), 0);
        }
        EXPECT_EQ(w.add_file_trailer(f.file), 0);
    });
}

// Reads member 1, skips member 2 with position 99999998, reads member 3.
readif::ReadResult read_skipping_second(const std::string& path)
{
    readif::OpenArchive a(path);
    readif::ReadResult r;
    r.rc = a.rc();
    if (r.rc != 0)
        return r;
    // Collects records until the first code other than 0 and returns that code, so the caller can
    // tell a stop at the next member (6) from the end (2) or an error. The bytes are copied before
    // the next call, which frees the test from how long the record pointer stays valid.
    auto drain = [&a](readif::Member& m) {
        for (;;) {
            std::int32_t length = 0;
            unsigned char* record = nullptr;
            std::int32_t rc = archive_get_record(a.handle(), &length, &record);
            if (rc != 0)
                return rc;
            m.records.emplace_back(record, record + length);
        }
    };
    // There are two slots for three members: the skipped one leaves no entry, so slot 1 receives
    // the records of member 3.
    r.members.resize(2);
    r.rc = drain(r.members[0]);
    if (r.rc != 6)
        return r;
    // The 6 from the first drain means the reader stands at member 2. A return of 0 from the skip
    // means that member 3 can be read next.
    r.rc = archive_position(a.handle(), kSkipMember);
    if (r.rc != 0)
        return r;
    r.rc = drain(r.members[1]);
    return r;
}

TEST(ReadInterfaceEdges, SkippedMemberRelaxesOnlyWhatItMust)
{
    std::vector<std::vector<Bytes>> members = {readif::make_records(60, false, 3), readif::make_records(70, false, 4),
                                               readif::make_records(50, false, 5)};
    enum Where { kNowhere, kSecond, kThird, kFile };
    struct Case {
        const char* what;
        Where where;
        TrailerFields trailer;
        int whenSkipping;
        int whenReadingAll;
    };
    const Case cases[] = {
        {"all counts right", kNowhere, {}, 2, 2},
        {"third member's original bytes", kThird, {.originalBytesBias = 1}, 352, 352},
        {"third member's original records", kThird, {.originalRecordsBias = -1}, 352, 352},
        {"skipped member's original bytes", kSecond, {.originalBytesBias = 5}, 2, 352},
        {"skipped member's archive records", kSecond, {.archiveRecordsBias = 1}, 352, 352},
        {"file trailer's original records", kFile, {.originalRecordsBias = 1}, 2, 352},
        {"file trailer's archive bytes", kFile, {.archiveBytesBias = 3}, 352, 352},
        {"skipped member's number", kSecond, {.memberNumber = 7}, 351, 351},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SecureFaults faults;
        (c.where == kSecond ? faults.second : c.where == kThird ? faults.third : faults.file) = c.trailer;
        readif::ArchiveFile file(secure_archive(members, faults));
        auto skipping = read_skipping_second(file.path());
        EXPECT_EQ(skipping.rc, c.whenSkipping);
        if (skipping.rc == 2) {
            ASSERT_EQ(skipping.members.size(), 2u);
            EXPECT_EQ(skipping.members[0].records, members[0]);
            EXPECT_EQ(skipping.members[1].records, members[2]);
        }
        auto all = readif::read_file(file.path());
        EXPECT_EQ(all.rc, c.whenReadingAll);
        // Show level 2 checks the member numbers only.
        EXPECT_EQ(readif::read_file(file.path(), "", 2).rc, c.whenReadingAll == 351 ? 351 : 2);
        if (all.rc == 2) {
            EXPECT_EQ(records_of(all), join({members[0], members[1], members[2]}));
        }
    }
}

TEST(ReadInterfaceEdges, SkippingAnAesMemberKeepsTheNextMemberReadable)
{
    std::vector<PackMember> members(3);
    for (int m = 0; m < 3; ++m) {
        members[static_cast<std::size_t>(m)].name = "M" + std::to_string(m + 1);
        members[static_cast<std::size_t>(m)].records = readif::make_records(80, true, 20u + static_cast<std::uint32_t>(m));
    }
    PackOptions o;
    o.method = kMethodADC;
    o.charset = kCharsetEbcdic;
    o.encryption = kEncryptAes;
    o.password = kPassword;
    o.blockBytes = 1500;
    Bytes image;
    ASSERT_EQ(pack_archive(o, members, image), 0);
    readif::ArchiveFile file(image);
    readif::OpenArchive a(file.path());
    ASSERT_EQ(a.rc(), 0);
    // The password is set after the open and before the first record is asked for.
    ASSERT_EQ(archive_set_password(a.handle(), static_cast<std::int32_t>(kPassword.size()),
                                   reinterpret_cast<const unsigned char*>(kPassword.data())),
              0);
    std::vector<Bytes> got;
    std::int32_t rc = 0;
    std::int32_t length = 0;
    unsigned char* record = nullptr;
    while ((rc = archive_get_record(a.handle(), &length, &record)) == 0)
        got.emplace_back(record, record + length);
    ASSERT_EQ(rc, 6);
    // M2 is passed over without delivering its records. M3 must then decode under the password set
    // at the start, which shows that the skip leaves decryption usable for the member behind it.
    ASSERT_EQ(archive_position(a.handle(), kSkipMember), 0);
    while ((rc = archive_get_record(a.handle(), &length, &record)) == 0)
        got.emplace_back(record, record + length);
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(got, join({members[0].records, members[2].records}));
}

TEST(ReadInterfaceEdges, PasswordOnlyForAdcArchives)
{
    for (int method : {kMethodCX8, kMethodVR8, kMethodDC8, kMethodADC}) {
        SCOPED_TRACE(method);
        std::vector<PackMember> members(1);
        members[0].name = "X";
        members[0].records = readif::make_records(10, false, 1);
        PackOptions o;
        o.method = method;
        Bytes image;
        ASSERT_EQ(pack_archive(o, members, image), 0);
        readif::ArchiveFile file(image);
        readif::OpenArchive a(file.path());
        ASSERT_EQ(a.rc(), 0);
        std::int32_t rc = archive_set_password(a.handle(), 3, reinterpret_cast<const unsigned char*>("abc"));
        // The options ask for no encryption, so the answer depends on the method alone: ADC
        // accepts the password and the other three refuse it with 29.
        EXPECT_EQ(rc, method == kMethodADC ? 0 : 29);
    }
}

TEST(ReadInterfaceEdges, CountPairs)
{
    struct Case {
        std::uint64_t value;
        std::int32_t high, low;
    };
    // A count is split as high times 2000000000 plus low, which keeps low within a signed 32-bit
    // value. 5000000000 is 2 times 2000000000 plus 1000000000; 1999999999 and 2000000000 lie on
    // either side of the first carry.
    const Case cases[] = {{5000000000ull, 2, 1000000000}, {2000000000ull, 1, 0}, {1999999999ull, 0, 1999999999},
                          {0, 0, 0},                      {4000000001ull, 2, 1}};
    for (const Case& c : cases) {
        CountPair p = count_pair(c.value);
        EXPECT_EQ(p.high, c.high) << c.value;
        EXPECT_EQ(p.low, c.low) << c.value;
    }
}

TEST(ReadInterfaceEdges, UserDataAfterHeaderAndAttributesButNotAfterRecords)
{
    std::vector<PackMember> members(2);
    members[0].name = "ONE";
    members[0].records = readif::make_records(5, false, 1);
    members[0].userData = readif::bytes_of("first user data");
    members[0].attributes = {0x03, 0x0D, 0x0A};
    members[1].name = "TWO";
    members[1].records = readif::make_records(5, false, 2);
    members[1].userData = readif::bytes_of("second");
    PackOptions o;
    o.method = kMethodCX8;
    Bytes image;
    ASSERT_EQ(pack_archive(o, members, image), 0);
    readif::ArchiveFile file(image);
    readif::OpenArchive a(file.path());
    ASSERT_EQ(a.rc(), 0);
    ArchiveHandle* h = a.handle();
    // The length goes in as the room in the buffer and comes back as the number of bytes
    // delivered, so it is set anew for each call.
    auto user_data = [h](std::string& out) {
        unsigned char buffer[64];
        std::int32_t length = sizeof buffer;
        std::int32_t rc = archive_get_user_data(h, &length, buffer);
        out.assign(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(length));
        return rc;
    };
    std::string text;
    EXPECT_EQ(user_data(text), 0);  // right after the open
    EXPECT_EQ(text, "first user data");
    char name[256];
    std::int32_t nameLength = 254;
    // The fields start with values that are easy to recognise, so one the call leaves alone can be
    // told from one it fills.
    MemberHeaderInfo info{9, 9, 9, 77, 9, {}};
    ASSERT_EQ(archive_get_header(h, &nameLength, name, &info), 0);
    EXPECT_EQ(std::string(name), "ONE");
    EXPECT_EQ(info.recDelim, 77);  // not in the header: the caller's value stays
    EXPECT_EQ(info.origin[1], 0xE0);
    EXPECT_EQ(user_data(text), 0);  // after the header
    EXPECT_EQ(text, "first user data");
    // The length is passed by address and may come back changed, so the room is set again before
    // each header call. Reading the header a second time is allowed as long as no record has been
    // taken.
    nameLength = 254;
    ASSERT_EQ(archive_get_header(h, &nameLength, name, &info), 0);
    unsigned char attributes[8];
    std::int32_t attributesLength = 0;
    ASSERT_EQ(archive_get_attributes(h, &attributesLength, attributes, 2), 0);
    EXPECT_EQ(attributesLength, 2);  // cut to the room
    ASSERT_EQ(archive_get_attributes(h, &attributesLength, attributes, 8), 0);
    EXPECT_EQ(Bytes(attributes, attributes + attributesLength), (Bytes{0x03, 0x0D, 0x0A}));
    EXPECT_EQ(user_data(text), 0);  // after the attributes
    EXPECT_EQ(text, "first user data");
    // The cut copy: length is the room on input.
    unsigned char four[4];
    std::int32_t fourLength = 4;
    EXPECT_EQ(archive_get_user_data(h, &fourLength, four), 0);
    EXPECT_EQ(fourLength, 4);
    EXPECT_EQ(std::memcmp(four, "firs", 4), 0);
    // Attributes after user data are out of order.
    EXPECT_EQ(archive_get_attributes(h, &attributesLength, attributes, 8), -1);

    std::int32_t length = 0;
    unsigned char* record = nullptr;
    // One delivered record is enough to close the way to the user data, although four records of
    // the member are still unread.
    ASSERT_EQ(archive_get_record(h, &length, &record), 0);
    EXPECT_EQ(user_data(text), -1);
    std::int32_t rc = 0;
    while ((rc = archive_get_record(h, &length, &record)) == 0) {
    }
    ASSERT_EQ(rc, 6);
    EXPECT_EQ(user_data(text), -1);  // until the header is read
    ArchiveTotals totals{};
    // The member is ended after the 6 and before the next header is read; only that header makes
    // the user data of TWO available.
    ASSERT_EQ(archive_end_member(h, &totals), 0);
    nameLength = 254;
    ASSERT_EQ(archive_get_header(h, &nameLength, name, &info), 0);
    EXPECT_EQ(std::string(name), "TWO");
    EXPECT_EQ(user_data(text), 0);
    EXPECT_EQ(text, "second");
    std::int32_t members_seen = 0;
    // The count includes TWO as soon as its header has been read, before any of its records. The
    // neighbouring number 350 is refused.
    EXPECT_EQ(archive_get_value(h, 351, &members_seen), 0);
    EXPECT_EQ(members_seen, 2);
    EXPECT_EQ(archive_get_value(h, 350, &members_seen), -1);
}

TEST(ReadInterfaceEdges, CallOrderAndHandleChecks)
{
    std::vector<PackMember> members(1);
    members[0].name = "ONE";
    members[0].records = readif::make_records(5, false, 1);
    PackOptions o;
    o.method = kMethodCX8;
    Bytes image;
    ASSERT_EQ(pack_archive(o, members, image), 0);
    readif::ArchiveFile file(image);

    ArchiveHandle* h = nullptr;
    // A refused begin must leave the handle null, so there is nothing to close afterwards.
    EXPECT_EQ(archive_begin(&h, 5, file.path().c_str(), 0), 20);
    EXPECT_EQ(h, nullptr);
    ASSERT_EQ(archive_begin(&h, 0, file.path().c_str(), 0), 0);
    std::int32_t length = 0;
    unsigned char* record = nullptr;
    ArchiveOpenInfo info{};
    EXPECT_EQ(archive_open(h, &info), -1);                    // before the file is open
    EXPECT_EQ(archive_get_record(h, &length, &record), -1);   // before the open
    ArchiveFileAttributes attributes{0, 0, 0, 0, 0, 9, -9};
    char name[256];
    std::int32_t nameLength = 254;
    ASSERT_EQ(archive_open_file(h, &attributes, name, &nameLength), 0);
    EXPECT_EQ(attributes.closeDisp, 0);
    EXPECT_EQ(attributes.device, 0);
    EXPECT_EQ(attributes.recFormat, 0);  // length-prefixed records
    EXPECT_EQ(std::string(name, static_cast<std::size_t>(nameLength)), file.path());
    EXPECT_EQ(archive_open_file(h, &attributes, name, &nameLength), -1);  // twice
    unsigned char buffer[8];
    std::int32_t bufferLength = 0;
    EXPECT_EQ(archive_get_attributes(h, &bufferLength, buffer, 8), -1);  // no header yet
    ASSERT_EQ(archive_open(h, &info), 0);
    EXPECT_EQ(archive_open(h, &info), -1);  // twice
    EXPECT_EQ(archive_get_attributes(h, &bufferLength, buffer, 8), -1);  // header first

    // Zeroed memory, aligned for a pointer, poses as a handle. The calls must recognise that it is
    // none and return -1, as they do for a null handle.
    alignas(ArchiveHandle*) unsigned char junk[64] = {};
    auto* fake = reinterpret_cast<ArchiveHandle*>(junk);
    EXPECT_EQ(archive_get_record(fake, &length, &record), -1);
    EXPECT_EQ(archive_get_record(nullptr, &length, &record), -1);
    EXPECT_EQ(archive_close(&fake, nullptr), -1);

    EXPECT_EQ(archive_position(h, -1), 5);
    EXPECT_EQ(archive_position(h, 2147483647), 5);
    // This is one above kSkipMember and is refused like a negative or huge position, with 5.
    // Position 12 in the next check gets -1 instead.
    EXPECT_EQ(archive_position(h, 99999999), 5);
    EXPECT_EQ(archive_position(h, 12), -1);
    // The refused calls above must not have disturbed the reader: the first record still arrives.
    std::int32_t rc = archive_get_record(h, &length, &record);
    EXPECT_EQ(rc, 0);
    ArchiveCloseCounts counts{};
    // Closing before the end is allowed. It sets the caller's handle to null and reports the one
    // record delivered, not the five in the archive.
    EXPECT_EQ(archive_close(&h, &counts), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(counts.records, 1);
}

TEST(ReadInterfaceEdges, OpenErrorsAndCloseAfterThem)
{
    testutil::TempDir dir;
    struct Case {
        const char* what;
        Bytes content;
        bool create;
        std::int32_t rc;
    };
    // A system error is returned with the top four bits set, so it is negative as a 32-bit value
    // and cannot be mistaken for a small code such as 10.
    const Case cases[] = {
        {"missing file", {}, false, static_cast<std::int32_t>(0xF0000000u | zc::system_error(ENOENT))},
        {"not an archive", Bytes(200, 'x'), true, 10},
        {"too short", Bytes(5, 0), true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.file("x.zlt");
        // The cases share one directory and file name, so a file left by an earlier case has to go
        // before the missing-file check can mean anything.
        std::filesystem::remove(path);
        if (c.create)
            testutil::write_file(path, c.content);
        readif::OpenArchive a(path);
        EXPECT_EQ(a.rc(), c.rc);
        // Closing must work after a failed open too and leave the handle null.
        a.close();
        EXPECT_EQ(a.handle(), nullptr);
    }
}

TEST(ReadInterfaceEdges, PlaceholderRecordsAreSkippedEmptyRecordsAreNot)
{
    std::vector<Bytes> records = {readif::bytes_of("first"), {}, readif::bytes_of("third"), {}};
    const Bytes bitmap = {0x01, 0x40};  // valid; record 2 is a placeholder
    for (int method : {kMethodCX8, kMethodVR8, kMethodADC, kMethodDC8Variant}) {
        SCOPED_TRACE(method);
        Bytes image = write_archive(
            [&](ArchiveWriter& w) {
                MemberFields m = member("P");
                if (method == kMethodDC8Variant)
                    m.marker = kMarkerDC8Variant;
                w.add_member_header(m);
                readif::add_block(w, method, kCharsetAscii, records, 8, bitmap);
            },
            StorageForm::LengthPrefixed, method == kMethodADC ? kMarkerADC : kMarkerNone);
        readif::ArchiveFile file(image);
        auto r = readif::read_file(file.path());
        EXPECT_EQ(r.rc, 2);
        EXPECT_EQ(r.codes, (std::vector<std::int32_t>{3, 2}));
        ASSERT_EQ(r.members.size(), 1u);
        EXPECT_EQ(r.members[0].placeholders, 1);
        EXPECT_EQ(r.members[0].records, (std::vector<Bytes>{records[0], records[2], records[3]}));
    }
}

TEST(ReadInterfaceEdges, BlockWithRecordCountZeroIsPassedOver)
{
    auto first = readif::make_records(12, false, 8), second = readif::make_records(9, false, 9);
    Bytes image = write_archive([&](ArchiveWriter& w) {
        w.add_member_header(member("Z"));
        readif::EncodedBlock e = readif::encode_block(kMethodCX8, kCharsetAscii, first);
        BlockFields s;
        s.method = kMethodCX8;
        s.charset = kCharsetAscii;
        s.recordCount = 0;  // the block says it holds nothing
        s.restoreOrder = e.restoreOrder;
        ASSERT_EQ(w.add_block(s, e.content), 0);
        readif::add_block(w, kMethodCX8, kCharsetAscii, second);
    });
    readif::ArchiveFile file(image);
    auto r = readif::read_file(file.path());
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.codes, (std::vector<std::int32_t>{2}));
    EXPECT_EQ(records_of(r), second);
}

TEST(ReadInterfaceEdges, MethodsAndCharsetsChangingBetweenBlocks)
{
    auto a = readif::make_records(30, false, 1), b = readif::make_records(30, false, 2),
         c = readif::make_records(30, false, 3), d = readif::make_records(30, true, 4),
         e = readif::make_records(30, false, 5);
    Bytes image = write_archive([&](ArchiveWriter& w) {
        w.add_member_header(member("MIX"));
        readif::add_block(w, kMethodCX8, kCharsetAscii, a);
        readif::add_block(w, kMethodADC, kCharsetAscii, b);
        readif::add_block(w, kMethodDC8, kCharsetAscii, c, 3);
        readif::add_block(w, kMethodCX8, kCharsetEbcdic, d, 12);  // other charset, larger blocks
        readif::add_block(w, kMethodVR8, kCharsetAscii, e);
    });
    readif::ArchiveFile file(image);
    readif::OpenArchive o(file.path());
    ASSERT_EQ(o.rc(), 0);
    auto r = readif::read_all(o.handle());
    EXPECT_EQ(r.rc, 2);
    // Five blocks with four changes of method give four stops with 6, although no new header was
    // written. A caller can therefore not take 6 alone as the start of another member.
    EXPECT_EQ(r.codes, (std::vector<std::int32_t>{6, 6, 6, 6, 2}));
    EXPECT_EQ(records_of(r), join({a, b, c, d, e}));
    // The name stays the same across these stops, since the blocks all belong to one member.
    for (const auto& m : r.members)
        EXPECT_EQ(m.name, "MIX");

    // A first block whose method differs from the header's ADC start is
    // reported before its records.
    Bytes adcStart = write_archive(
        [&](ArchiveWriter& w) {
            w.add_member_header(member("ADCSTART"));
            readif::add_block(w, kMethodCX8, kCharsetAscii, a);
        },
        StorageForm::LengthPrefixed, kMarkerADC);
    readif::ArchiveFile file2(adcStart);
    auto r2 = readif::read_file(file2.path());
    EXPECT_EQ(r2.codes, (std::vector<std::int32_t>{6, 2}));
    EXPECT_EQ(records_of(r2), a);
}

TEST(ReadInterfaceEdges, DecodedLengthsOutsideTheBlock)
{
    // DC8 layouts: "abc", its length, the count. A length with bit 31 set is
    // 25; one running past the records is 60.
    auto layout = [](std::uint32_t length) {
        Bytes l = readif::bytes_of("abc");
        for (std::uint32_t v : {length, 1u})
            for (int s = 24; s >= 0; s -= 8)
                l.push_back(static_cast<std::uint8_t>(v >> s));
        return l;
    };
    const std::pair<std::uint32_t, int> cases[] = {{3u, 2}, {0x80000003u, 25}, {4u, 60}};
    for (auto [length, code] : cases) {
        SCOPED_TRACE(length);
        Bytes image = write_archive([&](ArchiveWriter& w) {
            w.add_member_header(member("N"));
            readif::EncodedBlock e = readif::encode_dc8_layout(kCharsetAscii, layout(length));
            BlockFields s;
            s.method = kMethodDC8;
            s.charset = kCharsetAscii;
            s.blockSizeIndex = 0;
            ASSERT_EQ(w.add_block(s, e.content), 0);
        });
        readif::ArchiveFile file(image);
        auto r = readif::read_file(file.path());
        EXPECT_EQ(r.rc, code);
        if (code == 2)
            EXPECT_EQ(records_of(r), (std::vector<Bytes>{readif::bytes_of("abc")}));
        else
            EXPECT_TRUE(records_of(r).empty());
    }

    // CX8 headers "abc" (7), "de" (6) and a length of 3, below the record
    // prefix: the records before it are delivered, then 25 ends the block.
    // With the first order restored the short record comes first.
    auto cx8_block = [](std::uint8_t s0, std::uint8_t s1, std::uint8_t s2) {
        return Bytes{0x00, 0x0D, 0x0B, 0, 0, 0, 7, 6, 3, s0, s1, s2, 0, 0, 0, 0x00, 0x06, 0x04, 'a', 'd', 'b', 'e', 'c'};
    };
    const struct {
        Bytes block;
        bool restoreOrder;
        std::vector<Bytes> delivered;
    } cx8Cases[] = {
        {cx8_block(1, 2, 3), false, {readif::bytes_of("abc"), readif::bytes_of("de")}},
        {cx8_block(2, 3, 1), true, {}},
    };
    for (const auto& c : cx8Cases) {
        SCOPED_TRACE(c.restoreOrder);
        Bytes image = write_archive([&](ArchiveWriter& w) {
            w.add_member_header(member("S"));
            BlockFields s;
            s.method = kMethodCX8;
            s.charset = kCharsetAscii;
            s.recordCount = 3;
            s.restoreOrder = c.restoreOrder;
            ASSERT_EQ(w.add_block(s, c.block), 0);
            readif::add_block(w, kMethodCX8, kCharsetAscii, {readif::bytes_of("next block")});
        });
        readif::ArchiveFile file(image);
        auto r = readif::read_file(file.path());
        EXPECT_EQ(r.rc, 25);
        EXPECT_EQ(records_of(r), c.delivered);
    }
}

TEST(ReadInterfaceEdges, AttributeListingWithNextElementAndPosition)
{
    std::vector<PackMember> members(3);
    for (int m = 0; m < 3; ++m) {
        members[static_cast<std::size_t>(m)].name = "L" + std::to_string(m);
        members[static_cast<std::size_t>(m)].records = readif::make_records(50, false, static_cast<std::uint32_t>(m));
    }
    PackOptions o;
    o.method = kMethodVR8;
    o.security = true;
    Bytes image;
    ASSERT_EQ(pack_archive(o, members, image), 0);
    readif::ArchiveFile file(image);
    readif::OpenArchive a(file.path(), 2);
    ASSERT_EQ(a.rc(), 0);
    std::vector<std::string> names;
    std::int32_t rc = 0;
    // The guard ends the loop after ten rounds, so a position call that kept returning 0 would
    // fail the name check instead of hanging the test.
    for (int guard = 0; guard < 10 && rc == 0; ++guard) {
        char name[256];
        std::int32_t nameLength = 254;
        MemberHeaderInfo info{};
        ASSERT_EQ(archive_get_header(a.handle(), &nameLength, name, &info), 0);
        names.emplace_back(name);
        // Both start at -1, so a value the call did not set fails the checks below.
        std::int32_t type = -1, method = -1;
        ASSERT_EQ(archive_next_element(a.handle(), &type, &method), 0);
        EXPECT_EQ(type, 0);
        EXPECT_EQ(method, kMethodVR8);
        // The skip returns 0 while another member follows and 2 after the last, which ends the
        // loop. Three members take three rounds, without a single record being read.
        rc = archive_position(a.handle(), kSkipMember);
    }
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(names, (std::vector<std::string>{"L0", "L1", "L2"}));
}

TEST(ReadInterfaceEdges, RecordCopyCutsToTheRoom)
{
    std::vector<Bytes> records = {readif::bytes_of("0123456789"), readif::bytes_of("abc")};
    Bytes image = write_archive([&](ArchiveWriter& w) {
        w.add_member_header(member("C"));
        readif::add_block(w, kMethodCX8, kCharsetAscii, records);
    });
    readif::ArchiveFile file(image);
    readif::OpenArchive a(file.path());
    ASSERT_EQ(a.rc(), 0);
    unsigned char buffer[16] = {};
    std::int32_t length = 0;
    // Ten bytes meet room for four: 111 reports the cut and length gives the bytes copied. The
    // rest of the record is not offered again, as the next call already returns the second record.
    EXPECT_EQ(archive_get_record_copy(a.handle(), &length, buffer, 4), 111);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::memcmp(buffer, "0123", 4), 0);
    EXPECT_EQ(archive_get_record_copy(a.handle(), &length, buffer, 16), 0);
    EXPECT_EQ(Bytes(buffer, buffer + length), records[1]);
    EXPECT_EQ(archive_get_record_copy(a.handle(), &length, buffer, 16), 2);
}

}  // namespace
