// Encoder of the record block layout shared by CX8, CX7 and VR8: cuts the
// repeated last bytes, sorts the records by length (longest first, keeping
// their 1-based first position as sequence number), writes the header piece
// and then the records column by column, cut into pieces at column
// boundaries.
#include "encoders/cx_encoders.h"

#include "support/codes.h"

#include <algorithm>
#include <cstring>

namespace {

// Counted into each record's length although no such bytes are written here, so a record keeping
// 10 bytes is listed with length 14 and columns are numbered from 4.
constexpr std::size_t kPrefix = 4;
constexpr std::size_t kSeveralLengthLimit = 0x8001;
constexpr std::size_t kSingleLengthLimit = 0xFFFF;
constexpr unsigned kMaxRepeat = 255;
constexpr std::size_t kMaxBinaryPiece = 0x7FFF;    // 15-bit piece length of the binary form
constexpr std::size_t kMaxCharacterPiece = 2520;   // piece of the character form (CX7)

struct BlockPlan {
    unsigned count = 0;
    unsigned order[kCxMaxRecords];  // sorted position -> first position
    std::size_t length[kCxMaxRecords];  // by first position: prefix + kept bytes
    unsigned repeat[kCxMaxRecords];
};

// Counts the bytes before the last one that equal it, so one copy stays in the record: A B B B
// gives 2. The count has to fit the one header byte, so 300 equal bytes give 255 and 45 are kept.
unsigned repeat_cut(std::span<const std::uint8_t> data)
{
    if (data.size() < 2)
        return 0;
    const std::uint8_t last = data.back();
    unsigned cut = 0;
    for (std::size_t i = data.size() - 1; i > 0 && cut < kMaxRepeat && data[i - 1] == last; --i)
        ++cut;
    return cut;
}

int plan_block(RecordList records, const CxEncodeOptions& options, BlockPlan& plan)
{
    const std::size_t n = records.size();
    if (n == 0 || n > kCxMaxRecords)
        return code(Msg::BadData);
    plan.count = static_cast<unsigned>(n);
    const std::size_t limit = n == 1 ? kSingleLengthLimit : kSeveralLengthLimit;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned cut = options.cut_repeats ? repeat_cut(records[i]) : 0;
        const std::size_t length = kPrefix + records[i].size() - cut;
        // The first test applies to the shortened record, the second to the full one with its
        // prefix, so cutting repeats never admits a record whose restored length would pass
        // 0xFFFF.
        if (length > limit || length + cut > kSingleLengthLimit)
            return code(Msg::BadData);
        plan.length[i] = length;
        plan.repeat[i] = cut;
        plan.order[i] = i;
    }
    // Only the order array is sorted; lengths and repeats stay indexed by first position.
    // Stability keeps records of equal length in their first order, so lengths 10, 14, 14 give the
    // order 1, 2, 0.
    std::stable_sort(plan.order, plan.order + n,
                     [&](unsigned a, unsigned b) { return plan.length[a] > plan.length[b]; });
    return zc::kOk;
}

// Appends pieces (two-byte big-endian length, then the coded bytes).
class PieceWriter {
public:
    PieceWriter(const CxCtx& ctx, const CxEncodeOptions& options, std::vector<std::uint8_t>& out, CxEncodeStats* stats,
                std::size_t max_piece)
        : ctx_(ctx), options_(options), out_(out), stats_(stats), max_piece_(max_piece)
    {
    }

    void write(std::span<const std::uint8_t> bytes)
    {
        // An index, not a pointer, because the piece encoder appends to the same vector and may
        // make it reallocate.
        const std::size_t at = out_.size();
        out_.push_back(0);
        out_.push_back(0);
        const int rc = ctx_.encode_piece(ctx_, bytes, options_, out_, stats_);
        const std::size_t length = out_.size() - at - 2;
        // The failure is remembered rather than returned, and later pieces are still written. The
        // length field may then be truncated, so the output counts only if failed() is false at
        // the end.
        if (rc != 0 || length > max_piece_)  // longer than the archive can carry
            failed_ = true;
        out_[at] = static_cast<std::uint8_t>(length >> 8);
        out_[at + 1] = static_cast<std::uint8_t>(length);
    }
    bool failed() const { return failed_; }

private:
    const CxCtx& ctx_;
    const CxEncodeOptions& options_;
    std::vector<std::uint8_t>& out_;
    CxEncodeStats* stats_;
    std::size_t max_piece_;
    bool failed_ = false;
};

