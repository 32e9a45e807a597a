// Packing on worker threads: the archive is the same byte for byte with 1,
// 2 and 8 threads for every method, storage form and cipher (the blocks go
// to whichever encoder is free, so an encoder that let one block shape the
// next would show here), and it reads back whole. A failure (a refused
// block, a failed write, a record beyond the limit) ends the packing the
// same way for every number of threads.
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
    std::size_t blockBytes;
};

const Case kCases[] = {
    {"cx8", kMethodCX8, StorageForm::LengthPrefixed, kEncryptNone, false, true, 1500},
    {"cx7 lines", kMethodCX7, StorageForm::CharacterLines, kEncryptNone, false, false, 1500},
    {"vr8 fixed, secure", kMethodVR8, StorageForm::FixedRecords, kEncryptNone, true, false, 1500},
    {"adc", kMethodADC, StorageForm::LengthPrefixed, kEncryptNone, false, false, 0},
    {"adc small blocks, secure", kMethodADC, StorageForm::FixedRecords, kEncryptNone, true, true, 1200},
    {"adc own cipher", kMethodADC, StorageForm::LengthPrefixed, kEncryptOwn, true, false, 1200},
    {"adc aes", kMethodADC, StorageForm::LengthPrefixed, kEncryptAes, true, true, 1200},
    {"ndc aes", kMethodNDC, StorageForm::FixedRecords, kEncryptAes, true, false, 1200},
    {"ndc own cipher", kMethodNDC, StorageForm::LengthPrefixed, kEncryptOwn, false, false, 0},
    {"dc8", kMethodDC8, StorageForm::LengthPrefixed, kEncryptNone, false, true, 0},
    {"dc8 small blocks", kMethodDC8, StorageForm::FixedRecords, kEncryptNone, false, false, 1500},
    {"dc8 variant", kMethodDC8Variant, StorageForm::LengthPrefixed, kEncryptNone, false, false, 1500},
};

const char* const kPassword = "threads";

// Members of several blocks each, an empty one and one of a single record.
std::vector<PackMember> members()
{
    std::vector<PackMember> m(4);
    const std::size_t counts[] = {700, 0, 1, 450};
    for (std::size_t i = 0; i < m.size(); ++i) {
        m[i].name = "MEMBER." + std::to_string(i);
        m[i].records = readif::make_records(counts[i], i % 2 == 0, static_cast<std::uint32_t>(i + 11));
    }
    m[3].records.push_back(Bytes(9000, 0x40));  // a block of its own in the small-block cases
    return m;
}

PackOptions options_of(const Case& c, int threads)
{
    PackOptions o;
    o.method = c.method;
    o.storage = c.storage;
    o.charset = kCharsetEbcdic;
    o.encryption = c.encryption;
    o.password = c.encryption != kEncryptNone ? kPassword : "";
    o.security = c.security;
    o.checkWords = c.checkWords;
    o.recordLength = c.storage == StorageForm::CharacterLines ? 200 : 1024;
    o.blockBytes = c.blockBytes;
    o.threads = threads;
    return o;
}

// Packs the members through a packer with a sink: 0 and the bytes, or the
// first failure.
struct Packed {
    int rc = 0;
    Bytes bytes;
};

Packed pack_streamed(const PackOptions& o, const std::vector<PackMember>& given, long failAfter = -1)
{
    VectorSink sink;
    sink.failAfter = failAfter;
    ArchivePacker packer(o, &sink);
    Packed p;
    p.rc = packer.start();
    for (const PackMember& m : given) {
        if (p.rc == 0)
            p.rc = packer.begin_member(m);
        for (const Bytes& r : m.records)
            if (p.rc == 0)
                p.rc = packer.add_record(r);
        if (p.rc == 0)
            p.rc = packer.end_member();
    }
    if (p.rc == 0)
        p.rc = packer.finish();
    // Once failed, every call says so.
    if (p.rc != 0) {
        EXPECT_EQ(packer.finish(), p.rc);
    }
    p.bytes = std::move(sink.out);
    return p;
}

