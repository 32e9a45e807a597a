#include "methods/dc8_decoder.h"

#include <array>
#include <bit>
#include <cstring>

#include "archive/format.h"
#include "methods/dc8_model.h"
#include "support/copy_forward.h"
#include "support/codes.h"
#include "support/cpu_features.h"

#if ZOLT_HAVE_VBMI_PATHS
#include <immintrin.h>
#endif

namespace {

using dc8::Model;

// Reads the payload most significant bit first. Past the end it delivers
// zero bits and remembers that it ran over. fill() at the top of every item
// leaves at least 56 bits, more than the longest item needs (40 bits), so
// the reads within an item need no checks of their own.
class BitReader {
public:
    static constexpr int kItemBits = 56;

    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // Tops the accumulator up to 56 or more bits. Within the input this is
    // one load and no branch on how many bits are left.
    void fill()
    {
        if (loaded_ + 8 <= size_) {
            std::uint64_t word;
            std::memcpy(&word, data_ + loaded_, sizeof word);
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            const int take = (63 - avail_) >> 3;  // whole bytes that fit, 0..7
            // Two shifts, so that taking no byte shifts by 1 + 63, not 64.
            acc_ = (acc_ << (8 * take)) | ((word >> 1) >> (63 - 8 * take));
            loaded_ += static_cast<std::size_t>(take);
            avail_ += 8 * take;
            return;
        }
        while (avail_ <= kItemBits) {
            std::uint8_t byte = loaded_ < size_ ? data_[loaded_] : 0;
            acc_ = (acc_ << 8) | byte;
            ++loaded_;
            avail_ += 8;
        }
    }

    // Reads 0 to 31 bits.
    std::uint32_t read(int bits)
    {
        avail_ -= bits;
        return static_cast<std::uint32_t>(acc_ >> avail_) & ((1u << bits) - 1);
    }

    std::uint32_t peek8() const { return static_cast<std::uint32_t>(acc_ >> (avail_ - 8)) & 0xFF; }

    void skip(int bits) { avail_ -= bits; }

    std::uint64_t consumed() const { return loaded_ * 8 - static_cast<std::uint64_t>(avail_); }
    bool exhausted() const { return loaded_ >= size_ && consumed() >= size_ * 8; }
    bool overrun() const { return loaded_ > size_ && consumed() > size_ * 8; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t loaded_ = 0;  // bytes moved into the accumulator (zeros past the end count)
    std::uint64_t acc_ = 0;
    int avail_ = 0;           // unread bits at the low end of acc_
};

// Item code: three bits, and after 111 up to five more bits (a 1 adds one,
// a 0 ends the code; 12 ends it without a 0).
struct ItemCode {
    std::uint8_t m;
    std::uint8_t length;
};

constexpr std::array<ItemCode, 256> make_item_codes()
{
    std::array<ItemCode, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned head = byte >> 5;
        if (head < 7) {
            table[byte] = {static_cast<std::uint8_t>(head), 3};
            continue;
        }
        unsigned m = 7;
        unsigned length = 3;
        for (int bit = 4; bit >= 0 && m < 12; --bit) {
            ++length;
            if (((byte >> bit) & 1) == 0)
                break;
            ++m;
        }
        table[byte] = {static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(length)};
    }
    return table;
}
constexpr std::array<ItemCode, 256> kItemCodes = make_item_codes();

// Output side of the decoder: the bytes written so far and where the copy
// of the last phrase ended, which a length code continues.
struct Output {
    std::uint8_t* data;
    std::uint32_t total;
    std::uint32_t written = 0;
    std::uint32_t source = 0;

