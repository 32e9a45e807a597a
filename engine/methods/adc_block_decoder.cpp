/*
 * Unpacks one compressed block into a table of 32-bit record lengths followed by the joined record
 * bytes, then lists the records as spans for the caller. adc_decode_records takes the original
 * length from the frame in front of the payload and calls adc_decode_block, which decodes the
 * length section, decodes or copies the data section, and undoes the transforms announced by the
 * first length word. Length words can carry transform data in their upper bytes, so they are plain
 * lengths only after apply_transforms. The phrase ring in the context is the state shared between
 * blocks: begin_block opens a block, and adc_hand_over_ring copies the entries a block wrote into
 * another context.
 */
#include "methods/adc_block_decoder.h"

#include <algorithm>
#include <cstring>

#include "archive/crypto/adc_frame.h"
#include "archive/format.h"
#include "methods/adc_context.h"
#include "methods/adc_stream_decoder.h"
#include "support/codes.h"

namespace {

using namespace adc;

// The work buffer: the block decoder's work area at 0 (record lengths, then
// the data), the compressed input at 82184, the frame's 26 bytes in front of
// the payload.
constexpr std::size_t kWorkBufferSize = 184840;
constexpr std::size_t kInputOffset = 82184;
// The frame bytes end at kInputOffset, so they must start behind the work area; otherwise decoded
// output would overwrite the frame.
static_assert(kInputOffset - archive::kAdcFrameLead >= kWorkAreaBytes);

// The record-length table of the work area, accessed without alignment
// assumptions.
class LengthTable {
public:
    explicit LengthTable(std::uint8_t* area) : area_(area) {}
    std::uint32_t get(std::uint32_t i) const
    {
        std::uint32_t v;
        std::memcpy(&v, area_ + 4 * std::size_t(i), 4);
        return v;
    }
    void set(std::uint32_t i, std::uint32_t v) { std::memcpy(area_ + 4 * std::size_t(i), &v, 4); }

private:
    // Borrowed, not owned. Copies of a LengthTable point at the same area, so functions that take
    // one by value still change the one table.
    std::uint8_t* area_;
};

// Decodes the length section; returns its size in *sectionLength.
int decode_lengths(AdcCtx& ctx, const std::uint8_t* block, std::uint32_t blockLength,
                   std::uint32_t count, LengthTable lengths, std::uint32_t* sectionLength)
{
    // A single length is not compressed: it is one big-endian word, so the bytes 00 00 01 2C give
    // 300 and the data section starts at offset 4.
    if (count == 1) {
        if (blockLength < 4)
            return static_cast<int>(Msg::SizeMismatch);
        lengths.set(0, archive::be32(block));
        *sectionLength = 4;
        return 0;
    }
    std::uint32_t produced = 0;
    const int rc = adc_decode_stream(&ctx, block, blockLength, ctx.lengthPlanes, sizeof ctx.lengthPlanes,
                                     sectionLength, &produced);
    if (rc != 0)
        return rc;
    // The stream must yield exactly four planes of count bytes each; with fewer bytes the loop
    // below would read planes this block did not fill.
    if (produced != 4 * count)
        return static_cast<int>(Msg::SizeMismatch);
    const std::uint8_t* planes = ctx.lengthPlanes;
    // The planes hold the top bytes of all words first, then the next lower bytes, and so on. With
    // count 2, the bytes 00 00 00 00 01 00 2C 50 give word 0 from indexes 0, 2, 4, 6 (300) and
    // word 1 from 1, 3, 5, 7 (80).
    for (std::uint32_t i = 0; i < count; ++i)
        lengths.set(i, (std::uint32_t(planes[i]) << 24) | (std::uint32_t(planes[count + i]) << 16) |
                           (std::uint32_t(planes[2 * count + i]) << 8) | planes[3 * count + i]);
    return 0;
}

// Ditto fill of one record (or line) from its predecessor: a run of 0xAA at
// the column stands for the predecessor's bytes there.
bool ditto_fill(std::uint8_t* data, std::uint32_t prevStart, std::uint32_t prevLength,
                std::uint32_t start, std::uint32_t length, std::uint32_t column)
{
    // Nothing lies at the column in one of the two, so there is nothing to fill. The test also
    // keeps both subtractions of column below from wrapping.
    if (length <= column || prevLength <= column)
        return true;
    std::uint8_t* at = data + start + column;
    const std::uint32_t room = length - column;
    std::uint32_t run = 0;
    // The multiplication repeats the ditto byte in all eight positions, so the comparison does not
    // depend on the host's byte order.
    constexpr std::uint64_t kDittoWord = 0x0101010101010101ull * kDitto;
    while (room - run >= 8) {  // eight bytes at a time while they are all ditto bytes
        std::uint64_t word;
        std::memcpy(&word, at + run, 8);
        if (word != kDittoWord)
            break;
        run += 8;
    }
    while (run < room && at[run] == kDitto)
        ++run;
    // With column 2 and a predecessor of 6 bytes, a run of up to 4 ditto bytes can be filled; a
    // fifth would copy from behind the predecessor.
    if (run > prevLength - column)
        return false;  // more ditto bytes than the predecessor has
    // The predecessor was filled before this record, so a value repeated over many records passes
    // from one to the next. Callers must therefore go through the data in ascending order.
    std::memcpy(at, data + prevStart + column, run);
    return true;
}

// Text forms: the ditto fill runs over the lines of the data.
int transform_lines(std::uint8_t* data, std::uint32_t dataLength, std::uint8_t delimiter, std::uint32_t column)
{
    const std::uint8_t* end = data + dataLength;
    std::uint32_t delimiters = 0;
    // Each search resumes one byte behind the last hit. After a delimiter in the final byte the
    // remaining size is 0, so the search finds nothing and the loop ends.
    for (const std::uint8_t* p = data; (p = static_cast<const std::uint8_t*>(std::memchr(p, delimiter, std::size_t(end - p)))) != nullptr; ++p)
        ++delimiters;
    if (delimiters > kLengthTableBytes)
        return static_cast<int>(Msg::BadData);
    std::uint32_t prevStart = 0;
    std::uint32_t prevLength = 0;
    std::uint32_t start = 0;
    bool first = true;
    while (start < dataLength) {
        const void* hit = std::memchr(data + start, delimiter, dataLength - start);
        // The delimiter is not part of the line. A last line without one runs to dataLength, and
        // start then becomes dataLength + 1, which ends the loop.
        const std::uint32_t stop = hit ? std::uint32_t(static_cast<const std::uint8_t*>(hit) - data) : dataLength;
        const std::uint32_t length = stop - start;
        if (!first && !ditto_fill(data, prevStart, prevLength, start, length, column))
            return static_cast<int>(Msg::BadData);
        // An empty line becomes the predecessor too. Its length of 0 then makes ditto_fill leave
        // the following line as it is.
        first = false;
        prevStart = start;
        prevLength = length;
        start = stop + 1;
    }
    return 0;
}

// Forms 0x50 and 0x60: each non-empty record's first (last) byte was
// replaced by a separator and travels in its length word's low byte.
int transform_separators(std::uint8_t* data, std::uint32_t dataLength, std::uint32_t count,
                         LengthTable lengths, bool separatorFirst)
{
    std::uint32_t rest = dataLength;
    std::uint32_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t word = lengths.get(i);
        const std::uint8_t low = std::uint8_t(word);
        // The separator value in the low byte marks an empty record: its length becomes 0 and it
        // takes no bytes from the data.
        if (low == kSeparator) {
            lengths.set(i, word & 0xFFFFFF00u);
            continue;
        }
        if (rest == 0)
            return static_cast<int>(Msg::BadData);
        std::uint32_t length;
        if (separatorFirst) {
            // The record's own first byte must be restored before the search, or the search would
            // stop on it at once. As low is not the separator here, the hit is the start of the
            // next record that has data, and without a hit the record takes the rest.
            data[at] = low;
            const void* hit = std::memchr(data + at, kSeparator, rest);
            length = hit ? std::uint32_t(static_cast<const std::uint8_t*>(hit) - (data + at)) : rest;
        } else {
            const void* hit = std::memchr(data + at, kSeparator, rest);
            if (hit == nullptr)
                return static_cast<int>(Msg::BadData);
            const auto sep = std::uint32_t(static_cast<const std::uint8_t*>(hit) - data);
            data[sep] = low;
            // The separator stood for the record's last byte, so it counts: with at = 10 and sep =
            // 14 the length is 5.
            length = sep - at + 1;
        }
        if (length > 0xFF)
            return static_cast<int>(Msg::BadData);  // a record length must fit the low byte
        // The upper three bytes stay, because transform_fields may still need them as field
        // values.
        lengths.set(i, (word & 0xFFFFFF00u) | length);
        rest -= length;
        at += length;
    }
    // The records must use up the data exactly; bytes left over mean that the separators and the
    // length words disagree.
    return rest == 0 ? 0 : static_cast<int>(Msg::BadData);
}

