#include "archive/write/archive_packer.h"

#include <algorithm>

#include "archive/write/archive_sealer.h"
#include "encoders/adc_encoder.h"
#include "encoders/cx_encoders.h"
#include "encoders/dc8_encoder.h"
#include "methods/dc8_context.h"
#include "support/codes.h"
#include "support/ebcdic.h"
#include "support/secrets.h"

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

// Record format codes with a byte of their own; the others take the byte
// of their family, and the member's file information names them.
struct FormatByte {
    int code;
    std::uint8_t byte;
};
constexpr FormatByte kFormatBytes[] = {
    {0, 0x80}, {1, 0x40}, {2, 0x20}, {3, 0x88}, {8, 0x81}, {9, 0x41},
    {16, 0x91}, {17, 0x71}, {18, 0x30}, {24, 0xC0}, {11, 0x88}, {12, 0x88},
};

bool is_adc(int method) { return method == kMethodADC || method == kMethodNDC; }
bool is_dc8(int method) { return method == kMethodDC8 || method == kMethodDC8Variant; }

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
    std::size_t perRecord;
    bool alignRecords;
};

BlockLimits limits_of(const PackOptions& o)
{
    bool adc = is_adc(o.method);
    bool dc8 = is_dc8(o.method);
    BlockLimits l{adc ? kAdcBlockBytes : kRecordBlockBytes, adc ? kAdcBlockRecords : kRecordBlockRecords,
                  adc ? 0 : (dc8 ? kDc8Trailer : kRecordPrefix), !adc && !dc8};
    if (dc8) {
        l.records = kRecordBlockBytes;
        l.bytes = kDc8MaxDecodedLength - kDc8Trailer;
    }
    if (o.blockBytes > 0 && o.blockBytes < l.bytes)
        l.bytes = o.blockBytes;
    if (o.blockRecords > 0 && o.blockRecords < l.records)
        l.records = o.blockRecords;
    return l;
}

}  // namespace

std::size_t max_packed_record(int method)
{
    // A DC8 block of one record: the record, its length and the count.
    return is_dc8(method) ? kDc8MaxDecodedLength - 2 * kDc8Trailer : kMaxPackedRecord;
}

namespace {

// The method's encoder: one block of records in, the block on the wire.
class BlockEncoder {
public:
    BlockEncoder(const PackOptions& o, ArchiveWriter& w) : o_(o), w_(w) {}
    ~BlockEncoder()
    {
        if (cx_)
            cx_ctx_release(cx_);
        if (dc8_)
            dc8_ctx_release(dc8_);
        if (adc_)
            adc_encoder_release(adc_);
    }
    BlockEncoder(const BlockEncoder&) = delete;
    BlockEncoder& operator=(const BlockEncoder&) = delete;