    // Copies n bytes from source (they may overlap what they produce).
    // False when they would pass the decoded length or the source is not
    // yet written.
    bool copy(std::uint32_t n)
    {
        // Locals: stores through the byte pointers may alias the members.
        const std::uint32_t w = written;
        const std::uint32_t s = source;
        if (n > total - w || s >= w)
            return false;
        std::uint8_t* to = data + w;
        const std::uint8_t* from = data + s;
        // Copies from 16 or more bytes back move in 16-byte blocks while the
        // last block fits the output; the bytes behind the copy are written
        // again later.
        if (w - s >= 16 && total - w >= ((n + 15) & ~15u)) {
            std::uint32_t i = 0;
            do {
                std::memcpy(to + i, from + i, 16);
                i += 16;
            } while (i < n);
        } else {
            copy_forward(to, from, n);
        }
        written = w + n;
        source = s + n;
        return true;
    }
};

enum class Step { kNext, kDone, kBad };

// A phrase item: copies the phrase in slot (a phrase of length 0 still
// gives its first byte). Returns the phrase's length, or -1 when the copy
// does not fit.
inline std::int32_t copy_phrase(Model& st, Output& out, std::uint32_t slot)
{
    const std::uint32_t length = st.tables.length[slot];
    out.source = st.tables.offset[slot];
    st.last_used = slot;
    return out.copy(length > 0 ? length : 1) ? static_cast<std::int32_t>(length) : -1;
}

#if ZOLT_HAVE_VBMI_PATHS
// The move-to-front list as four aligned 64-byte chunks. Each chunk is
// loaded whole, shifted up one byte with the top byte of the chunk below (or
// the taken code) coming in, and stored whole, keeping its bytes above v: no
// branches on v, and every later load meets whole stores of its chunk.
struct VbmiList {
    ZOLT_TARGET_VBMI static void move_to_front(std::uint8_t* list, unsigned v, std::uint8_t u)
    {
        static_assert(alignof(Model) >= 64 && sizeof(Model::mtf) == 256);
        auto* chunks = reinterpret_cast<__m512i*>(list);
        // Byte 0 takes byte 63 of the chunk below, byte i byte i - 1.
        const __m512i up_one = _mm512_set_epi8(62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
                                               45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29,
                                               28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12,
                                               11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 127);
        const __m512i last = _mm512_set1_epi8(static_cast<char>(v));
        const __m512i c0 = _mm512_load_si512(chunks);
        const __m512i c1 = _mm512_load_si512(chunks + 1);
        const __m512i c2 = _mm512_load_si512(chunks + 2);
        const __m512i c3 = _mm512_load_si512(chunks + 3);
        _mm512_store_si512(chunks, moved(c0, _mm512_set1_epi8(static_cast<char>(u)), 0, last, up_one));
        _mm512_store_si512(chunks + 1, moved(c1, c0, 64, last, up_one));
        _mm512_store_si512(chunks + 2, moved(c2, c1, 128, last, up_one));
        _mm512_store_si512(chunks + 3, moved(c3, c2, 192, last, up_one));
    }

    // One chunk whose bytes start at list position first, moved where
    // their position is at most v (broadcast in last).
    ZOLT_TARGET_VBMI static __m512i moved(__m512i chunk, __m512i below, int first, __m512i last, __m512i up_one)
    {
        const __m512i position = _mm512_add_epi8(positions(), _mm512_set1_epi8(static_cast<char>(first)));
        const __mmask64 in_front = _mm512_cmple_epu8_mask(position, last);
        return _mm512_mask_blend_epi8(in_front, chunk, _mm512_permutex2var_epi8(chunk, up_one, below));
    }

    ZOLT_TARGET_VBMI static __m512i positions()
    {
        return _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43,
                               42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22,
                               21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    }
};
#endif

// Interprets the index v of an item whose first byte goes to out.written.
template <class List>
[[gnu::always_inline]] inline Step decode_item(Model& st, Output& out, BitReader& in, std::uint32_t v)
{
    const std::uint32_t item_start = out.written;
    const std::uint32_t k = static_cast<std::uint32_t>(st.k);
    std::uint32_t u = v <= k ? dc8::mtf_take<List>(st, v) : v;

    if (u == 0 && st.j < dc8::kNewByteLimit) {
        auto byte = static_cast<std::uint8_t>(in.read(8));
        out.data[out.written++] = byte;
        return dc8::apply_new_byte(st, byte) ? Step::kNext : Step::kBad;
    }

    if (u > k) {
        std::uint32_t distance = u - k;
        if (distance >= st.next_slot)
            return Step::kBad;
        const std::uint32_t slot = st.next_slot - distance;
        const std::int32_t length = copy_phrase(st, out, slot);
        if (length < 0)
            return Step::kBad;
        auto added = dc8::add_phrase(st, item_start, static_cast<std::uint32_t>(length), true, slot, out.total);
        return added == dc8::AddResult::kFull ? Step::kBad : Step::kNext;
    }

    std::uint8_t byte = st.lit_byte[u];
    int h = byte >> 4;
    if (st.nibble_class[h] == static_cast<int>(u)) {
        byte = static_cast<std::uint8_t>((byte & 0xF0) | in.read(4));
        out.data[out.written++] = byte;
        return dc8::apply_class_literal(st, u, byte) ? Step::kNext : Step::kBad;
    }
    out.data[out.written++] = byte;
    auto added = dc8::add_phrase(st, item_start, 1, false, 0, out.total);
    return added == dc8::AddResult::kFull ? Step::kBad : Step::kNext;
}

// Starts an item: kDone when the output is complete, kBad when the item
// code ran past the input.
Step begin_item(const Output& out, const BitReader& in)
{
    if (out.written >= out.total)
        return Step::kDone;
    return in.overrun() ? Step::kBad : Step::kNext;
}

// Normal-mode items by their first eight bits: the item code with its
// length, and the width and base of the index field that follows, for the
// current length base. Rebuilt whenever code 12 changes the base, so that
// the field is known with one lookup.
struct ItemTable {
    struct Entry {
        std::uint32_t index_base;
        std::uint8_t m;
        std::uint8_t code_bits;
        std::uint8_t index_bits;
    };
    Entry entry[256];