// Walks the records with their 8-bit lengths; false when one runs past the data.
template <class Visit>
bool for_each_record(std::uint32_t dataLength, std::uint32_t count, LengthTable lengths, Visit visit)
{
    std::uint32_t start = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t length = lengths.get(i) & 0xFF;
        // start never exceeds dataLength, so the subtraction cannot wrap. Bytes left behind the
        // last record are not noticed here but by the sum check in adc_decode_block.
        if (length > dataLength - start)
            return false;
        if (!visit(i, start, length))
            return false;
        start += length;
    }
    return true;
}

int transform_ditto(std::uint8_t* data, std::uint32_t dataLength, std::uint32_t count,
                    LengthTable lengths, std::uint32_t column)
{
    std::uint32_t prevStart = 0, prevLength = 0;
    // for_each_record returns false both for a record that runs past the data and for a failed
    // fill; this flag tells the two apart for the return code.
    bool ditto_ok = true;
    const bool inside = for_each_record(dataLength, count, lengths,
        [&](std::uint32_t i, std::uint32_t start, std::uint32_t length) {
            if (i > 0 && !ditto_fill(data, prevStart, prevLength, start, length, column))
                return ditto_ok = false;
            prevStart = start;
            prevLength = length;
            return true;
        });
    if (!inside)
        return ditto_ok ? static_cast<int>(Msg::SizeMismatch) : static_cast<int>(Msg::BadData);
    return 0;
}