    int init()
    {
        switch (o_.method) {
        case kMethodCX8:
        case kMethodCX7:
        case kMethodVR8: {
            int rc = 0;
            cx_ = cx_ctx_create_with_encoders(1, o_.method, o_.charset, 0, &rc);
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
        layout.recordCount = out.record_count;
        return w_.add_block(layout, out.data);
    }

    int adc_block(const Records& records, BlockSpec& layout)
    {
        std::uint32_t dataLength = static_cast<std::uint32_t>(layout.originalBytes);
        buffer_.resize(adc_encode_bound(static_cast<std::uint32_t>(records.size()), dataLength));
        AdcBlockInfo info;
        int rc = adc_encode_block(adc_, records, buffer_, &info);
        if (rc != 0)
            return rc;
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

PackOptions normalised(const PackOptions& options)
{
    PackOptions o = options;
    if (o.method == kMethodCX7)
        o.storage = StorageForm::CharacterLines;
    if (o.encryption == kEncryptAes)
        o.security = true;
    return o;
}

WriterOptions writer_options(const PackOptions& o, BlockSealer* sealer, ByteSink* sink)
{
    WriterOptions wo;
    wo.storage = o.storage;
    wo.recordLength = o.recordLength;
    wo.checkWords = o.checkWords;
    wo.charset = o.charset;
    wo.sealer = sealer;
    wo.sink = sink;
    // ADC archives say so in their first record: every member starts as ADC,
    // which is what a password is installed for.
    if (is_adc(o.method) && o.storage != StorageForm::CharacterLines)
        wo.familyMarker = kMarkerADC;
    return wo;
}

}  // namespace

std::uint8_t record_format_byte(int recordFormat)
{
    for (const FormatByte& f : kFormatBytes)
        if (f.code == recordFormat)
            return f.byte;
    if (recordFormat >= 32 && recordFormat <= 72)
        return 0x80;  // the length-prefixed forms
    return 0x20;      // transfer and ASN.1 forms: records as they come
}

struct ArchivePacker::Impl {
    Impl(const PackOptions& options, ByteSink* sink)
        : o(normalised(options)),
          sealer(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(o.password.data()), o.password.size())),
          writer(writer_options(o, &sealer, sink)),
          encoder(o, writer),
          limits(limits_of(o))
    {
    }
    ~Impl() { secure_wipe(o.password.data(), o.password.size()); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    int fail(int rc)
    {
        if (rc != 0 && status == 0)
            status = rc;
        return rc;
    }

    // Encodes the records gathered for the current block.
    int flush_block()
    {
        if (ends.empty())
            return 0;
        Records records;
        records.reserve(ends.size());
        std::size_t from = 0;
        for (std::size_t end : ends) {
            records.emplace_back(data.data() + from, end - from);
            from = end;
        }
        int rc = encoder.block(records, data.size());
        packedRecords += ends.size();
        packedBytes += data.size();
        data.clear();
        ends.clear();
        cost = 0;
        return rc;
    }

    PackOptions o;
    ArchiveSealer sealer;
    ArchiveWriter writer;
    BlockEncoder encoder;
    BlockLimits limits;
    int status = 0;
    bool started = false;
    bool inMember = false;
    // The block being filled: the records' bytes one after another, the end
    // of each, and what the block costs so far.
    std::vector<std::uint8_t> data;
    std::vector<std::size_t> ends;
    std::size_t cost = 0;
    std::uint64_t packedRecords = 0, packedBytes = 0;
};

ArchivePacker::ArchivePacker(const PackOptions& options, ByteSink* sink) : impl_(std::make_unique<Impl>(options, sink)) {}

ArchivePacker::~ArchivePacker() = default;

int ArchivePacker::start()
{
    Impl& p = *impl_;
    if (p.started)
        return zc::kOutOfOrder;
    p.started = true;
    if (!is_adc(p.o.method) && p.o.encryption != kEncryptNone)
        return p.fail(code(Msg::UnknownMethod));  // encryption needs ADC or NDC
    if (p.sealer.status() != 0)
        return p.fail(p.sealer.status());
    return p.fail(p.encoder.init());
}

int ArchivePacker::begin_member(const PackMemberInfo& m)
{
    Impl& p = *impl_;
    if (!p.started || p.status != 0 || p.inMember)
        return p.status != 0 ? p.status : zc::kOutOfOrder;
    std::vector<std::uint8_t> name = stored_name(m.name, p.o.charset);
    MemberSpec layout;
    layout.name = name;
    layout.headerCharset = p.o.charset;
    layout.originHardware = m.originHardware;
    layout.originSystem = m.originSystem;
    layout.organisation = m.organisation;
    layout.recordFormatByte = record_format_byte(m.recordFormat);
    layout.recordSize = m.recordSize;
    layout.blockSize = m.blockSize;
    layout.attributes = m.attributes;
    layout.hasUserData = !m.userData.empty();
    layout.userData = m.userData;
    layout.security = p.o.security;
    layout.encryption = p.o.encryption;
    layout.timestamp = p.o.timestamp;
    // Method 9 members start with the family marker 1; it holds for one header.
    if (p.o.method == kMethodDC8Variant && p.o.storage != StorageForm::CharacterLines)
        layout.marker = kMarkerDC8Variant;
    p.inMember = true;
    return p.fail(p.writer.add_member_header(layout));
}

int ArchivePacker::add_record(std::span<const std::uint8_t> record)
{
    Impl& p = *impl_;
    if (p.status != 0 || !p.inMember || record.size() > max_packed_record(p.o.method))
        return p.status != 0 ? p.status : zc::kOutOfOrder;
    std::size_t c = record.size() + p.limits.perRecord;
    if (p.limits.alignRecords)
        c = (c + 3) & ~std::size_t{3};  // decoded records start on 4-byte boundaries
    if (!p.ends.empty() && (p.cost + c > p.limits.bytes || p.ends.size() >= p.limits.records))
        if (int rc = p.fail(p.flush_block()); rc != 0)
            return rc;
    p.data.insert(p.data.end(), record.begin(), record.end());
    p.ends.push_back(p.data.size());
    p.cost += c;
    return 0;
}

int ArchivePacker::end_member()
{
    Impl& p = *impl_;
    if (p.status != 0 || !p.inMember)
        return p.status != 0 ? p.status : zc::kOutOfOrder;
    p.inMember = false;
    if (int rc = p.fail(p.flush_block()); rc != 0)
        return rc;
    if (!p.o.security)
        return 0;
    TrailerSpec trailer;
    trailer.encryption = p.o.encryption;
    trailer.timestamp = p.o.timestamp;
    return p.fail(p.writer.add_member_trailer(trailer));
}

int ArchivePacker::finish()
{
    Impl& p = *impl_;
    if (p.status != 0 || !p.started || p.inMember)
        return p.status != 0 ? p.status : zc::kOutOfOrder;
    if (p.o.security) {
        TrailerSpec trailer;
        trailer.encryption = p.o.encryption;
        trailer.timestamp = p.o.timestamp;
        if (int rc = p.fail(p.writer.add_file_trailer(trailer)); rc != 0)
            return rc;
    }
    return p.fail(p.writer.finish());
}

std::vector<std::uint8_t> ArchivePacker::image() const { return impl_->writer.image(); }
std::uint64_t ArchivePacker::records_packed() const { return impl_->packedRecords; }
std::uint64_t ArchivePacker::bytes_packed() const { return impl_->packedBytes; }
std::uint64_t ArchivePacker::archive_records() const { return impl_->writer.records_completed(); }
std::uint64_t ArchivePacker::archive_bytes() const { return impl_->writer.bytes_completed(); }

}  // namespace archive
