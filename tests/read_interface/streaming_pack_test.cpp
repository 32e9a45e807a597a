// The streaming packer: the archive leaves through its sink while members
// are still being packed, and what leaves is the archive pack_archive makes
// of the same members, read back whole by the read interface. Short
// physical records of several lengths make trailers and elements cross
// record boundaries at every offset.
#include <gtest/gtest.h>

#include <cerrno>

#include "read_util.h"
#include "support/codes.h"

namespace {

using namespace archive;
using readif::Bytes;
using readif::VectorSink;

struct Case {
    const char* name;
    int method;
    StorageForm storage;
    int encryption;
    bool security;
    bool checkWords;
};

const Case kCases[] = {
    {"cx8 prefixed, check words", kMethodCX8, StorageForm::LengthPrefixed, kEncryptNone, false, true},
    {"cx8 fixed, secure", kMethodCX8, StorageForm::FixedRecords, kEncryptNone, true, true},
    {"vr8 prefixed", kMethodVR8, StorageForm::LengthPrefixed, kEncryptNone, false, false},
    {"cx7 lines", kMethodCX7, StorageForm::CharacterLines, kEncryptNone, false, false},
    {"adc fixed, own cipher, secure", kMethodADC, StorageForm::FixedRecords, kEncryptOwn, true, true},
    {"adc prefixed, aes", kMethodADC, StorageForm::LengthPrefixed, kEncryptAes, true, true},
    {"ndc prefixed, secure", kMethodNDC, StorageForm::LengthPrefixed, kEncryptNone, true, false},
    {"dc8 fixed, check words", kMethodDC8, StorageForm::FixedRecords, kEncryptNone, false, true},
};

const char* const kPassword = "streamed";

std::vector<PackMember> members()
{
    std::vector<PackMember> m(3);
    for (std::size_t i = 0; i < m.size(); ++i) {
        m[i].name = "MEMBER." + std::to_string(i);
        m[i].records = readif::make_records(120 + 40 * i, false, static_cast<std::uint32_t>(i + 3));
        m[i].userData = readif::bytes_of("comment");
    }
    return m;
}

PackOptions options_of(const Case& c, std::size_t recordLength = 64)
{
    PackOptions o;
    o.method = c.method;
    o.storage = c.storage;
    o.encryption = c.encryption;
    o.password = c.encryption != kEncryptNone ? kPassword : "";
    o.security = c.security;
    o.checkWords = c.checkWords;
    o.recordLength = c.storage == StorageForm::CharacterLines ? recordLength - 24 : recordLength;
    o.blockBytes = 900;
    return o;
}

TEST(StreamingPacker, WritesThePackedArchiveAsItGoes)
{
    const std::vector<PackMember> given = members();
    for (const Case& c : kCases)
    for (std::size_t recordLength : {64, 71, 83, 97}) {
        SCOPED_TRACE(std::string(c.name) + ", records of " + std::to_string(recordLength));
        const PackOptions o = options_of(c, recordLength);
        Bytes image;
        ASSERT_EQ(pack_archive(o, given, image), 0);

        VectorSink sink;
        ArchivePacker packer(o, &sink);
        ASSERT_EQ(packer.start(), 0);
        std::vector<std::size_t> streamed;
        for (const PackMember& m : given) {
            ASSERT_EQ(packer.begin_member(m), 0);
            for (const Bytes& r : m.records)
                ASSERT_EQ(packer.add_record(r), 0);
            ASSERT_EQ(packer.end_member(), 0);
            streamed.push_back(sink.out.size());
        }
        ASSERT_EQ(packer.finish(), 0);
        // Each member's records have left before the next one starts: at
        // most the last few physical records stay behind.
        EXPECT_GT(streamed[0], 0u);
        EXPECT_GT(streamed[2], streamed[1]);
        EXPECT_LT(image.size() - streamed[2], image.size() / 4);
        EXPECT_EQ(sink.out, image);
        std::uint64_t records = 0;
        for (const PackMember& m : given)
            records += m.records.size();
        EXPECT_EQ(packer.records_packed(), records);
        EXPECT_GT(packer.archive_records(), 10u);

        readif::ArchiveFile file(sink.out);
        auto r = readif::read_file(file.path(), c.encryption != kEncryptNone ? kPassword : "");
        EXPECT_EQ(r.rc, 2);
        ASSERT_EQ(r.members.size(), given.size());
        for (std::size_t i = 0; i < given.size(); ++i) {
            EXPECT_EQ(r.members[i].name, given[i].name);
            EXPECT_EQ(r.members[i].records, given[i].records);
        }
    }
}

TEST(StreamingPacker, AFailedWriteEndsThePacking)
{
    // The sink refuses after 3000 bytes: the call in progress and every
    // later call report its code; nothing more is written.
    const std::vector<PackMember> given = members();
    VectorSink sink;
    sink.failAfter = 3000;
    ArchivePacker packer(options_of(kCases[1]), &sink);
    ASSERT_EQ(packer.start(), 0);
    int rc = 0;
    for (const PackMember& m : given) {
        if (rc == 0)
            rc = packer.begin_member(m);
        for (const Bytes& r : m.records)
            if (rc == 0)
                rc = packer.add_record(r);
        if (rc == 0)
            rc = packer.end_member();
    }
    EXPECT_EQ(rc, zc::system_error(ENOSPC));
    EXPECT_EQ(packer.finish(), zc::system_error(ENOSPC));
    EXPECT_LE(sink.out.size(), 3000u);
    EXPECT_EQ(packer.add_record(readif::bytes_of("late")), zc::system_error(ENOSPC));
}

TEST(StreamingPacker, RecordsBeyondTheLimitAreRefused)
{
    ArchivePacker packer(PackOptions{});
    ASSERT_EQ(packer.start(), 0);
    PackMemberInfo m;
    m.name = "BIG";
    ASSERT_EQ(packer.begin_member(m), 0);
    EXPECT_EQ(packer.add_record(Bytes(kMaxPackedRecord, 'x')), 0);
    EXPECT_EQ(packer.add_record(Bytes(kMaxPackedRecord + 1, 'x')), zc::kOutOfOrder);
}

}  // namespace
