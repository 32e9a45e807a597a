#include "archive/write/archive_packer.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <new>
#include <thread>

#include "archive/write/archive_sealer.h"
#include "encoders/adc_encoder.h"
#include "encoders/cx_encoders.h"
#include "encoders/dc8_encoder.h"
#include "methods/dc8_context.h"
#include "support/codes.h"
#include "support/ebcdic.h"
#include "support/platform.h"
#include "support/secrets.h"
#include "support/worker_pool.h"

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

// One block as the encoder made it, ready for the writer.
struct EncodedBlock {
    BlockFields layout;
    CxEncodedBlock cx;                   // CX8, CX7, VR8
    std::vector<std::uint8_t> buffer;    // ADC, DC8
    std::span<const std::uint8_t> content;
    int rc = 0;
};

struct BlockSlot;

// The method's encoder: one block of records in, its encoded form out. What
// it makes of a block depends on the block's records alone, so that blocks
// can be encoded by several encoders side by side.
class BlockEncoder {
public:
    explicit BlockEncoder(const PackOptions& o) : o_(o) {}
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

    // Encodes the block of a slot into its encoded form.
    void encode(BlockSlot& slot);

    // Encodes one block of records (bytes of them together) into out.
    void encode(const Records& records, std::uint64_t bytes, EncodedBlock& out)
    {
        BlockFields& layout = out.layout;
        layout = BlockFields{};
        layout.charset = o_.charset;
        layout.originalRecords = static_cast<std::uint32_t>(records.size());
        layout.originalBytes = bytes;
        layout.recordCount = static_cast<std::uint32_t>(records.size());
        layout.blockSizeIndex = dc8_ ? kDc8BlockIndex : kRecordBlockIndex;
        out.content = {};
        if (cx_)
            out.rc = cx_block(records, out);
        else if (adc_)
            out.rc = adc_block(records, out);
        else
            out.rc = dc8_block(records, out);
    }

private:
    int cx_block(const Records& records, EncodedBlock& out)
    {
        CxEncodeOptions options;
        int rc = cx_->encode_block(cx_, records, options, out.cx, nullptr);
        if (rc != 0)
            return rc;
        out.layout.method = o_.method;
        out.layout.restoreOrder = out.cx.sorted;
        out.layout.recordCount = out.cx.record_count;
        out.content = out.cx.data;
        return 0;
    }

    int adc_block(const Records& records, EncodedBlock& out)
    {
        std::uint32_t dataLength = static_cast<std::uint32_t>(out.layout.originalBytes);
        out.buffer.resize(adc_encode_bound(static_cast<std::uint32_t>(records.size()), dataLength));
        AdcBlockInfo info;
        int rc = adc_encode_block(adc_, records, out.buffer, &info);
        if (rc != 0)
            return rc;
        out.layout.method = kMethodADC;
        out.layout.encryption = o_.encryption;
        out.layout.origLength = info.dataLength;
        out.layout.lengthSectionSize = info.lengthSectionSize;
        out.content = std::span<const std::uint8_t>(out.buffer.data(), info.payloadLength);
        return 0;
    }

    int dc8_block(const Records& records, EncodedBlock& out)
    {
        out.buffer.resize(dc8_layout_size(records) + 16);
        std::size_t size = 0;
        int rc = dc8_encode_records(dc8_, records, out.buffer, &size);
        if (rc != 0)
            return rc;
        out.layout.method = o_.method;
        // The encoder's block starts with its own length word, which the
        // writer puts on the wire itself.
        if (size < 2)
            return code(Msg::BadData);
        out.content = std::span<const std::uint8_t>(out.buffer.data() + 2, size - 2);
        return 0;
    }

    const PackOptions& o_;
    CxCtx* cx_ = nullptr;
    Dc8Ctx* dc8_ = nullptr;
    AdcEncoder* adc_ = nullptr;
};

// A block on its way: its records (the bytes one after another and the end
// of each) and what its encoder made of them.
struct BlockSlot {
    std::vector<std::uint8_t> data;
    std::vector<std::size_t> ends;
    int refusal = 0;  // the test seam's code for this block
    EncodedBlock encoded;

    Records records() const
    {
        Records r;
        r.reserve(ends.size());
        std::size_t from = 0;
        for (std::size_t end : ends) {
            r.emplace_back(data.data() + from, end - from);
            from = end;
        }
        return r;
    }
};

void BlockEncoder::encode(BlockSlot& slot)
{
    if (slot.refusal != 0) {
        slot.encoded.rc = slot.refusal;
        return;
    }
    try {
        encode(slot.records(), slot.data.size(), slot.encoded);
    } catch (const std::bad_alloc&) {
        slot.encoded.rc = zc::kNoMemory;
    }
}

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

namespace {
std::atomic<long> refuseCountdown{0};
std::atomic<int> refuseCode{0};

// The test seam's code for the block handed out now (0: encode it).
int seam_refusal()
{
    long n = refuseCountdown.load();
    while (n > 0 && !refuseCountdown.compare_exchange_weak(n, n - 1)) {
    }
    return n == 1 ? refuseCode.load() : 0;
}
}  // namespace

