// The block side of the read interface: the work buffer per method, the
// method context, the dispatch to the decoders and the walk over the three
// shapes of a decoded block.
#include <cstring>
#include <limits>

#include "archive/read/read_handle.h"
#include "methods/adc_block_decoder.h"
#include "methods/adc_context.h"
#include "methods/cx_context.h"

namespace read_detail {
namespace {

// ADC and NDC: record-length table at 0, decoded output at 16384, compressed
// input at 82184 (the 26 ADC frame bytes before the payload fit in front).
constexpr std::size_t kAdcWorkSize = 184840;
constexpr std::size_t kAdcOutputOffset = adc::kLengthTableBytes;
constexpr std::size_t kAdcInputOffset = 82184;
// The frame's 26 lead bytes begin at 82184 - 26 = 82158 and must not reach back into the area the
// decoder works in.
static_assert(kAdcInputOffset - archive::kAdcFrameLead >= adc::kWorkAreaBytes);

// CX8, CX7, VR8, DC8: descriptor table at 0, decoded output at 2048, the
// compressed input after the output.
constexpr std::size_t kDescriptorRoom = kRecordAreaOffset;
// The table starts at offset 0 with one descriptor per record, so the table of a full block has to
// end before the decoded output begins.
static_assert(kMaxBlockRecords * sizeof(RecordDescriptor) <= kDescriptorRoom);

constexpr int kBadData = 60;
constexpr int kNegativeLength = 25;

WorkLayout layout_for(int method, std::size_t blockSize)
{
    if (method_kind(method) == MethodKind::Adc)
        return {kAdcWorkSize, kAdcOutputOffset, adc::kDataAreaBytes, kAdcInputOffset};
    // With a rounded size of 32768 the output starts at 2048, the input at 2048 + 32768 = 34816,
    // and the total is 71680. That leaves 36864 bytes for the input, an eighth more than the block
    // size.
    std::size_t size = archive::block_size_rounded(static_cast<long>(blockSize));
    return {2 * size + size / 8 + kDescriptorRoom, kDescriptorRoom, size, kDescriptorRoom + size};
}

// The constant 1 keeps read_and_decode_block from taking a DC8 block for an empty one before its
// real count is known.
int segment_record_count(const ArchiveHandle& h, std::int32_t count)
{
    return h.block.kind == MethodKind::Dc8 ? 1 : count;  // DC8 counts come from the decoded block
}

int decode_adc(ArchiveHandle& h, std::int32_t compressedLength, std::int32_t recordCount)
{
    std::uint8_t* buffer = h.work.get();
    const std::uint8_t* payload = buffer + h.layout.inputOffset;
    // block_orig_length stands at frame offset 5, 21 bytes before the payload.
    std::uint32_t origLength = archive::be24(payload - 21);
    int rc = adc_decode_block(static_cast<AdcCtx*>(h.methodCtx), payload, static_cast<std::uint32_t>(compressedLength),
                              origLength, static_cast<std::uint32_t>(recordCount), buffer);
    // The count is set only on success. After a fault it keeps the value of the reset in
    // read_and_decode_block, so the failed block offers no records.
    if (rc == 0)
        h.block.count = static_cast<std::uint32_t>(recordCount);
    return rc;
}

// Codes of the CX8, CX7 and VR8 decoders whose numbers mean something else
// to the user (a rewind, segment flags, cut records, the CX7 check
// character) get codes of their own, so that the user reads the decoder's
// fault.
constexpr int kColumnFault = 141;
constexpr int kVr8LiteralStart = 142;
constexpr int kVr8ZeroGroup = 143;
constexpr int kVr8EarlyEnd = 144;
constexpr int kVr8CheckByte = 145;

struct CodeMapping {
    int decoder;
    int run;
};
constexpr CodeMapping kRecordMethodCodes[] = {
    {cxc::kBadColumn, kColumnFault},     {cxc::kLiteralStart, kVr8LiteralStart}, {cxc::kZeroGroup, kVr8ZeroGroup},
    {cxc::kEarlyEnd, kVr8EarlyEnd},      {cxc::kCheckByte, kVr8CheckByte},
};

// A result without an entry in the table, success included, is returned as it came.
int record_method_code(int rc)
{
    for (const CodeMapping& m : kRecordMethodCodes)
        if (m.decoder == rc)
            return m.run;
    return rc;
}

int decode_record_method(ArchiveHandle& h, std::int32_t compressedLength, std::int32_t restoreOrder,
                         std::int32_t recordCount)
{
    auto* ctx = static_cast<CxCtx*>(h.methodCtx);
    if (!cx_ctx_valid(ctx) || ctx->decode_block == nullptr)
        return zc::kNoMemory;
    std::uint8_t* buffer = h.work.get();
    std::span<const std::uint8_t> input(buffer + h.layout.inputOffset, static_cast<std::size_t>(compressedLength));
    // The work span takes in the descriptor table and the output and ends exactly where the input
    // starts, so the decoder's writing area and its input do not overlap.
    std::span<std::uint8_t> work(buffer, h.layout.outputOffset + h.layout.outputRoom);
    int rc = 0;
    ctx->decode_block(ctx, &rc, input, restoreOrder != 0, static_cast<unsigned>(recordCount), work);
    if (rc == 0)
        h.block.count = static_cast<std::uint32_t>(recordCount);
    return record_method_code(rc);
}

// Decodes the block and opens a cursor over the decoded bytes, which next_dc8_record then steps
// through. The input is two bytes longer than compressedLength: L = 100 gives a span of 102 bytes
// that begins at the length word.
int decode_dc8(ArchiveHandle& h, std::int32_t compressedLength)
{
    std::uint8_t* buffer = h.work.get();
    // The block reader keeps the 2-byte length word in front of the L bytes.
    std::span<const std::uint8_t> input(buffer + h.layout.inputOffset, static_cast<std::size_t>(compressedLength) + 2);
    std::span<std::uint8_t> out(buffer + h.layout.outputOffset, h.layout.outputRoom);
    std::uint32_t decoded = 0;
    int rc = dc8_decode_block(static_cast<Dc8Ctx*>(h.methodCtx), input, out, &decoded);
    if (rc != 0)
        return rc;
    // The reported size is checked before first() uses it, because a span may not be cut longer
    // than it is.
    if (decoded > out.size())
        return kBadData;
    rc = dc8_records_open(out.first(decoded), &h.block.dc8);
    if (rc == 0)
        h.block.count = h.block.dc8.count;
    return rc;
}

// Tells whether the bitmap marks a record, counted from 1, as a placeholder. Bit 0x01 of the first
// byte says that record bits follow, and they start in the next byte with the highest bit first.
// Record 10 gives at = 1 + 9 / 8 = 2 and the mask 0x80 >> 1 = 0x40. A record beyond the end of the
// bitmap is not a placeholder.
bool placeholder(const ArchiveHandle& h, std::uint32_t recordNumber)
{
    if (h.bitmapLength == 0 || !(h.bitmap[0] & 0x01))
        return false;
    std::size_t at = 1 + (recordNumber - 1) / 8;
    return at < h.bitmapLength && (h.bitmap[at] & (0x80 >> ((recordNumber - 1) % 8))) != 0;
}

// The length table holds no offsets, so the start of a record is the sum of the lengths before it,
// kept in position. Records can therefore only be taken in order.
int next_adc_record(ArchiveHandle& h, std::int32_t& length, unsigned char*& record)
{
    std::uint8_t* buffer = h.work.get();
    std::uint32_t n = adc_record_length(buffer, h.block.delivered);
    if (n > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        return kNegativeLength;
    // Comparing with the room that is left, instead of adding n to position, cannot wrap, and it
    // keeps position within the data area for the next call.
    if (n > adc::kDataAreaBytes - h.block.position)
        return kBadData;
    record = buffer + h.layout.outputOffset + h.block.position;
    length = static_cast<std::int32_t>(n);
    h.block.position += n;
    return 0;
}

int next_descriptor_record(ArchiveHandle& h, std::int32_t& length, unsigned char*& record)
{
    std::uint8_t* buffer = h.work.get();
    RecordDescriptor d;
    std::memcpy(&d, buffer + sizeof(RecordDescriptor) * h.block.delivered, sizeof d);
    // The stored length counts 4 bytes in front of the record's data. A descriptor with offset
    // 2048 and length 84 gives a record of 80 bytes at 2052, and length 4 gives an empty record.
    if (d.length < 4)
        return kNegativeLength;
    std::size_t workSize = h.layout.outputOffset + h.layout.outputRoom;
    // The offset is compared with workSize before the subtraction, which would otherwise wrap for
    // an offset past the end.
    if (d.offset < h.layout.outputOffset || d.offset > workSize || d.length > workSize - d.offset)
        return kBadData;
    record = buffer + d.offset + 4;
    length = d.length - 4;
    return 0;
}

int next_dc8_record(ArchiveHandle& h, std::int32_t& length, unsigned char*& record)
{
    std::span<const std::uint8_t> r;
    int rc = dc8_records_next(&h.block.dc8, &r);
    // Running out of records here means that the block holds fewer than its count, so it is
    // reported as bad data and not passed on as an ordinary end of data.
    if (rc == zc::kEndOfData)
        return kBadData;
    if (rc != 0)
        return rc;
    if (r.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return kNegativeLength;
    // The cursor points into the work buffer, which the handle owns.
    record = const_cast<unsigned char*>(r.data());
    length = static_cast<std::int32_t>(r.size());
    return 0;
}

}  // namespace

int prepare_decoder(ArchiveHandle& h, const BlockAttributes& a)
{
    int method = a.method & 0x0F;
    // The sign is tested on the unmasked value, because masking can turn a negative number into a
    // plausible method: -8 & 0x0F is 8.
    if (a.method < 0 || !method_known(method))
        return 22;
    // The context is kept from block to block and made anew only when the method or the character
    // set changes.
    if (h.methodCtx != nullptr && (h.ctxMethod != method || h.ctxCharset != a.charset))
        release_decoder(h);
    if (h.methodCtx == nullptr) {
        int rc = method_create(method, 0, a.charset, 0, h.methodCtx);
        if (rc != 0)
            return rc;
        h.ctxMethod = method;
        h.ctxCharset = a.charset;
    }
    WorkLayout layout = layout_for(method, a.blockSize);
    // The buffer only grows. The old one is freed before the new one is requested, so record
    // pointers from an earlier block are invalid after this, and a failed allocation leaves
    // capacity 0.
    if (layout.total > h.workCapacity) {
        h.work.reset();
        h.workCapacity = 0;
        h.work.reset(static_cast<std::uint8_t*>(heap_alloc(layout.total)));
        if (!h.work)
            return zc::kNoMemory;
        h.workCapacity = layout.total;
    }
    h.layout = layout;
    h.block = DecodedBlock{method_kind(method)};
    return 0;
}

void release_decoder(ArchiveHandle& h)
{
    // ctxMethod must still name the method the context was created with, so the fields are cleared
    // after this call.
    if (h.methodCtx != nullptr)
        method_release(h.ctxMethod, h.methodCtx);
    h.methodCtx = nullptr;
    h.ctxMethod = -1;
    h.ctxCharset = -1;
}

int read_and_decode_block(ArchiveHandle& h)
{
    if (h.methodCtx == nullptr || !h.work)
        return zc::kNoMemory;
    h.block = DecodedBlock{method_kind(h.ctxMethod)};
    h.bitmap[0] = 0;
    h.bitmapLength = 0;
    std::int32_t compressedLength = 0, restoreOrder = 0, recordCount = 0;
    std::int32_t bitmapRoom = static_cast<std::int32_t>(archive::kBitmapRoom);
    std::uint8_t* buffer = h.work.get();
    std::span<std::uint8_t> input(buffer + h.layout.inputOffset, h.workCapacity - h.layout.inputOffset);
    // The whole area before the input offset is offered as lead, which gives an ADC frame the room
    // it needs in front of its payload.
    int rc = archive::block_read(h.lpcmp, compressedLength, input, h.layout.inputOffset, restoreOrder, recordCount,
                                 bitmapRoom, h.bitmap);
    if (rc != 0)
        return rc;
    h.bitmapLength = h.lpcmp->seg.bitmapLength;
    if (compressedLength <= 0 || segment_record_count(h, recordCount) <= 0)
        return 0;  // nothing to decode: the caller goes on with the next element
    switch (h.block.kind) {
    case MethodKind::Adc:
        return decode_adc(h, compressedLength, recordCount);
    case MethodKind::Record:
        return decode_record_method(h, compressedLength, restoreOrder, recordCount);
    case MethodKind::Dc8:
        return decode_dc8(h, compressedLength);
    }
    return zc::kNoMemory;
}

int deliver_record(ArchiveHandle& h, std::int32_t& length, unsigned char*& record)
{
    int rc = 0;
    switch (h.block.kind) {
    case MethodKind::Adc:
        rc = next_adc_record(h, length, record);
        break;
    case MethodKind::Record:
        rc = next_descriptor_record(h, length, record);
        break;
    case MethodKind::Dc8:
        rc = next_dc8_record(h, length, record);
        break;
    }
    if (rc != 0) {
        // Lowering the count to the records already delivered makes the block look finished, so a
        // caller that compares the two goes on to the next element.
        h.block.count = h.block.delivered;  // the rest of a faulty block is not delivered
        length = 0;
        record = nullptr;
        return rc;
    }
    // The counters move before the placeholder test, which expects record numbers from 1. A
    // placeholder is thus counted as delivered although the caller is told to skip it, and only a
    // record of length 0 can be one.
    h.block.delivered += 1;
    h.recordsRead += 1;
    h.recordsDelivered += 1;
    h.bytesDelivered += static_cast<std::uint64_t>(length);
    if (length == 0 && placeholder(h, h.block.delivered))
        return zc::kSkipRecord;
    return 0;
}

}  // namespace read_detail