int transform_fields(std::uint8_t* data, std::uint32_t dataLength, std::uint32_t count,
                     LengthTable lengths, std::uint32_t first)
{
    // The first word describes the fields for the whole block. The other words carry the field
    // bytes of their own records in their upper three bytes, and these are written back into the
    // data here.
    const std::uint32_t kind = (first >> 24) & kFieldMask;
    const bool inside = for_each_record(dataLength, count, lengths,
        [&](std::uint32_t i, std::uint32_t start, std::uint32_t length) {
            if (i == 0)
                return true;
            const std::uint32_t word = lengths.get(i);
            const std::uint8_t b3 = std::uint8_t(word >> 24), b2 = std::uint8_t(word >> 16), b1 = std::uint8_t(word >> 8);
            std::uint8_t* record = data + start;
            if (kind == kFieldOne) {
                const std::uint32_t width = ((first >> 24) & 3) + 1;
                const std::uint32_t column = (first >> 17) & 0x7F;
                // The record is too short for the field and its data stays unchanged. For width 1
                // the word is cut to its length; for wider fields it stays whole, so upper bytes
                // that are not zero count in the final sum.
                if (column + width > length) {
                    if (width == 1)
                        lengths.set(i, word & 0xFF);
                    return true;
                }
                // Four bytes travel in three when they share their high half: b3 holds the low
                // halves of the first two, and b2 supplies the common high half. From b3 = 0x12,
                // b2 = 0xF3, b1 = 0xF4 come F1 F2 F3 F4.
                const std::uint8_t x = b2 & 0xF0;
                const std::uint8_t packed[4] = {std::uint8_t(x | (b3 >> 4)), std::uint8_t(x | (b3 & 0x0F)), b2, b1};
                const std::uint8_t plain[3] = {b3, b2, b1};
                std::memcpy(record + column, width == 4 ? packed : plain, width);
            } else {
                const std::uint32_t c0 = (first >> 20) & 0x7F;
                const std::uint32_t c1 = (first >> 14) & 0x3F;
                const std::uint32_t c2 = (first >> 8) & 0x3F;
                const std::uint8_t values[3] = {b3, b2, b1};
                // The second and third positions are distances from the field before: c0 = 10, c1
                // = 5, c2 = 3 give columns 10, 15 and 18. A distance of 0 ends the list, and a
                // column outside the record is skipped on its own.
                const std::uint32_t columns[3] = {c0, c0 + c1, c0 + c1 + c2};
                const int fields = c1 == 0 ? 1 : (c2 == 0 ? 2 : 3);
                for (int j = 0; j < fields; ++j)
                    if (columns[j] < length)
                        record[columns[j]] = values[j];
            }
            lengths.set(i, word & 0xFF);
            return true;
        });
    return inside ? 0 : static_cast<int>(Msg::SizeMismatch);
}