void pack_refuse_block_at(long n, int rc)
{
    refuseCode = rc;
    refuseCountdown = n;
}

int encode_threads_for(int requested, int method)
{
    if (requested <= 0)
        requested = static_cast<int>(platform::usable_cores());
    // An encoder and the two blocks in flight of each thread.
    const std::size_t perThread = is_adc(method) ? 3u << 20 : is_dc8(method) ? 2u << 20 : 1u << 20;
    const int fits = static_cast<int>(kEncoderMemoryBudget / perThread);
    return std::clamp(requested, 1, std::min(kMaxEncodeThreads, fits));
}

namespace {

// The member header of a member as the writer takes it.
struct MemberHeader {
    explicit MemberHeader(const PackMemberInfo& m, const PackOptions& o)
        : info(m), name(stored_name(m.name, o.charset))
    {
    }
    PackMemberInfo info;
    std::vector<std::uint8_t> name;
};

// What the packer writes, in archive order: member headers and trailers are
// written as soon as every block before them is; a block once it is encoded.
struct PackStep {
    enum class Kind { Header, Block, Trailer } kind;
    std::unique_ptr<MemberHeader> header;
    BlockSlot* slot = nullptr;
};

}  // namespace

struct ArchivePacker::Impl {
    Impl(const PackOptions& options, ByteSink* sink)
        : o(normalised(options)),
          sealer(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(o.password.data()), o.password.size())),
          writer(writer_options(o, &sealer, sink)),
          limits(limits_of(o)),
          threads(encode_threads_for(o.threads, o.method))
    {
    }
    ~Impl()
    {
        pool.reset();  // no job runs any more
        secure_wipe(o.password.data(), o.password.size());
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    int fail(int rc)
    {
        if (rc != 0 && status == 0) {
            status = rc;
            abandon();
        }
        return rc;
    }

    // After a failure: the blocks not yet encoded are not, nothing more is
    // written.
    void abandon()
    {
        if (pool)
            pool->drop_all();
        for (PackStep& step : steps)
            if (step.slot != nullptr)
                freeSlots.push_back(step.slot);
        steps.clear();
    }

    // The encoder of worker n, made when the first block that worker could
    // take is handed out (on this thread, so that every allocation of a run
    // is made in the same order).
    int make_encoder(std::size_t n)
    {
        if (encoders[n])
            return 0;
        auto encoder = std::make_unique<BlockEncoder>(o);
        if (int rc = encoder->init(); rc != 0)
            return rc;
        encoders[n] = std::move(encoder);
        return 0;
    }

    int write_header(const MemberHeader& h)
    {
        const PackMemberInfo& m = h.info;
        MemberFields layout;
        layout.name = h.name;
        layout.headerCharset = o.charset;
        layout.originHardware = m.originHardware;
        layout.originSystem = m.originSystem;
        layout.organisation = m.organisation;
        layout.recordFormatByte = record_format_byte(m.recordFormat);
        layout.recordSize = m.recordSize;
        layout.blockSize = m.blockSize;
        layout.attributes = m.attributes;
        layout.hasUserData = !m.userData.empty();
        layout.userData = m.userData;
        layout.security = o.security;
        layout.encryption = o.encryption;
        layout.timestamp = o.timestamp;
        // Method 9 members start with the family marker 1; it holds for one header.
        if (o.method == kMethodDC8Variant && o.storage != StorageForm::CharacterLines)
            layout.marker = kMarkerDC8Variant;
        return writer.add_member_header(layout);
    }

    int write_trailer()
    {
        TrailerFields trailer;
        trailer.encryption = o.encryption;
        trailer.timestamp = o.timestamp;
        return writer.add_member_trailer(trailer);
    }

    int write_step(PackStep& step)
    {
        switch (step.kind) {
        case PackStep::Kind::Header:
            return write_header(*step.header);
        case PackStep::Kind::Trailer:
            return write_trailer();
        case PackStep::Kind::Block: {
            const EncodedBlock& e = step.slot->encoded;
            int rc = e.rc != 0 ? e.rc : writer.add_block(e.layout, e.content);
            freeSlots.push_back(step.slot);
            step.slot = nullptr;
            return rc;
        }
        }
        return zc::kOutOfOrder;
    }

    enum class Wait { None, OneBlock, All };

    // Writes the steps at the front whose blocks are encoded; waits for one
    // block to be written (OneBlock) or for every step (All).
    int write_ready(Wait wait)
    {
        bool wroteBlock = false;
        while (status == 0 && !steps.empty()) {
            PackStep& step = steps.front();
            if (step.kind == PackStep::Kind::Block && pool) {
                const bool must = wait == Wait::All || (wait == Wait::OneBlock && !wroteBlock);
                if (!must && !pool->next_done())
                    break;
                pool->collect();
            }
            wroteBlock = wroteBlock || step.kind == PackStep::Kind::Block;
            int rc = write_step(step);
            steps.pop_front();
            if (rc != 0)
                return fail(rc);
        }
        return status;
    }

    int add_step(PackStep step)
    {
        steps.push_back(std::move(step));
        return write_ready(Wait::None);
    }

    // A free slot for the next block: one that was never used, or the one
    // the oldest block leaves once it is written.
    BlockSlot* take_slot()
    {
        if (freeSlots.empty() && slots.size() < 2 * static_cast<std::size_t>(threads)) {
            slots.push_back(std::make_unique<BlockSlot>());
            freeSlots.push_back(slots.back().get());
        }
        while (freeSlots.empty() && status == 0)
            write_ready(Wait::OneBlock);
        if (status != 0)
            return nullptr;
        BlockSlot* slot = freeSlots.back();
        freeSlots.pop_back();
        return slot;
    }

    // Hands the records gathered for the current block to an encoder.
    int flush_block()
    {
        if (ends.empty())
            return 0;
        packedRecords += ends.size();
        packedBytes += data.size();
        BlockSlot* slot = take_slot();
        if (slot == nullptr)
            return status;
        slot->data.swap(data);
        slot->ends.swap(ends);
        data.clear();
        ends.clear();
        cost = 0;
        slot->refusal = seam_refusal();
        if (!pool) {
            encoders[0]->encode(*slot);
        } else {
            // The worker that takes the block is one of those started so
            // far, at most one per block handed out.
            const std::size_t workers = std::min<std::size_t>(blocksHandedOut + 1, encoders.size());
            for (std::size_t n = 0; n < workers; ++n)
                if (int rc = make_encoder(n); rc != 0) {
                    freeSlots.push_back(slot);
                    return fail(rc);
                }
            ++blocksHandedOut;
            pool->submit([this, slot](int worker) { encoders[static_cast<std::size_t>(worker)]->encode(*slot); });
        }
        PackStep step{PackStep::Kind::Block, nullptr, slot};
        return add_step(std::move(step));
    }

    PackOptions o;
    ArchiveSealer sealer;
    ArchiveWriter writer;
    BlockLimits limits;
    int threads;
    // One encoder per worker (the first one without workers).
    std::vector<std::unique_ptr<BlockEncoder>> encoders;
    std::unique_ptr<WorkerPool> pool;  // none with one thread
    std::uint64_t blocksHandedOut = 0;
    // Blocks on their way: at most two per thread.
    std::vector<std::unique_ptr<BlockSlot>> slots;
    std::vector<BlockSlot*> freeSlots;
    std::deque<PackStep> steps;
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
    p.encoders.resize(static_cast<std::size_t>(p.threads));
    if (int rc = p.make_encoder(0); rc != 0)
        return p.fail(rc);
    if (p.threads > 1)
        p.pool = std::make_unique<WorkerPool>(p.threads);
    return 0;
}

