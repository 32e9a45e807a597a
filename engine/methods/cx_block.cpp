// The record block layout shared by CX8, CX7 and VR8.
//
// A block is a run of pieces. The first piece holds the record headers (four
// bytes each: length high, length low, sequence number, repeat count); the
// others hold the records' bytes column by column (all bytes at column 4 of
// the records that long, then column 5, ...). A single record is stored
// without columns: its pieces follow each other directly in the record.
#include "methods/cx_block.h"

#include "methods/piece_copy.h"
#include "support/byte_words.h"
#include "support/codes.h"

#include <bit>
#include <cstring>

namespace {

constexpr unsigned kFirstLengthLimit = 0x8001;
constexpr std::size_t kPrefix = 4;

// One record while a block is decoded: its length including the four-byte
// prefix, its sequence number and pending repeat count (both 0 once the
// repeats are appended), and where its prefix lies in the output.
struct RecordDescriptor {
    std::uint16_t length;
    std::uint8_t sequence;
    std::uint8_t repeat;
    std::uint32_t offset;
};

constexpr std::size_t round4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

int run_piece_decoder(const CxCtx& ctx, std::span<const std::uint8_t> piece, std::span<std::uint8_t> out,
                      std::size_t& produced)
{
    int rc = zc::kOk;
    produced = 0;
    ctx.decode_piece(piece, ctx.space, ctx.digit_zero, ctx.tables, out, &rc, &produced);
    return rc;
}

// Decodes the header piece into 4·slots header bytes. A piece of the wrong
// size (or no piece at all) is size_error.
int read_header(const CxCtx& ctx, PieceCursor& cursor, unsigned slots, HeaderForm form, std::uint8_t* header,
                int size_error)
{
    std::span<const std::uint8_t> piece;
    int rc = zc::kOk;
    if (cursor.at_end())
        return size_error;
    if (!cursor.next(piece, &rc))
        return rc;
    std::uint8_t scratch[kPieceScratchSize];
    std::size_t produced = 0;
    if ((rc = run_piece_decoder(ctx, piece, scratch, produced)) != zc::kOk)
        return rc;
    const std::size_t bytes = 4u * slots;
    if (form == HeaderForm::Bytes) {
        if (produced != bytes)
            return size_error;
        std::memcpy(header, scratch, bytes);
        return zc::kOk;
    }
    if (produced != 2 * bytes)
        return size_error;
    for (std::size_t k = 0; k < bytes; ++k)
        header[k] = static_cast<std::uint8_t>(ctx.tables.table1[scratch[k]] | ctx.tables.table2[scratch[k + bytes]]);
    return zc::kOk;
}

// A length below the four-byte prefix leaves the record nothing to hold: it
// gets no room, and its repeats are dropped (it has no last byte). The
// record index lists the records before it and ends with the negative
// length.
void place_short_record(RecordDescriptor& d, unsigned length, unsigned sequence, std::size_t offset)
{
    d.length = static_cast<std::uint16_t>(length);
    d.sequence = static_cast<std::uint8_t>(sequence);
    d.repeat = 0;
    d.offset = static_cast<std::uint32_t>(offset);
}

// Checks one record's room in the output and assigns its place.
int place_record(RecordDescriptor& d, unsigned length, unsigned repeat, unsigned sequence, std::size_t& offset,
                 std::size_t work_size)
{
    if (length < kPrefix) {
        place_short_record(d, length, sequence, offset);
        return zc::kOk;
    }
    if (repeat != 0 && length == kPrefix)  // repeats without a last byte
        return static_cast<int>(Msg::BadData);
    const std::size_t room = round4(length + repeat);
    if (room > work_size - offset || length + repeat > 0xFFFF)
        return static_cast<int>(Msg::BadData);
    d.length = static_cast<std::uint16_t>(length);
    d.sequence = static_cast<std::uint8_t>(sequence);
    d.repeat = static_cast<std::uint8_t>(repeat);
    d.offset = static_cast<std::uint32_t>(offset);
    offset += room;
    return zc::kOk;
}

// Header planes of n records into descriptors; lengths must not increase.
int build_descriptors(const std::uint8_t* header, unsigned n, RecordDescriptor* desc, std::size_t work_size)
{
    std::size_t offset = 0;
    unsigned limit = kFirstLengthLimit;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned length = (header[i] << 8) | header[n + i];
        if (length > limit)
            return static_cast<int>(Msg::BadData);
        limit = length;
        if (int rc = place_record(desc[i], length, header[3 * n + i], header[2 * n + i], offset, work_size))
            return rc;
    }
    return zc::kOk;
}

