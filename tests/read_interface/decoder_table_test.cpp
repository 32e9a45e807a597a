// The decoder table and the one contract behind it: a context built by a
// method's entry decodes a block, laid out in a work buffer of the entry's
// layout as the block reader leaves it, and lists the records in a record
// index; nothing outside the context, the buffer and the index is used.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/crypto/adc_frame.h"
#include "archive/format.h"
#include "methods/method_decoders.h"
#include "read_util.h"

namespace {

using readif::Bytes;

constexpr int kDecodedMethods[] = {0, 1, 2, 3, 4, 8, 9};

// A work buffer of the method's layout with a block placed the way the block
// reader places it: ADC behind the frame's first 26 bytes (of which the
// decoder reads the original length), DC8 behind its 2-byte length word.
class Work {
public:
    Work(const MethodDecoder& decoder, const readif::EncodedBlock& block, std::size_t blockSize = 32768)
        : layout_(decoder.layout(blockSize)), buffer_(layout_.total, 0xEE), spans_(decoder.maxRecords)
    {
        std::uint8_t* at = buffer_.data() + layout_.inputOffset;
        std::size_t length = block.content.size();
        if (decoder.method == archive::kMethodADC || decoder.method == archive::kMethodNDC) {
            std::uint8_t* origLength = at - archive::kAdcFrameLead + adc_frame::kOrigLength;  // 24 bits
            for (int i = 0; i < 3; ++i)
                origLength[i] = static_cast<std::uint8_t>(block.origLength >> (16 - 8 * i));
        } else if (decoder.method == archive::kMethodDC8 || decoder.method == archive::kMethodDC8Variant) {
            archive::put_be16(at, static_cast<std::uint32_t>(length));
            at += 2;  // the block reader keeps the length word and reports the bytes after it
        }
        std::memcpy(at, block.content.data(), block.content.size());
        input.lead = {buffer_.data(), layout_.inputOffset};
        input.block = {buffer_.data() + layout_.inputOffset, buffer_.size() - layout_.inputOffset};
        input.length = length;
        input.recordCount = block.recordCount;
        input.restoreOrder = block.restoreOrder;
        index = RecordIndex{spans_.data(), static_cast<std::uint32_t>(spans_.size())};
    }

    std::span<std::uint8_t> output() { return {buffer_.data() + layout_.outputOffset, layout_.outputRoom}; }
    // The listed records; a span outside the output fails the test.
    std::vector<Bytes> records()
    {
        std::vector<Bytes> out;
        EXPECT_LE(index.count, index.room);
        for (std::uint32_t i = 0; i < index.count && i < index.room; ++i) {
            const RecordSpan s = spans_[i];
            if (s.offset > output().size() || s.length > output().size() - s.offset) {
                ADD_FAILURE() << "record " << i << " lies outside the output";
                break;
            }
            out.emplace_back(output().data() + s.offset, output().data() + s.offset + s.length);
        }
        return out;
    }