// Undoes the record transforms announced by the first length word.
int apply_transforms(std::uint8_t* data, std::uint32_t dataLength, std::uint32_t count, LengthTable lengths)
{
    // Kept as a copy, because the transforms below may rewrite word 0 in the table while its flags
    // and columns are still needed. The order matters: separators yield the lengths, ditto runs
    // need those lengths, and fields go in last, so a ditto run copies the predecessor's bytes
    // from before its fields were set.
    const std::uint32_t first = lengths.get(0);
    const std::uint8_t top = std::uint8_t(first >> 24);
    const std::uint8_t form = top & kFormMask;
    if (form == kFormLinesLf || form == kFormLinesEbcdic) {
        const int rc = transform_lines(data, dataLength, form == kFormLinesLf ? 0x0A : 0x25, (first >> 17) & 0x7F);
        // The line forms work on delimiters, not on the table, so only word 0 needs its
        // announcement removed; its length keeps 17 bits.
        lengths.set(0, first & 0x1FFFF);
        return rc;
    }
    if (form == kFormSeparatorFirst || form == kFormSeparatorLast) {
        const int rc = transform_separators(data, dataLength, count, lengths, form == kFormSeparatorFirst);
        if (rc != 0)
            return rc;
    } else if (form != 0) {
        return static_cast<int>(Msg::BadData);
    }
    if (top & kDittoFlag) {
        // With a field transform these bits describe the field positions, so the ditto column is
        // then 0.
        const std::uint32_t column = (top & kFieldMask) == 0 ? (first >> 17) & 0x7F : 0;
        const int rc = transform_ditto(data, dataLength, count, lengths, column);
        if (rc != 0)
            return rc;
    }
    if (top & kFieldMask) {
        const int rc = transform_fields(data, dataLength, count, lengths, first);
        if (rc != 0)
            return rc;
    }
    // The separator, ditto and field transforms work with lengths of at most 255; without them
    // word 0 holds a length of up to 17 bits.
    const bool eightBit = form != 0 || (top & (kDittoFlag | kFieldMask)) != 0;
    lengths.set(0, lengths.get(0) & (eightBit ? 0xFFu : 0x1FFFFu));
    return 0;
}

