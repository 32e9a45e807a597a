// Decoding on worker threads: the same archives read with 1, 2 and 8
// threads give every call the same result, record for record and code for
// code. Every method and protection, several members, block attributes
// changing inside a member, members passed over as a whole and from their
// middle, next_element between records, and damaged archives: the same
// first error with the same records before it, and the same calls after it.
// ADC blocks that name phrase ring entries of the blocks before them decode
// as the ring's rules say with every thread count.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "adc_ring_blocks.h"
#include "archive/write/archive_sealer.h"
#include "read_util.h"
#include "support/codes.h"

namespace {

using namespace archive;
using readif::Bytes;

const std::string kPassword = "Geheim-42";
constexpr std::int32_t kMoreThreads[] = {2, 8};

// What the caller does besides asking for records.
enum class Walk {
    Records,               // every record, on after errors
    SkipEveryOtherMember,  // archive_position right after every other header
    SkipMidMember,         // archive_position after the 7th record of a member
    NextElementMidMember,  // archive_next_element every 11 records
    NextElementAlways,     // archive_next_element after every record
};
constexpr Walk kWalks[] = {Walk::Records, Walk::SkipEveryOtherMember, Walk::SkipMidMember,
                           Walk::NextElementMidMember, Walk::NextElementAlways};

struct Sample {
    std::string label;
    Bytes image;
    std::string password;
};

class Transcript {
public:
    Transcript(ArchiveHandle* h, std::ostringstream& out) : h_(h), out_(out) {}

