// The decoder table and the one contract behind it: a context built by a
// method's entry decodes a block, laid out in a work buffer of the entry's
// layout as the block reader leaves it, and lists the records in a record
// index; nothing outside the context, the buffer and the index is used.
#include <gtest/gtest.h>

#include <cstring>

#include "adc_ring_blocks.h"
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

// What decoding a block after another in one context gives, decoding it
// apart gives too (CarriedState), damaged or not: the block in a context
// that decodes blocks apart and decoded a third block before, with the
// earlier block decoded apart in a context of its own and handed over to
// an in-order one; a block that asks for the earlier block's state is
// decoded again in that one. A method that carries nothing decodes a block
// alike whatever its context decoded before. For ADC, besides the encoder's
// blocks, a block that names a ring entry of the one before.
namespace {

readif::EncodedBlock ring_block(const adcring::Block& b)
{
    readif::EncodedBlock e;
    e.content = b.payload();
    e.recordCount = 1;
    e.origLength = static_cast<std::uint32_t>(b.data.size());
    return e;
}

struct Decoded {
    int rc;
    std::int32_t end;
    std::vector<Bytes> records;
};

Decoded decode_in(const MethodDecoder& d, void* context, const readif::EncodedBlock& block)
{
    Work w(d, block);
    const int rc = d.decode(context, w.input, w.output(), w.index);
    return {rc, w.index.end, rc == 0 ? w.records() : std::vector<Bytes>{}};
}

bool operator==(const Decoded& a, const Decoded& b) { return a.rc == b.rc && a.end == b.end && a.records == b.records; }

}  // namespace

TEST(DecoderTable, ABlockDecodedApartGivesWhatDecodingInOrderGives)
{
    for (int method : kDecodedMethods) {
        SCOPED_TRACE(method);
        const MethodDecoder& d = *method_decoder(method);
        const int charset = archive::kCharsetAscii;
        std::vector<std::pair<readif::EncodedBlock, readif::EncodedBlock>> pairs = {
            {readif::encode_block(method, charset, readif::make_records(200, false, 5)),
             readif::encode_block(method, charset, readif::make_records(150, false, 6))}};
        if (d.carried != nullptr)
            pairs.emplace_back(ring_block(adcring::literal_run(16382)),
                               ring_block(adcring::naming(16382, 7, {16382, 2})));
        const readif::EncodedBlock third = readif::encode_block(method, charset, readif::make_records(80, false, 9));
        for (const auto& [earlier, block] : pairs) {
            const std::size_t bits = 8 * block.content.size();
            for (std::size_t k = 0; k <= 64; ++k) {
                readif::EncodedBlock damaged = block;
                const std::size_t bit = (bits - 1) * k / 63;
                if (k < 64)  // the last one whole
                    damaged.content[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
                Context inOrder(d, charset), apartEarlier(d, charset), apart(d, charset), handedOver(d, charset);
                if (d.carried != nullptr) {
                    d.carried->decode_apart(apartEarlier.context);
                    d.carried->decode_apart(apart.context);
                }
                ASSERT_EQ(decode_in(d, inOrder.context, earlier).rc, 0);
                const Decoded expected = decode_in(d, inOrder.context, damaged);
                ASSERT_EQ(decode_in(d, apartEarlier.context, earlier).rc, 0);
                if (d.carried != nullptr)
                    d.carried->hand_over(apartEarlier.context, handedOver.context);
                ASSERT_EQ(decode_in(d, apart.context, third).rc, 0);
                Decoded got = decode_in(d, apart.context, damaged);
                if (got.rc == kNeedsEarlierBlocks) {
                    ASSERT_NE(d.carried, nullptr);
                    got = decode_in(d, handedOver.context, damaged);
                }
                EXPECT_EQ(got == expected, true) << "bit " << bit << ": " << got.rc << " " << expected.rc;
                if (k == 64) {
                    EXPECT_EQ(expected.rc, 0);
                }
            }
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