// The end of the ring entries the current block wrote, [1, end).
std::uint32_t written_end(const AdcCtx& ctx)
{
    const std::uint32_t head = std::min(ctx.blockRingEnd, kRingSize + 1);
    if (head == 0 || head > kRingSize)
        return head;
    // The entry at head may already be filled although blockRingEnd has not moved past it, so the
    // entry itself is asked. Callers take a result above kRingSize as the whole ring, entry 0
    // included.
    return adc_unwritten(ctx.phraseRing[head & kRingMask]) ? head : head + 1;
}

// A block starts. In a context that decodes blocks apart, the ring entries
// the block before wrote are unwritten again.
void begin_block(AdcCtx& ctx)
{
    // The memset calls below write 0xFF into every byte, which gives the unwritten mark only while
    // both of its halves are 0xFFFF.
    static_assert(kUnwrittenPhrase.offset == 0xFFFF && kUnwrittenPhrase.length == 0xFFFF);
    if (ctx.blocksApart) {
        const std::uint32_t end = written_end(ctx);
        if (end > kRingSize)
            std::memset(ctx.phraseRing, 0xFF, sizeof ctx.phraseRing);
        else if (end > 1)
            std::memset(ctx.phraseRing + 1, 0xFF, sizeof(AdcPhrase) * (end - 1));
    }
    // Reset in both modes. Without blocksApart the entries themselves stay, so that later blocks
    // can refer to phrases of earlier ones.
    ctx.blockRingEnd = 0;
}

}  // namespace

int adc_decode_block(AdcCtx* ctx, const std::uint8_t* block, std::uint32_t blockLength,
                     std::uint32_t dataLength, std::uint32_t recordCount, std::uint8_t* workArea)
{
    if (!adc_ctx_valid(ctx) || workArea == nullptr)
        return zc::kBadHandle;
    // Comes before the size checks, so that a refused block is not credited with the ring entries
    // of the block before it.
    begin_block(*ctx);
    if (recordCount == 0 || recordCount > kMaxRecords || dataLength > kDataAreaBytes)
        return static_cast<int>(Msg::SizeMismatch);
    LengthTable lengths(workArea);
    std::uint8_t* data = workArea + kLengthTableBytes;

    std::uint32_t sectionLength = 0;
    int rc = decode_lengths(*ctx, block, blockLength, recordCount, lengths, &sectionLength);
    if (rc != 0)
        return rc;
    // Without this check the subtraction below would wrap and pass a huge remaining size on.
    if (sectionLength > blockLength)
        return static_cast<int>(Msg::SizeMismatch);

    const std::uint32_t remaining = blockLength - sectionLength;
    // The sizes alone tell whether the data section is compressed: for a dataLength of 4000, 2500
    // remaining bytes are a stream, while 4000 or more are plain data, of which the first 4000 are
    // copied.
    if (remaining < dataLength) {
        std::uint32_t used = 0, produced = 0;
        rc = adc_decode_stream(ctx, block + sectionLength, remaining, data, kDataAreaBytes, &used, &produced);
        if (rc != 0)
            return rc;
        if (produced != dataLength)
            return static_cast<int>(Msg::SizeMismatch);
    } else if (dataLength > 0) {
        std::memcpy(data, block + sectionLength, dataLength);
    }

    // A top byte of 0 in the first word means that no transform was applied and the table already
    // holds plain lengths.
    if ((lengths.get(0) >> 24) != 0) {
        rc = apply_transforms(data, dataLength, recordCount, lengths);
        if (rc != 0)
            return rc;
    }
    // Summed in 64 bits, because damaged 32-bit lengths could wrap a 32-bit sum round to
    // dataLength.
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < recordCount; ++i)
        sum += lengths.get(i);
    return sum == dataLength ? 0 : static_cast<int>(Msg::SizeMismatch);
}

