/*
 * Builds a complete archive image in memory from members and their records. pack_archive settles
 * the options, sets up the sealer, writer and packer, then pulls members one at a time;
 * pack_member writes the header, groups records into blocks within the method's limits and passes
 * each block to the packer, which encodes it and hands it to the writer. The order is fixed:
 * header, blocks and optional trailer for each member, then the optional file trailer, then
 * finish. The first nonzero code stops the run, and the caller's image is replaced only on
 * success.
 */
#include "archive/write/archive_pack.h"

#include <algorithm>
#include <memory>

#include "archive/write/archive_sealer.h"
#include "archive/write/writer.h"
#include "encoders/adc_encoder.h"
#include "encoders/cx_encoders.h"
#include "methods/dc8_context.h"
#include "encoders/dc8_encoder.h"
#include "support/codes.h"
#include "support/ebcdic.h"

namespace archive {

namespace {

constexpr int kRecordBlockIndex = 8;          // 32768-byte blocks for CX8, CX7, VR8
constexpr int kDc8BlockIndex = 10;            // 65536-byte blocks for DC8 (up to kDc8MaxDecodedLength)
constexpr std::size_t kRecordBlockBytes = 32768;
constexpr std::size_t kRecordBlockRecords = 255;
constexpr std::size_t kRecordPrefix = 4;      // each decoded record carries a 4-byte prefix
constexpr std::size_t kAdcBlockBytes = 65536;
constexpr std::size_t kAdcBlockRecords = 4095;
constexpr std::size_t kDc8Trailer = 4;        // per record: its length; per block: the count

using Records = std::vector<std::span<const std::uint8_t>>;

std::uint8_t format_byte(int recordFormat)
{
    switch (recordFormat) {
    case 1: return 0x40;  // fix
    case 2: return 0x20;  // undefined
    case 3: return 0x88;  // text
    default: return 0x80; // variable
    }
}

// Names come in as ASCII and are translated byte by byte only for an EBCDIC archive; the length
// never changes.
std::vector<std::uint8_t> stored_name(const std::string& name, int charset)
{
    std::vector<std::uint8_t> out(name.begin(), name.end());
    if (charset == kCharsetEbcdic)
        for (auto& b : out)
            b = builtin_ascii_to_ebcdic()[b];
    return out;
}

// Cost of one record in a block of the method, and the block's limits.
struct BlockLimits {
    std::size_t bytes;
    std::size_t records;
    // Overhead charged for each record on top of its own bytes, before any rounding.
    std::size_t perRecord;
    bool alignRecords;
};

BlockLimits limits_of(const PackOptions& o)
{
    bool adc = o.method == kMethodADC || o.method == kMethodNDC;
    bool dc8 = o.method == kMethodDC8 || o.method == kMethodDC8Variant;
    BlockLimits l{adc ? kAdcBlockBytes : kRecordBlockBytes, adc ? kAdcBlockRecords : kRecordBlockRecords,
                  adc ? 0 : (dc8 ? kDc8Trailer : kRecordPrefix), !adc && !dc8};
    if (dc8) {
        // The number 32768 serves here as a record count, not a size.
        l.records = kRecordBlockBytes;
        // Holds back four bytes for the count that ends the block; the records' own lengths are
        // charged through perRecord.
        l.bytes = kDc8MaxDecodedLength - kDc8Trailer;
    }
    // The caller can only lower the byte limit; zero or a larger value keeps the method's own.
    if (o.blockBytes > 0 && o.blockBytes < l.bytes)
        l.bytes = o.blockBytes;
    return l;
}

// Owns the one encoder context that init creates for the method and keeps it for all members. It
// stores references to the options and the writer, so both must outlive it.
class Packer {
public:
    Packer(const PackOptions& o, ArchiveWriter& w) : o_(o), w_(w) {}
    ~Packer()
    {
        if (cx_)
            cx_ctx_release(cx_);
        if (dc8_)
            dc8_ctx_release(dc8_);
        if (adc_)
            adc_encoder_release(adc_);
    }