// Transposes 8 x 8 bytes: byte k of word j becomes byte j of word k.
inline void transpose_8x8(std::uint64_t (&w)[8])
{
    auto swap_blocks = [&w](int j, int l, int bits, std::uint64_t mask) {
        const std::uint64_t t = ((w[j] >> bits) ^ w[l]) & mask;
        w[l] ^= t;
        w[j] ^= t << bits;
    };
    for (int j : {0, 2, 4, 6})
        swap_blocks(j, j + 1, 8, 0x00FF00FF00FF00FFull);
    for (int j : {0, 1, 4, 5})
        swap_blocks(j, j + 2, 16, 0x0000FFFF0000FFFFull);
    for (int j : {0, 1, 2, 3})
        swap_blocks(j, j + 4, 32, 0x00000000FFFFFFFFull);
}

// Eight columns from `column` on, as a piece holds them: row j has one byte
// for each of the first count[j] records (the records still longer than
// column + j; the counts do not increase).
struct EightColumns {
    unsigned count[8];
    const std::uint8_t* row[8];
};

// Writes the eight columns. The records that hold all eight go eight at a
// time through one 8 x 8 transpose; the rest byte by byte.
void put_eight_columns(std::uint8_t* const* record, std::size_t column, const EightColumns& c)
{
    const unsigned full = c.count[7];
    unsigned i = 0;
    for (; i + 8 <= full; i += 8) {
        std::uint64_t w[8];
        for (unsigned j = 0; j < 8; ++j)
            w[j] = load_le64(c.row[j] + i);
        transpose_8x8(w);
        for (unsigned k = 0; k < 8; ++k)
            store_le64(record[i + k] + column, w[k]);
    }
    for (unsigned j = 0; j < 8; ++j)
        for (unsigned k = i; k < c.count[j]; ++k)
            record[k][column + j] = c.row[j][k];
}

// The next eight columns of `active` sorted records from scratch[used..
// produced); false where a record count drops to 0 or the piece ends before
// them (the column-by-column walk then finds which).
bool eight_columns(const RecordDescriptor* desc, unsigned active, std::size_t column, const std::uint8_t* scratch,
                   std::size_t used, std::size_t produced, EightColumns& c)
{
    for (unsigned j = 0; j < 8; ++j) {
        while (active > 0 && desc[active - 1].length <= column + j)
            --active;
        if (active == 0 || produced - used < active)
            return false;
        c.count[j] = active;
        c.row[j] = scratch + used;
        used += active;
    }
    return true;
}

// Fills the columns of n sorted records from the column pieces.
int fill_columns(const CxCtx& ctx, PieceCursor& cursor, const RecordDescriptor* desc, unsigned n,
                 std::span<std::uint8_t> work)
{
    std::uint8_t* record[kCxMaxRecords];
    for (unsigned i = 0; i < n; ++i)
        record[i] = work.data() + desc[i].offset;
    const std::size_t longest = desc[0].length;
    std::size_t column = kPrefix;
    unsigned active = n;
    std::uint8_t scratch[kPieceScratchSize];
    while (longest > kPrefix && !cursor.at_end()) {
        std::span<const std::uint8_t> piece;
        int rc = zc::kOk;
        std::size_t produced = 0;
        if (!cursor.next(piece, &rc))
            return rc;
        if ((rc = run_piece_decoder(ctx, piece, scratch, produced)) != zc::kOk)
            return rc;
        for (std::size_t used = 0; used < produced;) {
            while (active > 0 && desc[active - 1].length <= column)
                --active;
            if (active == 0 || produced - used < active)
                return static_cast<int>(Msg::ColumnFault);
            // Eight columns at once where the piece holds them.
            EightColumns eight;
            if (eight_columns(desc, active, column, scratch, used, produced, eight)) {
                put_eight_columns(record, column, eight);
                used = std::size_t(eight.row[7] - scratch) + eight.count[7];
                active = eight.count[7];
                column += 8;
                continue;
            }
            const std::uint8_t* from = scratch + used;
            for (unsigned i = 0; i < active; ++i)
                record[i][column] = from[i];
            used += active;
            ++column;
        }
    }
    return column < longest ? static_cast<int>(Msg::BadData) : zc::kOk;  // pieces ended before the records were full
}

// Decodes the pieces of a single record one after another into its data.
int fill_single(const CxCtx& ctx, PieceCursor& cursor, const RecordDescriptor& desc, std::span<std::uint8_t> work)
{
    if (desc.length < kPrefix)
        return zc::kOk;  // no data: the record index ends with its negative length
    const std::span<std::uint8_t> data = work.subspan(desc.offset + kPrefix, desc.length - kPrefix);
    std::size_t filled = 0;
    while (filled < data.size()) {
        std::span<const std::uint8_t> piece;
        int rc = zc::kOk;
        std::size_t produced = 0;
        if (cursor.at_end())
            return static_cast<int>(Msg::BadData);
        if (!cursor.next(piece, &rc))
            return rc;
        if ((rc = run_piece_decoder(ctx, piece, data.subspan(filled), produced)) != zc::kOk)
            return rc;
        filled += produced;
    }
    return zc::kOk;
}

// Appends the record's repeated last byte; the length grows by the count.
void append_repeats(std::span<std::uint8_t> work, RecordDescriptor& d)
{
    if (d.repeat != 0) {
        std::uint8_t* end = work.data() + d.offset + d.length;
        fill_exact(end, end[-1], d.repeat);
        d.length = static_cast<std::uint16_t>(d.length + d.repeat);
    }
    d.repeat = 0;
    d.sequence = 0;
}