    void build(const Model& st)
    {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const ItemCode code = kItemCodes[byte];
            const int bits = dc8::index_bits(code.m, st.q, st.t);
            entry[byte] = {code.m < 12 ? dc8::index_base(code.m, st.q) : 0, code.m, code.length,
                           static_cast<std::uint8_t>(bits > 0 ? bits : 0)};
        }
    }
};

// Decodes the payload into total bytes at data. The model and the output
// state are locals here, so that they stay in registers.
template <class List>
[[gnu::always_inline]] inline int decode_compressed(dc8::PhraseTables tables, std::span<const std::uint8_t> payload,
                                                    std::uint8_t* data, std::uint32_t total)
{
    Model st;
    dc8::model_reset(st, tables);
    Output out{data, total};
    BitReader in(payload.data(), payload.size());
    ItemTable items;
    items.build(st);
    while (!in.exhausted()) {
        in.fill();
        std::uint32_t v;
        if (!st.wide) {
            const ItemTable::Entry item = items.entry[in.peek8()];
            in.skip(item.code_bits);
            const int m = item.m;
            if (m >= 7 && m <= 9) {
                const dc8::LengthForm& form = dc8::kLengthForms[(m - 7) * 2 + in.read(1)];
                std::uint32_t e = form.base + in.read(form.bits);
                if (in.overrun() || !out.copy(e) || !dc8::apply_length_code(st, e))
                    return static_cast<int>(Msg::BadData);
                continue;
            }
            if (m == 12) {
                if (in.overrun() || !dc8::apply_length_base_step(st))
                    return static_cast<int>(Msg::BadData);
                items.build(st);
                continue;
            }
            Step step = begin_item(out, in);
            if (step != Step::kNext)
                return step == Step::kDone ? 0 : static_cast<int>(Msg::BadData);
            if (m == 5 && out.written > 0 && out.total - out.written > 1 && in.read(1)) {
                if (st.last_used >= st.next_slot)
                    return static_cast<int>(Msg::BadData);  // no phrase made yet
                st.bias_next = false;
                st.last_used_flag = true;
                if (copy_phrase(st, out, st.last_used) < 0)
                    return static_cast<int>(Msg::BadData);
                continue;
            }
            v = item.index_base + in.read(item.index_bits);
            if (st.bias_next) {
                v += static_cast<std::uint32_t>(st.k);
                st.bias_next = false;
            }
        } else {
            if (in.read(1) == 0)
                v = in.read(st.w);
            else if (in.read(1) == 0)
                v = (1u << st.w) + in.read(st.w - 1);
            else if (in.read(1) == 0)
                v = st.wide_base + in.read(st.w - 1);
            else {
                st.wide = false;
                st.bias_next = true;
                continue;
            }
            Step step = begin_item(out, in);
            if (step != Step::kNext)
                return step == Step::kDone ? 0 : static_cast<int>(Msg::BadData);
        }
        if (decode_item<List>(st, out, in, v) == Step::kBad)
            return static_cast<int>(Msg::BadData);
    }
    if (out.written != out.total)
        return static_cast<int>(Msg::BadData);
    return 0;
}

int decode_portable(dc8::PhraseTables tables, std::span<const std::uint8_t> payload, std::uint8_t* data,
                    std::uint32_t total)
{
    return decode_compressed<dc8::MemmoveList>(tables, payload, data, total);
}

#if ZOLT_HAVE_VBMI_PATHS
// Flattened, so that the vector list move is inlined through the model's
// generic mtf_take.
ZOLT_TARGET_VBMI [[gnu::flatten]] int decode_vbmi(dc8::PhraseTables tables, std::span<const std::uint8_t> payload,
                                                  std::uint8_t* data, std::uint32_t total)
{
    return decode_compressed<VbmiList>(tables, payload, data, total);
}
#endif

bool has_decode_buffers(const Dc8Ctx* ctx)
{
    return ctx->buffers[kDc8PhraseLength] && ctx->buffers[kDc8PhraseOffset];
}

using archive::be32;

}  // namespace