int ArchivePacker::begin_member(const PackMemberInfo& m)
{
    Impl& p = *impl_;
    if (!p.started || p.status != 0 || p.inMember)
        return p.status != 0 ? p.status : zc::kOutOfOrder;
    p.inMember = true;
    PackStep step{PackStep::Kind::Header, std::make_unique<MemberHeader>(m, p.o), nullptr};
    return p.add_step(std::move(step));
}

int ArchivePacker::add_record(std::span<const std::uint8_t> record)
{
    Impl& p = *impl_;
    if (p.status != 0 || !p.inMember)
        return p.status != 0 ? p.status : zc::kOutOfOrder;
    if (record.size() > max_packed_record(p.o.method)) {
        // Refused, unless a block before it failed: that comes first.
        int rc = p.write_ready(Impl::Wait::All);
        return rc != 0 ? rc : zc::kOutOfOrder;
    }
    std::size_t c = record.size() + p.limits.perRecord;
    if (p.limits.alignRecords)
        c = (c + 3) & ~std::size_t{3};  // decoded records start on 4-byte boundaries
    if (!p.ends.empty() && (p.cost + c > p.limits.bytes || p.ends.size() >= p.limits.records))
        if (int rc = p.flush_block(); rc != 0)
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
    if (int rc = p.flush_block(); rc != 0)
        return rc;
    if (!p.o.security)
        return 0;
    return p.add_step(PackStep{PackStep::Kind::Trailer, nullptr, nullptr});
}

int ArchivePacker::settle()
{
    Impl& p = *impl_;
    return p.write_ready(Impl::Wait::All);
}

int ArchivePacker::finish()
{
    Impl& p = *impl_;
    if (p.status != 0 || !p.started || p.inMember)
        return p.status != 0 ? p.status : zc::kOutOfOrder;
    if (int rc = p.write_ready(Impl::Wait::All); rc != 0)
        return rc;
    if (p.o.security) {
        TrailerFields trailer;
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