    int init()
    {
        switch (o_.method) {
        case kMethodCX8:
        case kMethodCX7:
        case kMethodVR8: {
            int rc = 0;
            cx_ = cx_ctx_create_with_encoders(1, o_.method, o_.charset, 0, &rc);
            // The creator's own code is passed on when it gave one; a null context without a code
            // counts as lack of memory.
            return cx_ ? 0 : (rc ? rc : zc::kNoMemory);
        }
        case kMethodADC:
        case kMethodNDC:
            adc_ = adc_encoder_create(o_.charset, o_.method == kMethodNDC);  // NDC stores the data
            return adc_ ? 0 : zc::kNoMemory;
        case kMethodDC8:
        case kMethodDC8Variant:
            dc8_ = dc8_ctx_create(1, o_.charset);
            return dc8_ ? 0 : zc::kNoMemory;
        default:
            return code(Msg::UnknownMethod);
        }
    }

    // Encodes and writes one block of records.
    int block(const Records& records, std::uint64_t bytes)
    {
        BlockSpec layout;
        layout.charset = o_.charset;
        layout.originalRecords = static_cast<std::uint32_t>(records.size());
        layout.originalBytes = bytes;
        layout.recordCount = static_cast<std::uint32_t>(records.size());
        layout.blockSizeIndex = dc8_ ? kDc8BlockIndex : kRecordBlockIndex;
        // The non-null context selects the encoder. DC8 is the fall-through case, so init must
        // have succeeded before the first block.
        if (cx_)
            return cx_block(records, layout);
        if (adc_)
            return adc_block(records, layout);
        return dc8_block(records, layout);
    }

private:
    int cx_block(const Records& records, BlockSpec& layout)
    {
        CxEncodedBlock out;
        CxEncodeOptions options;
        int rc = cx_->encode_block(cx_, records, options, out, nullptr);
        if (rc != 0)
            return rc;
        layout.method = o_.method;
        layout.restoreOrder = out.sorted;
        // Replaces the count preset in block with the encoder's own; originalRecords still holds
        // the number of records passed in.
        layout.recordCount = out.record_count;
        return w_.add_block(layout, out.data);
    }

    int adc_block(const Records& records, BlockSpec& layout)
    {
        std::uint32_t dataLength = static_cast<std::uint32_t>(layout.originalBytes);
        // Sized for the worst case before encoding; only the first payloadLength bytes are then
        // written out.
        buffer_.resize(adc_encode_bound(static_cast<std::uint32_t>(records.size()), dataLength));
        AdcBlockInfo info;
        int rc = adc_encode_block(adc_, records, buffer_, &info);
        if (rc != 0)
            return rc;
        // NDC blocks are labelled ADC as well; the two differ only in how init created the
        // encoder.
        layout.method = kMethodADC;
        layout.encryption = o_.encryption;
        layout.origLength = info.dataLength;
        layout.lengthSectionSize = info.lengthSectionSize;
        return w_.add_block(layout, std::span<const std::uint8_t>(buffer_.data(), info.payloadLength));
    }

    int dc8_block(const Records& records, BlockSpec& layout)
    {
        buffer_.resize(dc8_layout_size(records) + 16);
        std::size_t size = 0;
        int rc = dc8_encode_records(dc8_, records, buffer_, &size);
        if (rc != 0)
            return rc;
        layout.method = o_.method;
        // The encoder's block starts with its own length word, which the
        // writer puts on the wire itself.
        if (size < 2)
            return code(Msg::BadData);
        return w_.add_block(layout, std::span<const std::uint8_t>(buffer_.data() + 2, size - 2));
    }