// Puts the records back into their first order by sequence number.
int restore_order(std::span<std::uint8_t> work, RecordDescriptor* desc, unsigned n)
{
    RecordDescriptor ordered[kCxMaxRecords + 1];
    bool taken[kCxMaxRecords + 1] = {};
    bool zero = false;
    bool clash = false;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned sequence = desc[i].sequence;
        append_repeats(work, desc[i]);
        if (sequence == 0)
            zero = true;
        else if (sequence > n || taken[sequence])
            clash = true;  // out of range or twice: no order to restore
        else {
            taken[sequence] = true;
            ordered[sequence] = desc[i];
        }
    }
    if (zero)
        return static_cast<int>(Msg::BadRecordOrder);
    if (clash)
        return static_cast<int>(Msg::BadData);
    std::memcpy(desc, ordered + 1, n * sizeof(RecordDescriptor));
    return zc::kOk;
}

int decode_single(const CxCtx& ctx, PieceCursor& cursor, RecordDescriptor& desc, std::span<std::uint8_t> work,
                  HeaderForm form)
{
    std::uint8_t header[4];
    if (int rc = read_header(ctx, cursor, 1, form, header, static_cast<int>(Msg::Cx8BadPiece)))
        return rc;
    std::size_t offset = 0;
    if (int rc = place_record(desc, (header[0] << 8) | header[1], header[3], 0, offset, work.size()))
        return rc;
    if (int rc = fill_single(ctx, cursor, desc, work))
        return rc;
    append_repeats(work, desc);
    return zc::kOk;
}

int decode_several(const CxCtx& ctx, PieceCursor& cursor, bool sorted, unsigned n, RecordDescriptor* desc,
                   std::span<std::uint8_t> work, HeaderForm form)
{
    if (n > kCxMaxRecords)
        return static_cast<int>(Msg::BadData);
    std::uint8_t header[4 * kCxMaxRecords];
    if (int rc = read_header(ctx, cursor, n, form, header, static_cast<int>(Msg::BadData)))
        return rc;
    if (int rc = build_descriptors(header, n, desc, work.size()))
        return rc;
    if (int rc = fill_columns(ctx, cursor, desc, n, work))
        return rc;
    if (sorted)
        return restore_order(work, desc, n);
    for (unsigned i = 0; i < n; ++i)
        append_repeats(work, desc[i]);
    return zc::kOk;
}

// The decoded records, in their order, into the record index; a record
// shorter than its prefix ends the index with its negative length.
void list_records(const RecordDescriptor* desc, unsigned count, RecordIndex& index)
{
    constexpr std::uint32_t kSpanPrefix = kPrefix;
    RecordSpan* spans = index.spans;
    unsigned i = 0;
    for (; i < count && desc[i].length >= kPrefix; ++i)
        spans[i] = {desc[i].offset + kSpanPrefix, desc[i].length - kSpanPrefix};
    index.count = i;
    if (i < count)
        index.end = static_cast<int>(Msg::NegativeLength);
}

}  // namespace

bool PieceCursor::next(std::span<const std::uint8_t>& piece, int* rc)
{
    if (block_.size() - pos_ < 2) {
        *rc = static_cast<int>(Msg::BadData);
        return false;
    }
    const std::size_t length = (std::size_t{block_[pos_]} << 8) | block_[pos_ + 1];
    if (block_.size() - pos_ - 2 < length) {
        *rc = static_cast<int>(Msg::BadData);
        return false;
    }
    piece = block_.subspan(pos_ + 2, length);
    pos_ += 2 + length;
    return true;
}

int decode_record_block(const CxCtx& ctx, std::span<const std::uint8_t> block, bool sorted, unsigned record_count,
                        std::span<std::uint8_t> out, HeaderForm form, RecordIndex& index)
{
    PieceCursor cursor(block);
    RecordDescriptor desc[kCxMaxRecords];
    const unsigned count = record_count < 2 ? 1 : record_count;
    const int rc = record_count < 2 ? decode_single(ctx, cursor, desc[0], out, form)
                                    : decode_several(ctx, cursor, sorted, record_count, desc, out, form);
    if (rc == zc::kOk)
        list_records(desc, count, index);
    return rc;
}

int decode_record_method(void* context, const BlockInput& input, std::span<std::uint8_t> output, RecordIndex& index,
                         HeaderForm form)
{
    if (input.recordCount == 0)
        return zc::kOk;  // nothing to decode
    const auto* ctx = static_cast<const CxCtx*>(context);
    if (!cx_ctx_valid(ctx) || !ctx->decode_piece || input.length > input.block.size() ||
        index.room < kCxMaxRecords)
        return zc::kBadHandle;
    return decode_record_block(*ctx, input.block.first(input.length), input.restoreOrder, input.recordCount, output,
                               form, index);
}