TEST(ParallelPacking, TheArchiveIsTheSameForEveryNumberOfThreads)
{
    const std::vector<PackMember> given = members();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Bytes one;
        ASSERT_EQ(pack_archive(options_of(c, 1), given, one), 0);
        for (int threads : {2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            Bytes image;
            ASSERT_EQ(pack_archive(options_of(c, threads), given, image), 0);
            EXPECT_TRUE(image == one);
            const Packed streamed = pack_streamed(options_of(c, threads), given);
            ASSERT_EQ(streamed.rc, 0);
            EXPECT_TRUE(streamed.bytes == one);
        }
        readif::ArchiveFile file(one);
        auto r = readif::read_file(file.path(), c.encryption != kEncryptNone ? kPassword : "");
        EXPECT_EQ(r.rc, 2);
        ASSERT_EQ(r.members.size(), given.size());
        for (std::size_t i = 0; i < given.size(); ++i) {
            EXPECT_EQ(r.members[i].name, given[i].name);
            EXPECT_TRUE(r.members[i].records == given[i].records) << "member " << i;
        }
    }
}

TEST(ParallelPacking, AFailureEndsThePackingTheSameWayForEveryNumberOfThreads)
{
    // A block its encoder refuses (early, in the middle of a member, the
    // last one), a write that fails part way, and both: the first failure
    // in the archive's order is the packing's, and what reached the sink
    // before it is the same.
    const std::vector<PackMember> given = members();
    struct Failure {
        const char* name;
        long refusedBlock;  // 0: none
        long failAfter;     // -1: none
    };
    const Failure failures[] = {
        {"first block refused", 1, -1},
        {"block in the middle refused", 9, -1},
        {"block of the last member refused", 40, -1},
        {"write fails", 0, 6000},
        {"write fails after the refused block", 9, 40000},
        {"write fails before the refused block", 40, 6000},
    };
    const int refusal = code(Msg::BadData);
    for (const Case& c : {kCases[0], kCases[4], kCases[6], kCases[10]})
    for (const Failure& f : failures) {
        SCOPED_TRACE(std::string(c.name) + ", " + f.name);
        Packed expected;
        for (int threads : {1, 2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            pack_refuse_block_at(f.refusedBlock, refusal);
            const Packed p = pack_streamed(options_of(c, threads), given, f.failAfter);
            pack_refuse_block_at(0, 0);
            if (threads == 1) {
                expected = p;
                EXPECT_NE(p.rc, 0);
                continue;
            }
            EXPECT_EQ(p.rc, expected.rc);
            EXPECT_TRUE(p.bytes == expected.bytes);
        }
        const bool writeFirst = f.failAfter >= 0 && (f.refusedBlock == 0 || f.failAfter < 10000);
        EXPECT_EQ(expected.rc, writeFirst ? zc::system_error(ENOSPC) : refusal);
    }
}

TEST(ParallelPacking, ARecordBeyondTheLimitComesAfterAnEarlierFailedBlock)
{
    // The record is refused on the spot; a block handed out before it that
    // failed is reported instead, as one thread would have reported it
    // when the block was made.
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        PackOptions o = options_of(kCases[4], threads);
        ArchivePacker packer(o);
        ASSERT_EQ(packer.start(), 0);
        PackMemberInfo m;
        m.name = "BIG";
        ASSERT_EQ(packer.begin_member(m), 0);
        const std::vector<Bytes> records = readif::make_records(300, true, 5);
        pack_refuse_block_at(3, code(Msg::BadData));
        int rc = 0;
        for (const Bytes& r : records)
            if (rc == 0)
                rc = packer.add_record(r);
        pack_refuse_block_at(0, 0);
        if (rc == 0)
            rc = packer.add_record(Bytes(kMaxPackedRecord + 1, 'x'));
        EXPECT_EQ(rc, code(Msg::BadData));
        EXPECT_EQ(packer.settle(), code(Msg::BadData));
    }
}

}  // namespace
