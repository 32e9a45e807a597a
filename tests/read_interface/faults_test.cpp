// Wrong and missing passwords, damaged blocks and bytes flipped anywhere in
// an archive: every read ends with a code, never with other records.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "read_util.h"

namespace {

using namespace archive;
using readif::Bytes;

// The wrong passwords below are near misses of this exact text, so a change here needs new near
// misses there.
const std::string kPassword = "Geheim-42";

// A failed pack is only recorded, since a gtest ASSERT cannot leave a function that returns a
// value. The image comes back either way, and the caller goes on with whatever it holds.
Bytes packed(int method, int encryption, const std::vector<PackMember>& members, bool security = false)
{
    PackOptions o;
    o.method = method;
    o.encryption = encryption;
    o.password = encryption != kEncryptNone ? kPassword : "";
    o.security = security;
    o.blockBytes = 2000;
    Bytes image;
    EXPECT_EQ(pack_archive(o, members, image), 0);
    return image;
}

std::vector<PackMember> two_members()
{
    std::vector<PackMember> members(2);
    members[0].name = "EINS";
    members[0].records = readif::make_records(120, false, 31);
    members[1].name = "ZWEI";
    members[1].records = readif::make_records(60, false, 32);
    return members;
}

// Flattens in member order and drops names and member borders, so a comparison sees the content
// and order of the records but not which member held them.
std::vector<Bytes> all_records(const std::vector<PackMember>& members)
{
    std::vector<Bytes> all;
    for (const auto& m : members)
        all.insert(all.end(), m.records.begin(), m.records.end());
    return all;
}

// Same flattening for a read result, so that what was packed and what was read compare with a
// plain ==.
std::vector<Bytes> all_records(const readif::ReadResult& r)
{
    std::vector<Bytes> all;
    for (const auto& m : r.members)
        all.insert(all.end(), m.records.begin(), m.records.end());
    return all;
}

TEST(ReadInterfaceFaults, WrongPasswordIs29WithoutRecords)
{
    auto members = two_members();
    for (int encryption : {kEncryptOwn, kEncryptAes}) {
        SCOPED_TRACE(encryption);
        readif::ArchiveFile file(packed(kMethodADC, encryption, members));
        // Other case in the first letter, other last digit, a mere prefix, and the full password
        // with one character too many: a check that ignores case or compares only the shorter
        // length would let one of them through.
        for (const char* wrong : {"geheim-42", "Geheim-43", "G", "Geheim-42x"}) {
            SCOPED_TRACE(wrong);
            auto r = readif::read_file(file.path(), wrong);
            EXPECT_EQ(r.rc, 29);
            EXPECT_TRUE(all_records(r).empty());
        }
        // The same file must still read to the end, code 2, with the right password. This ties the
        // 29 above to the password and not to the archive.
        auto right = readif::read_file(file.path(), kPassword);
        EXPECT_EQ(right.rc, 2);
        EXPECT_EQ(all_records(right), all_records(members));
    }
}

TEST(ReadInterfaceFaults, MissingPasswordAsksOnceThenTheBlockFails)
{
    auto members = two_members();
    readif::ArchiveFile file(packed(kMethodADC, kEncryptOwn, members));
    {
        readif::OpenArchive a(file.path());
        ASSERT_EQ(a.rc(), 0);
        std::int32_t length = 0;
        unsigned char* record = nullptr;
        EXPECT_EQ(archive_get_record(a.handle(), &length, &record), 7);
        EXPECT_EQ(archive_get_record(a.handle(), &length, &record), 7);  // once more for the pending element
        EXPECT_EQ(archive_get_record(a.handle(), &length, &record), 29); // then its block cannot be opened
    }
    {
        // A password given after the question reads the pending block.
        readif::OpenArchive a(file.path());
        ASSERT_EQ(a.rc(), 0);
        std::int32_t length = 0;
        unsigned char* record = nullptr;
        EXPECT_EQ(archive_get_record(a.handle(), &length, &record), 7);
        // The length is passed explicitly and excludes the terminating null.
        ASSERT_EQ(archive_set_password(a.handle(), static_cast<std::int32_t>(kPassword.size()),
                                       reinterpret_cast<const unsigned char*>(kPassword.data())),
                  0);
        // Continues on the same handle after the 7. Expecting all records of both members shows
        // that the question used up none of them.
        auto r = readif::read_all(a.handle());
        EXPECT_EQ(r.rc, 2);
        EXPECT_EQ(all_records(r), all_records(members));
    }
}

// Flips one bit of the image at a time.
struct FlipOutcome {
    // success + failed is the number of positions tried; differing counts a subset of success.
    int success = 0;
    int failed = 0;
    int differing = 0;  // successful reads whose records differ
};

// At most about 600 positions, spread over the whole image.
FlipOutcome flip_bytes(const Bytes& image, const std::vector<Bytes>& expected, const std::string& password)
{
    // The + 1 keeps the step above zero for images under 600 bytes, where every byte is tried. An
    // image of 6000 bytes gives step 11 and 546 positions, 0 to 5995.
    std::size_t step = image.size() / 600 + 1;
    FlipOutcome o;
    testutil::TempDir dir;
    std::string path = dir.file("t.zlt");
    for (std::size_t at = 0; at < image.size(); at += step) {
        // A fresh copy each time, so damage never adds up and exactly one bit differs from the
        // good image.
        Bytes damaged = image;
        // The bit follows from the position: byte 11 gets 0x08, byte 22 gets 0x40.
        damaged[at] ^= static_cast<std::uint8_t>(0x01 << (at % 8));
        testutil::write_file(path, damaged);
        auto r = readif::read_file(path, password);
        EXPECT_NE(r.rc, -99) << at;  // every read ends
        // Only reads that end with 2 are compared; records delivered before an error code do not
        // enter the counts.
        if (r.rc == 2) {
            ++o.success;
            if (all_records(r) != expected)
                ++o.differing;
        } else {
            ++o.failed;
        }
    }
    return o;
}

TEST(ReadInterfaceFaults, FlippedBytesInProtectedArchivesNeverGiveOtherRecords)
{
    std::vector<PackMember> members(1);
    members[0].name = "T";
    members[0].records = readif::make_records(40, false, 5);
    for (int encryption : {kEncryptNone, kEncryptOwn, kEncryptAes}) {
        SCOPED_TRACE(encryption);
        // ADC blocks carry their checks; with security the trailers count.
        Bytes image = packed(kMethodADC, encryption, members, true);
        // Uses the encryption constant as a truth value, which relies on kEncryptNone being 0.
        auto o = flip_bytes(image, members[0].records, encryption ? kPassword : "");
        // A flip may go unnoticed, but in fewer than half of the positions, and then the records
        // must be the original ones.
        EXPECT_GT(o.failed, o.success);
        EXPECT_EQ(o.differing, 0);
    }
}

TEST(ReadInterfaceFaults, FlippedBytesInEveryMethodEndWithACode)
{
    std::vector<PackMember> members(1);
    members[0].name = "T";
    members[0].records = readif::make_records(30, true, 6);
    for (int method : {kMethodCX8, kMethodCX7, kMethodVR8, kMethodDC8, kMethodDC8Variant}) {
        SCOPED_TRACE(method);
        PackOptions po;
        po.method = method;
        // Goes with the true passed to make_records; the tests that pass false leave the charset
        // at its default.
        po.charset = kCharsetEbcdic;
        Bytes image;
        ASSERT_EQ(pack_archive(po, members, image), 0);
        auto o = flip_bytes(image, members[0].records, "");
        EXPECT_GT(o.failed, 0);  // the sanitizer build watches every read
    }
}

// Codes whose numbers mean something else to the user: a password, an
// empty definitions file, a DTAUS record sequence, a rewind, cut records.
bool misleading_for_damage(std::int32_t rc, int method)
{
    switch (rc) {
    case 7: case 29: case 30: case 50: case 66: case 71: case 72:
        return true;
    // So 74 is accepted for CX7 and counts as misleading for the other five methods tested.
    case 74:  // the CX7 check character; VR8's check byte has 145
        return method != kMethodCX7;
    // This includes 2, so a flip that the read does not notice passes here.
    default:
        return false;
    }
}

TEST(ReadInterfaceFaults, DamageInUnencryptedArchivesNeverGivesCodesOfOtherMeaning)
{
    std::vector<PackMember> members(2);
    members[0].name = "T";
    members[0].records = readif::make_records(40, true, 7);
    members[1].name = "U";
    members[1].records = readif::make_records(25, true, 8);
    testutil::TempDir dir;
    const std::string path = dir.file("f.zlt");
    for (int method : {kMethodCX8, kMethodCX7, kMethodVR8, kMethodADC, kMethodDC8, kMethodDC8Variant}) {
        SCOPED_TRACE(method);
        PackOptions po;
        po.method = method;
        po.charset = kCharsetEbcdic;
        po.blockBytes = 1500;
        Bytes image;
        ASSERT_EQ(pack_archive(po, members, image), 0);
        std::set<std::int32_t> codes;
        // For 4000 bytes the step is 21, which gives 191 positions and, with two bits each, 382
        // reads per method.
        std::size_t step = image.size() / 200 + 1;
        for (std::size_t at = 0; at < image.size(); at += step) {
            for (int bit : {0, 5}) {
                Bytes damaged = image;
                // The two bits are 5 apart modulo 8 and so never the same: byte 21 gets 0x20, then
                // 0x04.
                damaged[at] ^= static_cast<std::uint8_t>(1 << ((at + bit) % 8));
                testutil::write_file(path, damaged);
                std::int32_t rc = readif::read_file(path).rc;
                codes.insert(rc);
                EXPECT_FALSE(misleading_for_damage(rc, method)) << "byte " << at << ": code " << rc;
            }
        }
        // At least two different codes must turn up, or the flips would not have influenced the
        // outcome at all.
        EXPECT_GT(codes.size(), 1u);
    }
}

TEST(ReadInterfaceFaults, DamagedAdcPayload)
{
    auto members = two_members();
    for (int encryption : {kEncryptNone, kEncryptOwn}) {
        SCOPED_TRACE(encryption);
        Bytes image = packed(kMethodADC, encryption, members);
        // The first block's end marker; a byte 30 before it lies in the
        // payload's last 64 bytes.
        const Bytes marker = readif::bytes_of("ZOLT");
        auto it = std::search(image.begin(), image.end(), marker.begin(), marker.end());
        ASSERT_NE(it, image.end());
        // Needs the marker at least 30 bytes into the image, as the subtraction is unsigned. A
        // marker at 1200 puts the damage at 1170.
        std::size_t at = static_cast<std::size_t>(it - image.begin()) - 30;
        image[at] ^= 0x5A;
        readif::ArchiveFile file(image);
        auto r = readif::read_file(file.path(), encryption ? kPassword : "");
        // With encryption the damage may also surface as 29, the code for a wrong password, even
        // though the password is right.
        if (encryption)
            EXPECT_TRUE(r.rc == 63 || r.rc == 29) << r.rc;
        else
            EXPECT_EQ(r.rc, 63);
        // Covers both members: the damaged first block yields no records, and the read does not
        // skip ahead to later ones.
        EXPECT_TRUE(all_records(r).empty());
    }
}

}  // namespace