namespace {

// The decoded records, one after the other in the data area, into the record
// index; a length that does not fit ends it.
void list_records(const std::uint8_t* workArea, std::uint32_t count, RecordIndex& index)
{
    RecordSpan* spans = index.spans;
    std::uint32_t position = 0;
    std::uint32_t i = 0;
    for (; i < count; ++i) {
        const std::uint32_t length = adc_record_length(workArea, i);
        if (length > kDataAreaBytes - position)  // also every length of 2^31 and more
            break;
        // Offsets count from the start of the work area, not of the data, hence the added table
        // size.
        spans[i] = {kLengthTableBytes + position, length};
        position += length;
    }
    index.count = i;
    // index.end is set only when the list stopped early; otherwise it keeps the value the caller
    // gave it.
    if (i < count) {
        const std::uint32_t length = adc_record_length(workArea, i);
        index.end = length > 0x7FFFFFFFu ? static_cast<int>(Msg::NegativeLength) : static_cast<int>(Msg::BadData);
    }
}

}  // namespace

int adc_decoder_create(int method, int charset, void*& context)
{
    context = adc_ctx_create(0, method, charset);
    return context != nullptr ? 0 : zc::kNoMemory;
}

int adc_decoder_release(void* context) { return adc_ctx_release(static_cast<AdcCtx*>(context)); }

WorkLayout adc_work_layout(std::size_t /*blockSize: ADC blocks are always 65536 bytes*/)
{
    return {kWorkBufferSize, 0, kWorkAreaBytes, kInputOffset};
}

void adc_decode_apart(void* context)
{
    auto* ctx = static_cast<AdcCtx*>(context);
    // A repeated call does nothing, so the ring entries of the current block survive it.
    if (!adc_ctx_valid(ctx) || ctx->blocksApart)
        return;
    ctx->blocksApart = true;
    // An end behind the ring makes begin_block clear all of it, whatever was written before. The
    // flag above must be set first, since begin_block clears nothing without it.
    ctx->blockRingEnd = kRingSize + 1;
    begin_block(*ctx);  // every entry unwritten
}

void adc_hand_over_ring(const void* from, void* into)
{
    const auto* source = static_cast<const AdcCtx*>(from);
    auto* target = static_cast<AdcCtx*>(into);
    if (!adc_ctx_valid(source) || !adc_ctx_valid(target))
        return;
    // Relies on the blockRingEnd of the source's latest block, so the hand-over must happen before
    // the source begins another one. Target entries outside the copied range keep their contents.
    const std::uint32_t end = written_end(*source);
    if (end > kRingSize)
        std::memcpy(target->phraseRing, source->phraseRing, sizeof target->phraseRing);
    else if (end > 1)
        std::memcpy(target->phraseRing + 1, source->phraseRing + 1, sizeof(AdcPhrase) * (end - 1));
}

int adc_decode_records(void* context, const BlockInput& input, std::span<std::uint8_t> output, RecordIndex& index)
{
    // adc_decode_block calls begin_block again, which is harmless: blockRingEnd is 0 by then, so
    // nothing more is cleared.
    if (auto* ctx = static_cast<AdcCtx*>(context); adc_ctx_valid(ctx))
        begin_block(*ctx);  // a block that is not decoded writes no ring entry either
    if (input.recordCount == 0)
        return 0;  // nothing to decode
    if (input.length > input.block.size() || input.lead.size() < archive::kAdcFrameLead ||
        output.size() < kWorkAreaBytes)
        return zc::kBadHandle;
    // The frame is the last part of lead, directly in front of the payload; a longer lead may have
    // other bytes before it.
    const std::uint8_t* frame = input.lead.data() + input.lead.size() - archive::kAdcFrameLead;
    const std::uint32_t origLength = archive::be24(frame + adc_frame::kOrigLength);
    int rc = adc_decode_block(static_cast<AdcCtx*>(context), input.block.data(),
                              static_cast<std::uint32_t>(input.length), origLength, input.recordCount, output.data());
    if (rc != 0)
        return rc;
    // The block is decoded in full, but no more records are listed than the index has room for.
    list_records(output.data(), std::min(input.recordCount, index.room), index);
    return 0;
}