    BlockInput input;
    RecordIndex index;

private:
    WorkLayout layout_;
    std::vector<std::uint8_t> buffer_;
    std::vector<RecordSpan> spans_;
};

struct Context {
    Context(const MethodDecoder& d, int charset) : decoder(d) { rc = d.create(d.method, charset, context); }
    ~Context()
    {
        if (context != nullptr) {
            EXPECT_EQ(decoder.release(context), 0);
        }
    }
    const MethodDecoder& decoder;
    void* context = nullptr;
    int rc = -99;
};

TEST(DecoderTable, OneEntryPerMethodTheReadSideDecodes)
{
    for (int method = 0; method < 16; ++method) {
        const bool decoded = method <= 4 || method == 8 || method == 9;
        const MethodDecoder* d = method_decoder(method);
        ASSERT_EQ(d != nullptr, decoded) << method;
        if (d != nullptr) {
            EXPECT_EQ(d->method, method);
            EXPECT_GT(d->maxRecords, 0u);
            const WorkLayout l = d->layout(32768);
            EXPECT_LE(l.outputOffset + l.outputRoom, l.inputOffset) << method;
            EXPECT_LT(l.inputOffset, l.total) << method;
        }
    }
    EXPECT_EQ(method_decoder(0x13), nullptr);  // the encryption kind is not part of the method
    EXPECT_EQ(method_decoder(-1), nullptr);
}

TEST(DecoderTable, EveryMethodListsTheRecordsOfItsEncodersBlocks)
{
    for (int method : kDecodedMethods)
        for (int charset : {archive::kCharsetEbcdic, archive::kCharsetAscii}) {
            SCOPED_TRACE(testing::Message() << "method " << method << " charset " << charset);
            const MethodDecoder& d = *method_decoder(method);
            const std::vector<Bytes> records = readif::make_records(120, charset == archive::kCharsetEbcdic, 7);
            Context ctx(d, charset);
            ASSERT_EQ(ctx.rc, 0);
            Work work(d, readif::encode_block(method, charset, records));
            ASSERT_EQ(d.decode(ctx.context, work.input, work.output(), work.index), 0);
            EXPECT_EQ(work.index.end, 0);
            EXPECT_EQ(work.records(), records);
        }
}

// Two contexts of one method decode two blocks in their own buffers, in
// turns; each block comes out whole, however the calls interleave.
TEST(DecoderTable, ContextsDecodeSideBySide)
{
    for (int method : kDecodedMethods) {
        SCOPED_TRACE(method);
        const MethodDecoder& d = *method_decoder(method);
        const std::vector<Bytes> first = readif::make_records(60, false, 1);
        const std::vector<Bytes> second = readif::make_records(90, false, 2);
        Context a(d, archive::kCharsetAscii), b(d, archive::kCharsetAscii);
        ASSERT_EQ(a.rc, 0);
        ASSERT_EQ(b.rc, 0);
        Work wa(d, readif::encode_block(method, archive::kCharsetAscii, first));
        Work wb(d, readif::encode_block(method, archive::kCharsetAscii, second));
        Work wa2(d, readif::encode_block(method, archive::kCharsetAscii, first));
        ASSERT_EQ(d.decode(a.context, wa.input, wa.output(), wa.index), 0);
        ASSERT_EQ(d.decode(b.context, wb.input, wb.output(), wb.index), 0);
        ASSERT_EQ(d.decode(a.context, wa2.input, wa2.output(), wa2.index), 0);
        EXPECT_EQ(wa.records(), first);
        EXPECT_EQ(wb.records(), second);
        EXPECT_EQ(wa2.records(), first);
    }
}

// What a context decoded before does not show in the next block, damaged
// or not: a block with a bit flipped (at places spread over it) decodes
// alike in a fresh context and in one that has just decoded another block. The blocks of a member are
// decoded in contexts of their own when they are decoded side by side.
TEST(DecoderTable, ABlockDecodesAlikeWhateverItsContextDecodedBefore)
{
    for (int method : kDecodedMethods) {
        SCOPED_TRACE(method);
        const MethodDecoder& d = *method_decoder(method);
        const readif::EncodedBlock earlier =
            readif::encode_block(method, archive::kCharsetAscii, readif::make_records(200, false, 5));
        const readif::EncodedBlock block =
            readif::encode_block(method, archive::kCharsetAscii, readif::make_records(150, false, 6));
        const std::size_t bits = 8 * block.content.size();
        for (std::size_t k = 0; k < 64; ++k) {
            const std::size_t bit = (bits - 1) * k / 63;
            const std::size_t at = bit / 8;
            readif::EncodedBlock damaged = block;
            damaged.content[at] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            Context fresh(d, archive::kCharsetAscii), used(d, archive::kCharsetAscii);
            Work before(d, earlier);
            ASSERT_EQ(d.decode(used.context, before.input, before.output(), before.index), 0);
            Work a(d, damaged), b(d, damaged);
            const int rcFresh = d.decode(fresh.context, a.input, a.output(), a.index);
            const int rcUsed = d.decode(used.context, b.input, b.output(), b.index);
            EXPECT_EQ(rcFresh, rcUsed) << "byte " << at;
            EXPECT_EQ(a.index.end, b.index.end) << "byte " << at;
            EXPECT_EQ(a.records(), b.records()) << "byte " << at;
        }
    }
}

// A data segment that announces no records leaves nothing to decode; DC8
// takes its count from the decoded block and decodes regardless.
TEST(DecoderTable, NoRecordsAnnouncedListsNothing)
{
    for (int method : kDecodedMethods) {
        SCOPED_TRACE(method);
        const MethodDecoder& d = *method_decoder(method);
        const std::vector<Bytes> records = readif::make_records(5, false, 3);
        Context ctx(d, archive::kCharsetAscii);
        Work work(d, readif::encode_block(method, archive::kCharsetAscii, records));
        work.input.recordCount = 0;
        ASSERT_EQ(d.decode(ctx.context, work.input, work.output(), work.index), 0);
        const bool countFromBlock = method == archive::kMethodDC8 || method == archive::kMethodDC8Variant;
        EXPECT_EQ(work.records(), countFromBlock ? records : std::vector<Bytes>{});
    }
}

// A record that cannot be listed ends the index with its code, after the
// records before it: a CX8 header length below the record prefix and DC8
// lengths with bit 31 set (25), a DC8 length past the record data (60).
TEST(DecoderTable, TheIndexEndsWithTheCodeOfARecordItCannotList)
{
    auto dc8_layout = [](std::uint32_t length) {
        Bytes l = readif::bytes_of("abcdef");
        for (std::uint32_t v : {length, 3u, 2u})  // the second record's length first, then the first's, the count
            for (int s = 24; s >= 0; s -= 8)
                l.push_back(static_cast<std::uint8_t>(v >> s));
        return l;
    };
    readif::EncodedBlock cx8;
    cx8.content = {0x00, 0x0D, 0x0B, 0, 0, 0, 7, 6, 3, 1, 2, 3, 0, 0, 0, 0x00, 0x06, 0x04, 'a', 'd', 'b', 'e', 'c'};
    cx8.recordCount = 3;
    const struct {
        const char* name;
        int method;
        readif::EncodedBlock block;
        std::vector<Bytes> listed;
        std::int32_t end;
    } cases[] = {
        {"CX8 length 3", archive::kMethodCX8, cx8, {readif::bytes_of("abc"), readif::bytes_of("de")}, 25},
        {"DC8 complete", archive::kMethodDC8, readif::encode_dc8_layout(archive::kCharsetAscii, dc8_layout(3)),
         {readif::bytes_of("abc"), readif::bytes_of("def")}, 0},
        {"DC8 bit 31", archive::kMethodDC8,
         readif::encode_dc8_layout(archive::kCharsetAscii, dc8_layout(0x80000003u)), {readif::bytes_of("abc")}, 25},
        {"DC8 past the data", archive::kMethodDC8Variant,
         readif::encode_dc8_layout(archive::kCharsetAscii, dc8_layout(4)), {readif::bytes_of("abc")}, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MethodDecoder& d = *method_decoder(c.method);
        Context ctx(d, archive::kCharsetAscii);
        Work work(d, c.block);
        ASSERT_EQ(d.decode(ctx.context, work.input, work.output(), work.index), 0);
        EXPECT_EQ(work.records(), c.listed);
        EXPECT_EQ(work.index.end, c.end);
    }
}

}  // namespace