int dc8_decode_block(Dc8Ctx* ctx, std::span<const std::uint8_t> block, std::span<std::uint8_t> out,
                     std::uint32_t* decoded_length)
{
    if (!dc8_ctx_valid(ctx) || !has_decode_buffers(ctx))
        return zc::kBadHandle;
    if (block.size() < 2)
        return static_cast<int>(Msg::BadData);
    std::size_t length = dc8::read_be16(block.data());
    if (length < dc8::kHeaderSize || length > block.size() - 2)
        return static_cast<int>(Msg::BadData);
    const std::uint8_t* header = block.data() + 2;
    const std::uint32_t total = dc8::read_be16(header + 10);
    if (decoded_length)
        *decoded_length = total;
    const std::size_t available = length - dc8::kHeaderSize;
    const std::uint8_t* payload = header + dc8::kHeaderSize;
    if (total > out.size())
        return static_cast<int>(Msg::BadData);

    if (header[1] == ctx->signature[kDc8StoredMarker]) {
        if (total > available)
            return static_cast<int>(Msg::BadData);
        if (total > 0)
            std::memcpy(out.data(), payload, total);
        return 0;
    }
    if (header[1] != ctx->signature[kDc8CompressedMarker])
        return static_cast<int>(Msg::BadData);
    const std::size_t payload_length = dc8::read_be16(header + 12);
    if (payload_length > available)
        return static_cast<int>(Msg::BadData);

    const dc8::PhraseTables tables{reinterpret_cast<std::uint16_t*>(ctx->buffers[kDc8PhraseLength]),
                                   reinterpret_cast<std::uint16_t*>(ctx->buffers[kDc8PhraseOffset])};
#if ZOLT_HAVE_VBMI_PATHS
    if (cpu::has_vbmi())
        return decode_vbmi(tables, {payload, payload_length}, out.data(), total);
#endif
    return decode_portable(tables, {payload, payload_length}, out.data(), total);
}

int dc8_records_open(std::span<const std::uint8_t> decoded, Dc8RecordCursor* cursor)
{
    *cursor = {};
    if (decoded.size() < 4)
        return static_cast<int>(Msg::BadData);
    const std::uint64_t size = decoded.size();
    const std::uint32_t count = be32(decoded.data() + size - 4);
    const std::uint64_t table = 4 + 4 * std::uint64_t{count};
    if (table > size)
        return static_cast<int>(Msg::BadData);
    cursor->data = decoded.data();
    cursor->data_end = static_cast<std::uint32_t>(size - table);
    cursor->count = count;
    return 0;
}

int dc8_records_next(Dc8RecordCursor* cursor, std::span<const std::uint8_t>* record)
{
    if (cursor->delivered >= cursor->count)
        return static_cast<int>(Flow::EndOfData);
    // Lengths run backwards from the count: record i's length ends 4·(i+1)
    // bytes before the count.
    const std::uint8_t* entry = cursor->data + cursor->data_end + 4 * (cursor->count - 1 - cursor->delivered);
    const std::uint32_t length = be32(entry);
    if (length & 0x80000000u)
        return static_cast<int>(Msg::NegativeLength);
    if (length > cursor->data_end - cursor->position)
        return static_cast<int>(Msg::BadData);
    *record = {cursor->data + cursor->position, length};
    cursor->position += length;
    ++cursor->delivered;
    return 0;
}

int dc8_decoder_create(int /*method: 8 and 9 decode alike*/, int charset, void*& context)
{
    context = dc8_ctx_create(kDc8ModeDecompress, charset);
    return context != nullptr ? 0 : zc::kNoMemory;
}

int dc8_decoder_release(void* context) { return dc8_ctx_release(static_cast<Dc8Ctx*>(context)); }

int dc8_decode_records(void* context, const BlockInput& input, std::span<std::uint8_t> output, RecordIndex& index)
{
    if (input.block.size() < 2 || input.length > input.block.size() - 2 || index.room < kDc8MaxRecords)
        return zc::kBadHandle;
    std::uint32_t decoded = 0;
    int rc = dc8_decode_block(static_cast<Dc8Ctx*>(context), input.block.first(input.length + 2), output, &decoded);
    if (rc != 0)
        return rc;
    if (decoded > output.size())
        return static_cast<int>(Msg::BadData);
    Dc8RecordCursor cursor;
    rc = dc8_records_open(output.first(decoded), &cursor);
    if (rc != 0)
        return rc;
    RecordSpan* spans = index.spans;
    std::uint32_t count = 0;
    std::span<const std::uint8_t> record;
    while ((rc = dc8_records_next(&cursor, &record)) == 0)
        spans[count++] = {static_cast<std::uint32_t>(record.data() - output.data()),
                          static_cast<std::uint32_t>(record.size())};
    index.count = count;
    if (rc != Flow::EndOfData)
        index.end = rc;  // a negative length, or one past the record data
    return 0;
}