// The header holds four runs of n bytes in sorted order: high length bytes, low length bytes,
// first positions, repeat counts. Records keeping 5 and 300 bytes without repeats have lengths 9
// and 0x130 and give 01 00, 30 09, 02 01, 00 00. It goes out as one piece, whatever the piece
// limit.
void write_header(const BlockPlan& plan, HeaderForm form, const CxCtx& ctx, PieceWriter& writer)
{
    const unsigned n = plan.count;
    std::uint8_t header[4 * kCxMaxRecords];
    for (unsigned s = 0; s < n; ++s) {
        const unsigned first = plan.order[s];
        header[s] = static_cast<std::uint8_t>(plan.length[first] >> 8);
        header[n + s] = static_cast<std::uint8_t>(plan.length[first]);
        header[2 * n + s] = static_cast<std::uint8_t>(first + 1);
        header[3 * n + s] = static_cast<std::uint8_t>(plan.repeat[first]);
    }
    const std::size_t bytes = 4u * n;
    if (form == HeaderForm::Bytes) {
        writer.write({header, bytes});
        return;
    }
    std::uint8_t letters[8 * kCxMaxRecords];
    // All high halves come first, then all low halves, so the two letters of byte k lie bytes
    // apart.
    for (std::size_t k = 0; k < bytes; ++k) {
        letters[k] = ctx.alphabet[header[k] >> 4];  // "A".."P"
        letters[bytes + k] = ctx.alphabet[header[k] & 15];
    }
    writer.write({letters, 2 * bytes});
}

void write_single(std::span<const std::uint8_t> data, std::size_t limit, PieceWriter& writer)
{
    // Empty data writes no piece, leaving the header alone in the block. The limit must not be 0,
    // or the loop would not advance.
    for (std::size_t at = 0; at < data.size(); at += limit)
        writer.write(data.subspan(at, std::min(limit, data.size() - at)));
}

// Column bytes of the sorted records, cut into pieces of at most limit bytes
// at column boundaries.
void write_columns(RecordList records, const BlockPlan& plan, std::size_t limit, PieceWriter& writer)
{
    const std::uint8_t* data[kCxMaxRecords];
    std::size_t length[kCxMaxRecords];
    for (unsigned s = 0; s < plan.count; ++s) {
        data[s] = records[plan.order[s]].data();
        length[s] = plan.length[plan.order[s]];
    }
    std::uint8_t buffer[kPieceScratchSize];
    std::size_t used = 0;
    unsigned active = plan.count;
    // The first sorted record is the longest and sets the number of columns. Records ABC and X
    // come out as A X B C.
    for (std::size_t column = kPrefix; column < length[0]; ++column) {
        // Sorting makes the records that still reach this column a leading group. The loop stops
        // at the first record at the latest, since its length is above column.
        while (length[active - 1] <= column)
            --active;
        // A column is never split. The caller passes a limit of at least plan.count, so any column
        // fits the emptied buffer.
        if (used + active > limit) {
            writer.write({buffer, used});
            used = 0;
        }
        for (unsigned s = 0; s < active; ++s)
            buffer[used++] = data[s][column - kPrefix];
    }
    if (used > 0)
        writer.write({buffer, used});
}

}  // namespace

int encode_record_block(const CxCtx* ctx, RecordList records, const CxEncodeOptions& options, CxEncodedBlock& out,
                        CxEncodeStats* stats, HeaderForm form)
{
    if (!cx_ctx_valid(ctx) || !ctx->encode_piece)
        return zc::kBadHandle;
    BlockPlan plan;
    // Planning comes before out is touched, so rejected records leave it as it was; a piece that
    // fails later leaves partial data in it.
    if (int rc = plan_block(records, options, plan))
        return rc;
    out.data.clear();
    out.record_count = plan.count;
    out.sorted = false;
    for (unsigned s = 0; s < plan.count; ++s)
        out.sorted = out.sorted || plan.order[s] != s;
    PieceWriter writer(*ctx, options, out.data, stats,
                       form == HeaderForm::Letters ? kMaxCharacterPiece : kMaxBinaryPiece);
    write_header(plan, form, *ctx, writer);
    const std::size_t limit = std::clamp<std::size_t>(options.piece_limit, 1, kPieceScratchSize);
    // Cut bytes are dropped here by shortening the span, and in write_columns by the planned
    // lengths.
    if (plan.count == 1)
        write_single(records[0].first(plan.length[0] - kPrefix), limit, writer);
    else
        write_columns(records, plan, std::max<std::size_t>(limit, plan.count), writer);
    return writer.failed() ? code(Msg::BadData) : zc::kOk;
}