    const PackOptions& o_;
    ArchiveWriter& w_;
    CxCtx* cx_ = nullptr;
    Dc8Ctx* dc8_ = nullptr;
    AdcEncoder* adc_ = nullptr;
    std::vector<std::uint8_t> buffer_;
};

int pack_member(const PackOptions& o, const PackMember& m, ArchiveWriter& w, Packer& packer, bool secure)
{
    std::vector<std::uint8_t> name = stored_name(m.name, o.charset);
    MemberSpec layout;
    layout.name = name;
    layout.headerCharset = o.charset;
    layout.originHardware = m.originHardware;
    layout.originSystem = m.originSystem;
    layout.recordFormatByte = format_byte(m.recordFormat);
    layout.recordSize = m.recordSize;
    layout.attributes = m.attributes;
    layout.hasUserData = !m.userData.empty();
    layout.userData = m.userData;
    layout.security = secure;
    layout.encryption = o.encryption;
    // Method 9 members start with the family marker 1; it holds for one header.
    if (o.method == kMethodDC8Variant && o.storage != StorageForm::CharacterLines)
        layout.marker = kMarkerDC8Variant;
    if (int rc = w.add_member_header(layout); rc != 0)
        return rc;

    BlockLimits limits = limits_of(o);
    Records block;
    std::uint64_t bytes = 0, cost = 0;
    for (const auto& r : m.records) {
        // With CX8, a 10-byte record costs 10 + 4 = 14, rounded up to 16. Records of 80 bytes cost
        // 84 each, so the 255-record limit closes the block at 21420, well before 32768 bytes.
        std::size_t c = r.size() + limits.perRecord;
        if (limits.alignRecords)
            c = (c + 3) & ~std::size_t{3};  // decoded records start on 4-byte boundaries
        // The block is closed before the record that would overflow it. The empty test lets a
        // record larger than the limit go out alone instead of producing an empty block.
        if (!block.empty() && (cost + c > limits.bytes || block.size() >= limits.records)) {
            if (int rc = packer.block(block, bytes); rc != 0)
                return rc;
            block.clear();
            bytes = cost = 0;
        }
        // The block holds views of the member's records, not copies, so m must stay unchanged
        // until the block is encoded.
        block.emplace_back(r);
        bytes += r.size();
        cost += c;
    }
    // Writes the last, partly filled block; a member without records gets a header and no block.
    if (!block.empty())
        if (int rc = packer.block(block, bytes); rc != 0)
            return rc;
    return secure ? w.add_member_trailer({o.encryption}) : 0;
}

}  // namespace

int pack_archive(const PackOptions& options, std::span<const PackMember> members, std::vector<std::uint8_t>& image)
{
    std::size_t index = 0;
    return pack_archive(
        options,
        [&](PackMember& m) {
            if (index == members.size())
                return false;
            m = members[index++];
            return true;
        },
        image);
}

int pack_archive(const PackOptions& options, const std::function<bool(PackMember&)>& next,
                 std::vector<std::uint8_t>& image)
{
    // A working copy, because CX7 forces the character form whatever storage the caller chose.
    PackOptions o = options;
    if (o.method == kMethodCX7)
        o.storage = StorageForm::CharacterLines;
    bool adc = o.method == kMethodADC || o.method == kMethodNDC;
    if (!adc && o.encryption != kEncryptNone)
        return code(Msg::UnknownMethod);  // encryption needs ADC or NDC
    // AES turns the member and file trailers on even when the caller did not ask for security.
    bool secure = o.security || o.encryption == kEncryptAes;
    std::vector<std::uint8_t> password(o.password.begin(), o.password.end());
    // Declared before the writer, which keeps a pointer to it, so that it is destroyed later.
    ArchiveSealer sealer(password);
    if (sealer.status() != 0)
        return sealer.status();
    WriterOptions wo;
    wo.storage = o.storage;
    wo.recordLength = o.recordLength;
    wo.checkWords = o.checkWords;
    wo.charset = o.charset;
    wo.sealer = &sealer;
    // ADC archives say so in their first record: every member starts as ADC,
    // which is what a password is installed for.
    if (adc && o.storage != StorageForm::CharacterLines)
        wo.familyMarker = kMarkerADC;
    ArchiveWriter writer(wo);
    Packer packer(o, writer);
    if (int rc = packer.init(); rc != 0)
        return rc;
    // Each pass starts with a fresh member, so fields the callback leaves unset do not carry over
    // from the one before.
    for (PackMember m; next(m); m = PackMember{})
        if (int rc = pack_member(o, m, writer, packer, secure); rc != 0)
            return rc;
    // The file trailer has to follow the last member and precede finish.
    if (secure)
        if (int rc = writer.add_file_trailer({o.encryption}); rc != 0)
            return rc;
    if (int rc = writer.finish(); rc != 0)
        return rc;
    image = writer.image();
    return 0;
}

}  // namespace archive