    void member_state()
    {
        char name[256] = {};
        std::int32_t length = 254;
        MemberHeaderInfo info{};
        const std::int32_t rc = archive_get_header(h_, &length, name, &info);
        out_ << "  header " << rc << ' ' << std::string(name, static_cast<std::size_t>(std::max(length, 0)));
        for (std::int32_t request : {351, 360, 361, 362, 363, 364, 365, 366, 367}) {
            std::int32_t v = -1;
            out_ << ' ' << archive_get_value(h_, request, &v) << ':' << v;
        }
        SkippedElementNotice n{};
        archive_take_skipped(h_, &n);
        ArchiveTotals totals{};
        archive_end_member(h_, &totals);
        std::int32_t method = 0;
        archive_query_method(h_, &method);
        out_ << " skipped " << n.count << '/' << n.record << '/' << n.offset << " totals " << totals.records << '/'
             << totals.bytes.low << " method " << method << '\n';
    }

private:
    ArchiveHandle* h_;
    std::ostringstream& out_;
};

// Everything the calls of one walk returned, as text.
std::string transcript(const std::string& path, std::int32_t threads, const std::string& password, Walk walk)
{
    std::ostringstream out;
    readif::OpenArchive a(path, 0, threads);
    out << "open " << a.rc() << ' ' << a.info().info << ' ' << a.info().method << ' ' << a.info().elementType << '\n';
    if (a.rc() != 0)
        return out.str();
    ArchiveHandle* h = a.handle();
    Transcript t(h, out);
    bool passwordGiven = false;
    auto give_password = [&] {
        passwordGiven = true;
        out << "password "
            << archive_set_password(h, static_cast<std::int32_t>(password.size()),
                                    reinterpret_cast<const unsigned char*>(password.data()))
            << '\n';
    };
    if (!password.empty())
        give_password();
    t.member_state();
    int errors = 0, members = 0;
    long inMember = 0;
    for (int call = 0; call < 100000 && errors < 4; ++call) {
        std::int32_t length = -1;
        unsigned char* record = nullptr;
        const std::int32_t rc = archive_get_record(h, &length, &record);
        out << rc;
        if (rc == 0)
            out << ' ' << length << ' ' << std::string(reinterpret_cast<const char*>(record), static_cast<std::size_t>(length));
        out << '\n';
        if (rc == 0 || rc == Flow::SkipRecord) {
            ++inMember;
            if (walk == Walk::SkipMidMember && inMember == 7) {
                out << "skip " << archive_position(h, kSkipMember) << '\n';
                t.member_state();
            }
            if ((walk == Walk::NextElementMidMember && inMember % 11 == 5) || walk == Walk::NextElementAlways) {
                std::int32_t type = -1, method = -1;
                const std::int32_t next = archive_next_element(h, &type, &method);
                out << "next " << next << ' ' << type << ' ' << method << '\n';
            }
            continue;
        }
        if (rc == Flow::EndOfData)
            break;
        inMember = 0;
        t.member_state();
        if (rc == Flow::NextMember) {
            if (walk == Walk::SkipEveryOtherMember && ++members % 2 == 1) {
                out << "skip " << archive_position(h, kSkipMember) << '\n';
                t.member_state();
            }
            continue;
        }
        if (rc == Flow::PasswordQuestion && !password.empty() && !passwordGiven) {
            give_password();
            continue;
        }
        ++errors;
    }
    const ArchiveCloseCounts counts = a.close();
    out << "close " << a.closeRc() << ' ' << counts.records << ' ' << counts.bytes.low << ' ' << counts.archiveRecords
        << ' ' << counts.archiveBytes.low << '\n';
    return out.str();
}

// The first line where two transcripts part, for the failure message.
std::string first_difference(const std::string& a, const std::string& b)
{
    std::istringstream x(a), y(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool ha = static_cast<bool>(std::getline(x, la)), hb = static_cast<bool>(std::getline(y, lb));
        if (!ha && !hb)
            return "none";
        if (la != lb || ha != hb)
            return "line " + std::to_string(line) + ":\n  one thread: " + la.substr(0, 120) +
                   "\n  more:       " + lb.substr(0, 120);
    }
}

// Reads the archive with one thread and with more, walk by walk.
void expect_same_for_every_thread_count(const Sample& s, std::initializer_list<Walk> walks)
{
    readif::ArchiveFile file(s.image);
    for (Walk walk : walks) {
        const std::string one = transcript(file.path(), 1, s.password, walk);
        for (std::int32_t threads : kMoreThreads) {
            const std::string more = transcript(file.path(), threads, s.password, walk);
            EXPECT_EQ(one == more, true) << s.label << ", walk " << static_cast<int>(walk) << ", " << threads
                                         << " threads, first difference at " << first_difference(one, more);
        }
    }
}

std::vector<Sample> packed_samples()
{
    std::vector<Sample> out;
    int n = 0;
    for (int method : {kMethodCX8, kMethodCX7, kMethodVR8, kMethodADC, kMethodNDC, kMethodDC8, kMethodDC8Variant}) {
        const bool adcFamily = method == kMethodADC || method == kMethodNDC;
        for (int encryption : {kEncryptNone, kEncryptOwn, kEncryptAes}) {
            if (encryption != kEncryptNone && !adcFamily)
                continue;
            ++n;
            const bool character = method == kMethodCX7;
            const bool ebcdic = n % 2 == 0;
            PackOptions o;
            o.method = method;
            o.charset = ebcdic ? kCharsetEbcdic : kCharsetAscii;
            o.storage = character ? StorageForm::CharacterLines
                                  : (n % 3 == 0 ? StorageForm::FixedRecords : StorageForm::LengthPrefixed);
            o.checkWords = o.storage == StorageForm::FixedRecords;
            o.security = !character;  // trailers whose counts are checked
            o.encryption = encryption;
            o.password = encryption != kEncryptNone ? kPassword : "";
            o.blockBytes = 1500;  // many blocks per member
            std::vector<PackMember> members(3);
            members[0].name = "EINS";
            members[0].records = method == kMethodNDC ? readif::random_records(120, 90, 3)
                                                      : readif::make_records(300, ebcdic, 21);
            members[1].name = "ZWEI";
            members[1].records = readif::make_records(140, ebcdic, 22);
            members[2].name = "DREI";
            members[2].records = readif::make_records(1, ebcdic, 23);
            Sample s{"method " + std::to_string(method) + " encryption " + std::to_string(encryption), {},
                     o.password};
            EXPECT_EQ(pack_archive(o, members, s.image), 0) << s.label;
            out.push_back(std::move(s));
        }
    }
    return out;
}

MemberFields member(const std::string& name)
{
    static std::vector<Bytes> names;  // keeps the spans alive
    names.push_back(readif::bytes_of(name));
    MemberFields m;
    m.name = names.back();
    return m;
}

// A member whose blocks change method, character set and block size, a few
// blocks of each, and a second member.
Sample changing_blocks()
{
    ArchiveSealer sealer({});
    WriterOptions o;
    o.sealer = &sealer;
    ArchiveWriter w(o);
    w.add_member_header(member("MIX"));
    std::uint32_t seed = 40;
    auto blocks = [&](int method, int charset, int count, int blockSizeIndex) {
        for (int i = 0; i < count; ++i)
            readif::add_block(w, method, charset, readif::make_records(20, charset == kCharsetEbcdic, ++seed),
                              blockSizeIndex);
    };
    blocks(kMethodCX8, kCharsetAscii, 4, 8);
    blocks(kMethodADC, kCharsetAscii, 5, 8);
    blocks(kMethodDC8, kCharsetAscii, 3, 3);
    blocks(kMethodCX8, kCharsetEbcdic, 3, 12);
    blocks(kMethodVR8, kCharsetAscii, 4, 8);
    w.add_member_header(member("NEXT"));
    blocks(kMethodDC8, kCharsetEbcdic, 6, 8);
    EXPECT_EQ(w.finish(), 0);
    return {"changing blocks", w.image(), ""};
}

// An ADC block of one record, written bit by bit.
void add_ring_block(ArchiveWriter& w, const adcring::Block& b, int charset = kCharsetAscii)
{
    BlockFields s;
    s.method = kMethodADC;
    s.charset = charset;
    s.origLength = static_cast<std::uint32_t>(b.data.size());
    s.lengthSectionSize = 4;
    s.originalRecords = 1;
    s.originalBytes = b.data.size();
    ASSERT_EQ(w.add_block(s, b.payload()), 0);
}

// The ring after a literal run of 16382: slot 16383 holds its last literal,
// (16382, 2); a block naming it turns it into (prefix + 3, length + 1).
const adcring::Block kFiller = adcring::literal_run(16382);
const adcring::Block kShort = adcring::literal_run(20);  // entries 1 to 21 only
const adcring::Block kNamesFiller = adcring::naming(16382, 7, {16382, 2});
const adcring::Block kNamesPrevious = adcring::naming(16383, 7, {16385, 3});  // after kNamesFiller
const adcring::Block kNamesPreviousAgain = adcring::naming(16384, 7, {16386, 4});  // after kNamesPrevious
const adcring::Block kNamesFreshRing = adcring::naming(16382, 7, {0, 0});  // a ring nothing wrote to

// Blocks naming ring entries of the blocks before them: in one member, past
// a short block that leaves slot 16383 alone, across a member boundary; a
// method change and a character set change, after which the ring is new.
Sample ring_blocks()
{
    ArchiveSealer sealer({});
    WriterOptions o;
    o.sealer = &sealer;
    ArchiveWriter w(o);
    w.add_member_header(member("RING"));
    for (const adcring::Block* b : {&kFiller, &kShort, &kNamesFiller, &kNamesPrevious})
        add_ring_block(w, *b);
    w.add_member_header(member("NEXT"));
    add_ring_block(w, kNamesPreviousAgain);
    readif::add_block(w, kMethodCX8, kCharsetAscii, readif::make_records(3, false, 50));
    add_ring_block(w, kNamesFreshRing);
    w.add_member_header(member("CHARSET"));
    add_ring_block(w, kFiller);
    add_ring_block(w, kNamesFreshRing, kCharsetEbcdic);
    EXPECT_EQ(w.finish(), 0);
    return {"ADC blocks naming ring entries of earlier blocks", w.image(), ""};
}

// The sample with one bit flipped at evenly spread places, and cut short.
std::vector<Sample> damaged(const Sample& s, int places)
{
    std::vector<Sample> out;
    const std::size_t size = s.image.size();
    for (int k = 0; k < places; ++k) {
        const std::size_t at = 4 + (size - 4) * static_cast<std::size_t>(k) / static_cast<std::size_t>(places);
        Sample d{s.label + ", bit flipped at " + std::to_string(at), s.image, s.password};
        d.image[at] ^= static_cast<std::uint8_t>(1u << (k % 8));
        out.push_back(std::move(d));
    }
    for (std::size_t cut : {size / 3, size / 2 + 7, size - 5}) {
        Sample d{s.label + ", cut at " + std::to_string(cut), s.image, s.password};
        d.image.resize(cut);
        out.push_back(std::move(d));
    }
    return out;
}

TEST(ParallelDecoding, EveryMethodAndProtectionGivesTheSameCalls)
{
    for (const Sample& s : packed_samples())
        expect_same_for_every_thread_count(s, {kWalks[0], kWalks[1], kWalks[2], kWalks[3], kWalks[4]});
}

TEST(ParallelDecoding, BlockAttributesChangingInsideAMember)
{
    const Sample s = changing_blocks();
    expect_same_for_every_thread_count(s, {kWalks[0], kWalks[1], kWalks[2], kWalks[3], kWalks[4]});
}

// Blocks read ahead and passed over before any worker took them leave
// their jobs behind in the queue; once their slots hold later blocks, no
// thread may take those jobs (it decoded a later block's slot beside the
// thread that owned it, and the run could hang). Depends on timing, so the
// walk is repeated.
TEST(ParallelDecoding, JobsOfBlocksPassedOverAreNeverTakenLater)
{
    const Sample s = changing_blocks();
    readif::ArchiveFile file(s.image);
    for (Walk walk : {Walk::NextElementAlways, Walk::SkipMidMember}) {
        const std::string one = transcript(file.path(), 1, s.password, walk);
        for (int round = 0; round < 150; ++round) {
            const std::string two = transcript(file.path(), 2, s.password, walk);
            ASSERT_EQ(one == two, true) << "walk " << static_cast<int>(walk) << ", round " << round
                                        << ", first difference at " << first_difference(one, two);
        }
    }
}

TEST(ParallelDecoding, AdcBlocksNamingRingEntriesOfEarlierBlocksGiveTheSameCalls)
{
    const Sample s = ring_blocks();
    expect_same_for_every_thread_count(s, {kWalks[0], kWalks[1], kWalks[2], kWalks[3], kWalks[4]});
}

TEST(ParallelDecoding, AdcBlocksNamingRingEntriesOfEarlierBlocksDecodeByTheRingsRules)
{
    const Sample s = ring_blocks();
    readif::ArchiveFile file(s.image);
    const std::vector<Bytes> cx8 = readif::make_records(3, false, 50);
    std::vector<Bytes> expected = {kFiller.data, kShort.data, kNamesFiller.data, kNamesPrevious.data,
                                   kNamesPreviousAgain.data};
    expected.insert(expected.end(), cx8.begin(), cx8.end());
    for (const adcring::Block* b : {&kNamesFreshRing, &kFiller, &kNamesFreshRing})
        expected.push_back(b->data);
    for (std::int32_t threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        readif::OpenArchive a(file.path(), 0, threads);
        ASSERT_EQ(a.rc(), 0);
        const readif::ReadResult r = readif::read_all(a.handle());
        // The second member, the method change and back, the third member,
        // the character set change.
        EXPECT_EQ(r.codes, (std::vector<std::int32_t>{6, 6, 6, 6, 6, 2}));
        std::vector<Bytes> records;
        for (const readif::Member& m : r.members)
            records.insert(records.end(), m.records.begin(), m.records.end());
        EXPECT_EQ(records == expected, true);
    }
}

// A block that is passed over, with the rest of its member or as the
// element next_element reads, is not decoded: its ring entries are not the
// next block's, even when it was decoded ahead on a worker thread.
TEST(ParallelDecoding, AdcBlockPassedOverLeavesTheRingAlone)
{
    ArchiveSealer sealer({});
    WriterOptions o;
    o.sealer = &sealer;
    ArchiveWriter w(o);
    w.add_member_header(member("FIRST"));
    add_ring_block(w, kShort);
    add_ring_block(w, kFiller);
    w.add_member_header(member("SECOND"));
    add_ring_block(w, kNamesFreshRing);
    ASSERT_EQ(w.finish(), 0);
    readif::ArchiveFile file(w.image());
    enum class After { Nothing, Position, NextElement };
    const struct {
        After after;
        std::vector<Bytes> records;
        std::vector<std::int32_t> codes;
    } cases[] = {
        // Read in full, the filler's entry (16382, 2) is in slot 16383: the
        // last block copies two bytes more than its record holds.
        {After::Nothing, {kShort.data, kFiller.data}, {6, 73}},
        {After::Position, {kShort.data, kNamesFreshRing.data}, {2}},
        {After::NextElement, {kShort.data, kNamesFreshRing.data}, {6, 2}},
    };
    for (const auto& c : cases) {
        for (std::int32_t threads : {1, 2, 8}) {
            SCOPED_TRACE(testing::Message() << "case " << static_cast<int>(c.after) << ", " << threads << " threads");
            readif::OpenArchive a(file.path(), 0, threads);
            ASSERT_EQ(a.rc(), 0);
            std::vector<Bytes> records;
            std::vector<std::int32_t> codes;
            for (int call = 0; call < 20; ++call) {
                std::int32_t length = 0;
                unsigned char* record = nullptr;
                const std::int32_t rc = archive_get_record(a.handle(), &length, &record);
                if (rc != 0) {
                    codes.push_back(rc);
                    if (rc == Flow::NextMember)
                        continue;
                    break;
                }
                records.emplace_back(record, record + length);
                if (records.size() == 1 && c.after == After::Position) {
                    ASSERT_EQ(archive_position(a.handle(), kSkipMember), 0);
                } else if (records.size() == 1 && c.after == After::NextElement) {
                    std::int32_t type = -1, method = -1;
                    ASSERT_EQ(archive_next_element(a.handle(), &type, &method), 0);
                }
            }
            EXPECT_EQ(records == c.records, true);
            EXPECT_EQ(codes, c.codes);
        }
    }
}

TEST(ParallelDecoding, DamagedArchivesGiveTheSameFirstErrorAndWhatFollows)
{
    std::vector<Sample> samples = packed_samples();
    samples.push_back(changing_blocks());
    samples.push_back(ring_blocks());
    for (const Sample& s : samples)
        for (const Sample& d : damaged(s, 24))
            expect_same_for_every_thread_count(d, {Walk::Records, Walk::SkipEveryOtherMember});
}

TEST(ParallelDecoding, WrongPasswordAndNoPassword)
{
    for (const Sample& s : packed_samples()) {
        if (s.password.empty())
            continue;
        expect_same_for_every_thread_count({s.label + ", wrong password", s.image, "Falsch-1"}, {Walk::Records});
        expect_same_for_every_thread_count({s.label + ", no password", s.image, ""}, {Walk::Records});
    }
}

TEST(ParallelDecoding, ThreadsAreSetBeforeTheArchiveIsOpened)
{
    const Sample s = packed_samples().front();
    readif::ArchiveFile file(s.image);
    ArchiveHandle* h = nullptr;
    ASSERT_EQ(archive_begin(&h, 0, file.path().c_str(), 0), 0);
    EXPECT_EQ(archive_set_threads(h, -1), zc::kOutOfOrder);
    EXPECT_EQ(archive_set_threads(h, 65), zc::kOutOfOrder);
    EXPECT_EQ(archive_set_threads(h, 64), 0);
    EXPECT_EQ(archive_set_threads(h, 0), 0);
    ArchiveFileAttributes attributes{};
    char name[256] = {};
    std::int32_t nameLength = 254;
    ASSERT_EQ(archive_open_file(h, &attributes, name, &nameLength), 0);
    ArchiveOpenInfo info{};
    ASSERT_EQ(archive_open(h, &info), 0);
    EXPECT_EQ(archive_set_threads(h, 2), zc::kOutOfOrder);
    ArchiveCloseCounts counts{};
    EXPECT_EQ(archive_close(&h, &counts), 0);
}

}  // namespace
