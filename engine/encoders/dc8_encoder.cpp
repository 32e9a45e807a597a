#include "encoders/dc8_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "methods/dc8_decoder.h"
#include "methods/dc8_model.h"
#include "support/byte_words.h"
#include "support/codes.h"

namespace {

using dc8::Model;

// Layout of the compression buffers of the context.
constexpr std::size_t kLayoutArea = 65536;
constexpr std::size_t kTableBytes = 65536 * sizeof(std::uint16_t);
constexpr std::size_t kKeyTableBytes = 65536 * sizeof(std::uint16_t);
constexpr std::size_t kLongestTableBytes = 65536;
static_assert(kLayoutArea + 5 * kTableBytes + kKeyTableBytes + kLongestTableBytes <= kDc8EncodeLargeSize);
static_assert(65536 * sizeof(std::uint32_t) <= kDc8EncodeSmallSize);

// Phrases are chained by their length and a hash of their bytes (of the
// first kHashedBytes of longer ones), so that at a position the chain of
// each length holds the phrases that fit there.
constexpr std::uint32_t kHashedBytes = 12;
constexpr int kExactDepth = 8;      // phrases looked at per chain of one length
constexpr int kLongDepth = 48;      // of the chain of the longer phrases
constexpr int kByteValue = 8;       // bits a covered byte is worth when items are compared
constexpr int kLeaveWideBonus = 6;  // leaving wide mode lets the dictionary grow again

// Besides the decoder's tables (by slot) the encoder numbers its phrases in
// the order they are made, to chain them by their first two bytes.
struct Workspace {
    std::uint8_t* layout;
    dc8::PhraseTables tables;
    std::uint16_t* phrase_at_slot;  // phrase number by slot
    std::uint16_t* slot_of_phrase;  // slot by phrase number
    std::uint16_t* chain_next;      // next phrase (+1) with the same key
    std::uint16_t* key_of_phrase;   // chain key by phrase number
    std::uint16_t* head;            // newest phrase (+1) by chain key
    // One bit per chain key: its chain is not empty. Small enough to stay
    // in the first-level cache, so that the empty chains of a search cost
    // no load of their head.
    std::uint64_t* filled;
    // Length of the longest phrase of the block (at most 255) by its first
    // two bytes: a phrase is never shortened or dropped within a block, so
    // the chains of longer lengths need not be looked at.
    std::uint8_t* longest;
};

// The small buffer: the chain heads, then their bits.
constexpr std::size_t kChainKeys = 1 << 16;
constexpr std::size_t kHeadBytes = kChainKeys * sizeof(std::uint16_t);
static_assert(kHeadBytes + kChainKeys / 8 <= kDc8EncodeSmallSize);

Workspace workspace_of(Dc8Ctx* ctx)
{
    std::uint8_t* large = ctx->buffers[kDc8EncodeLarge];
    auto table = [large](int i) { return reinterpret_cast<std::uint16_t*>(large + kLayoutArea + i * kTableBytes); };
    return {large,
            {table(0), table(1)},
            table(2),
            table(3),
            table(4),
            table(5),
            reinterpret_cast<std::uint16_t*>(ctx->buffers[kDc8EncodeSmall]),
            reinterpret_cast<std::uint64_t*>(ctx->buffers[kDc8EncodeSmall] + kHeadBytes),
            large + kLayoutArea + 5 * kTableBytes + kKeyTableBytes};
}

class BitWriter {
public:
    BitWriter(std::uint8_t* out, std::size_t limit) : out_(out), limit_(limit) {}

    void put(std::uint32_t value, int bits)
    {
        if (bits <= 0)
            return;
        acc_ = (acc_ << bits) | (value & ((1u << bits) - 1));
        count_ += bits;
        while (count_ >= 8) {
            count_ -= 8;
            if (size_ < limit_)
                out_[size_] = static_cast<std::uint8_t>(acc_ >> count_);
            else
                overflow_ = true;
            ++size_;
        }
    }
    void flush()
    {
        if (count_ > 0)
            put(0, 8 - count_);
    }
    bool overflow() const { return overflow_; }
    std::size_t size() const { return size_; }

private:
    std::uint8_t* out_;
    std::size_t limit_;
    std::size_t size_ = 0;
    std::uint64_t acc_ = 0;
    int count_ = 0;
    bool overflow_ = false;
};

// Bits of a normal-mode index field for coded value vc, or −1 when the
// current length base cannot reach it. m5_bit: code 5 carries the extra bit.
int normal_index_cost(std::uint32_t vc, int q, int t, bool m5_bit)
{
    if (vc < (1u << (q - 6)))
        return 3 + (q - 6);
    int length = dc8::bit_length(vc);
    if (length <= q - 1) {
        int m = q - length;
        return 3 + (length - 1) + (m == 5 && m5_bit ? 1 : 0);
    }
    if (vc < (1u << (q - 1)) + (1u << (q - 1 - t)))
        return 3 + (q - 1 - t);
    return -1;
}

// Code-12 steps needed before vc can be coded, and the bits of steps and index.
struct IndexPlan {
    int steps = -1;
    int bits = 0;
};

IndexPlan plan_normal_index(const Model& st, std::uint32_t vc, bool m5_bit)
{
    int q = st.q;
    int t = st.t;
    for (int steps = 0;; ++steps) {
        int cost = normal_index_cost(vc, q, t, m5_bit);
        if (cost >= 0)
            return {steps, 8 * steps + cost};
        if (t == 0) {
            if (++q > dc8::kMaxLengthBase)
                return {};
            t = 1;
        } else {
            t = 0;
        }
    }
}

int wide_index_cost(const Model& st, std::uint32_t v)
{
    const std::uint32_t low = 1u << st.w;
    const std::uint32_t half = 1u << (st.w - 1);
    if (v < low)
        return 1 + st.w;
    if (v < low + half)
        return 2 + (st.w - 1);
    if (v >= st.wide_base && v < st.wide_base + half)
        return 3 + (st.w - 1);
    return -1;
}

// Splits an extension of x bytes into length codes (each 2..4311 bytes).
template <class Visit>
void for_each_length_code(std::uint32_t x, Visit visit)
{
    while (x >= 2) {
        std::uint32_t e = std::min<std::uint32_t>(x, 4311);
        if (x - e == 1)
            --e;
        visit(e);
        x -= e;
    }
}

int length_form(std::uint32_t e)
{
    int f = 0;
    while (e >= dc8::kLengthForms[f].base + (1u << dc8::kLengthForms[f].bits))
        ++f;
    return f;
}

int length_code_cost(std::uint32_t e)
{
    int f = length_form(e);
    return (4 + f / 2) + 1 + dc8::kLengthForms[f].bits;
}

int extension_cost(std::uint32_t x)
{
    int bits = 0;
    for_each_length_code(x, [&bits](std::uint32_t e) { bits += length_code_cost(e); });
    return bits;
}

// How the byte at the current position can be produced as a literal.
struct Literal {
    enum Kind { kNone, kPlain, kClass, kNew } kind = kNone;
    unsigned code = 0;
    std::uint32_t position = 0;  // of the code in the move-to-front list
};

// A phrase (by its slot) that matches at the current position, with the
// bytes the same source goes on matching after it.
struct Match {
    std::uint32_t slot;
    std::uint32_t length;
    std::uint32_t extension;  // 0, or at least 2
    std::uint32_t cover() const { return length + extension; }
};

// What an item (with its leading and trailing codes) does.
struct Choice {
    enum Kind {
        kNothing,
        kLiteral,        // a literal code in the current mode
        kPhrase,         // a phrase by slot in normal mode (biased after an exit)
        kLastUsed,       // the last used phrase again (normal mode)
        kWidePhrase,     // a phrase by slot in wide mode
        kExitPhrase,     // leave wide mode, then kPhrase
        kExitLastUsed,   // leave wide mode, then kLastUsed
        kWidePhraseExit  // kWidePhrase, leave wide mode, then length codes
    } kind = kNothing;
    Match match{};
    int score = -1000000;
};

class Encoder {
public:
    Encoder(const Workspace& ws, std::span<const std::uint8_t> data, std::uint8_t* payload, std::size_t limit)
        : ws_(ws), data_(data.data()), total_(static_cast<std::uint32_t>(data.size())), out_(payload, limit)
    {
        dc8::model_reset(st_, ws.tables);
        std::memset(ws.longest, 0, kLongestTableBytes);
        for (int i = 0; i < 256; ++i) {
            code_of_byte_[i] = -1;
        }
    }

    // Codes the whole block; false when it does not fit the limit or a byte
    // cannot be produced.
    bool run()
    {
        while (pos_ < total_) {
            if (failed_ || out_.overflow())
                return false;
            int w_before = st_.w;
            bool ok = st_.wide ? wide_step() : normal_step();
            if (!ok)
                return false;
            stats_.widenings += static_cast<std::uint32_t>(st_.w - w_before);
        }
        out_.flush();
        return !failed_ && !out_.overflow();
    }

    std::size_t payload_size() const { return out_.size(); }
    const Dc8EncodeStats& stats() const { return stats_; }

    // Empties the chain heads this block filled, for the next block.
    void clear_hash()
    {
        for (std::uint32_t n = 0; n < phrases_; ++n) {
            const std::uint16_t key = ws_.key_of_phrase[n];
            ws_.head[key] = 0;
            ws_.filled[key >> 6] = 0;
        }
    }

private:
    static std::uint32_t hash_step(std::uint32_t h, std::uint8_t byte) { return (h ^ byte) * 0x01000193u; }
    // Chain key of a phrase of `length` bytes whose first min(length,
    // kHashedBytes) bytes hash to h.
    static std::uint16_t chain_key(std::uint32_t h, std::uint32_t length)
    {
        const std::uint32_t cls = std::min(length, kHashedBytes + 1);
        return static_cast<std::uint16_t>(((h + cls * 0x9E3779B9u) * 0x85EBCA6Bu) >> 16);
    }
    std::uint16_t key_of(std::uint32_t offset, std::uint32_t length) const
    {
        std::uint32_t h = 0x811C9DC5u;
        for (std::uint32_t i = 0, n = std::min(length, kHashedBytes); i < n; ++i)
            h = hash_step(h, data_[offset + i]);
        return chain_key(h, length);
    }
    void chain_phrase(std::uint32_t n, std::uint16_t key)
    {
        ws_.key_of_phrase[n] = key;
        ws_.chain_next[n] = ws_.head[key];
        ws_.head[key] = static_cast<std::uint16_t>(n + 1);
        ws_.filled[key >> 6] |= std::uint64_t{1} << (key & 63);
    }
    // Position of a literal code in the move-to-front list (each code is in
    // it once).
    std::uint32_t position_of(unsigned code) const
    {
        const auto* at = static_cast<const std::uint8_t*>(std::memchr(st_.mtf, static_cast<int>(code), 256));
        return static_cast<std::uint32_t>(at - st_.mtf);
    }
    bool m5_bit() const { return pos_ > 0 && total_ - pos_ > 1; }
    std::uint32_t k() const { return static_cast<std::uint32_t>(st_.k); }
    std::uint32_t distance_of(const Match& m) const { return st_.next_slot - m.slot; }

    Literal plan_literal(std::uint8_t byte) const
    {
        Literal lit;
        if (code_of_byte_[byte] >= 0)
            lit = {Literal::kPlain, static_cast<unsigned>(code_of_byte_[byte])};
        else if (int cls = st_.nibble_class[byte >> 4]; cls != dc8::kNoClass)
            lit = {Literal::kClass, static_cast<unsigned>(cls)};
        else if (st_.j < dc8::kNewByteLimit)
            lit = {Literal::kNew, 0};
        if (lit.kind != Literal::kNone)
            lit.position = position_of(lit.code);
        return lit;
    }

    static int literal_extra_bits(const Literal& lit)
    {
        return lit.kind == Literal::kNew ? 8 : lit.kind == Literal::kClass ? 4 : 0;
    }

    bool match_phrase(std::uint32_t slot, Match& match) const
    {
        const std::uint32_t offset = ws_.tables.offset[slot];
        const std::uint32_t length = ws_.tables.length[slot];
        const std::uint32_t rest = total_ - pos_;
        if (length < 2 || length > rest)
            return false;
        // The last byte first: most phrases of a chain fail there cheaply.
        if (data_[offset + length - 1] != data_[pos_ + length - 1] ||
            (length > 2 && common_prefix(data_ + offset, data_ + pos_, length - 1) != length - 1) ||
            data_[offset] != data_[pos_])
            return false;
        const std::uint32_t x = common_prefix(data_ + offset + length, data_ + pos_ + length, rest - length);
        match = {slot, length, x >= 2 ? x : 0};
        return true;
    }

    // Calls visit for every matching phrase of the hash chain and for the
    // last used phrase.
    template <class Visit>
    void for_each_match(Visit visit) const
    {
        Match match;
        const std::uint32_t rest = total_ - pos_;
        auto walk = [&](std::uint16_t key, int depth) {
            if (((ws_.filled[key >> 6] >> (key & 63)) & 1) == 0)
                return;
            std::uint32_t entry = ws_.head[key];
            for (int i = 0; entry != 0 && i < depth; ++i) {
                const std::uint32_t n = entry - 1;
                if (match_phrase(ws_.slot_of_phrase[n], match))
                    visit(match);
                entry = ws_.chain_next[n];
            }
        };
        // Phrases longer than the longest with these two bytes are none.
        const std::uint32_t longest = rest >= 2 ? ws_.longest[pair_at(pos_)] : 0;
        std::uint32_t h = 0x811C9DC5u;
        for (std::uint32_t length = 1; length <= std::min({rest, kHashedBytes, longest}); ++length) {
            h = hash_step(h, data_[pos_ + length - 1]);
            if (length >= 2)
                walk(chain_key(h, length), kExactDepth);
        }
        if (rest > kHashedBytes && longest > kHashedBytes)
            walk(chain_key(h, kHashedBytes + 1), kLongDepth);
        if (st_.last_used < st_.next_slot && match_phrase(st_.last_used, match))
            visit(match);
    }

    static void consider(Choice& best, Choice::Kind kind, const Match& match, std::uint32_t cover, int bits, int bonus = 0)
    {
        int score = static_cast<int>(cover) * kByteValue - bits + bonus;
        if (score > best.score || (score == best.score && cover > best.match.cover())) {
            best.kind = kind;
            best.match = match;
            best.score = score;
        }
    }

    // Cost of a normal-mode phrase index (biased: d is coded directly).
    IndexPlan phrase_index(const Match& m, bool biased) const
    {
        std::uint32_t d = distance_of(m);
        return plan_normal_index(st_, biased ? d : k() + d, m5_bit());
    }

    bool last_used_usable(const Match& m) const
    {
        // Only with a length code after it: that clears the last-used flag,
        // which would otherwise stop the dictionary from growing.
        return m.slot == st_.last_used && m5_bit() && m.extension >= 2;
    }

    bool normal_step()
    {
        Choice best;
        const Literal lit = plan_literal(data_[pos_]);
        if (lit.kind != Literal::kNone && (!st_.bias_next || lit.position == k())) {
            std::uint32_t v = lit.position;
            IndexPlan plan = plan_normal_index(st_, st_.bias_next ? 0 : v, m5_bit());
            if (plan.steps >= 0)
                consider(best, Choice::kLiteral, {}, 1, plan.bits + literal_extra_bits(lit));
        }
        for_each_match([&](const Match& m) {
            IndexPlan plan = phrase_index(m, st_.bias_next);
            int tail = extension_cost(m.extension);
            if (plan.steps >= 0)
                consider(best, Choice::kPhrase, m, m.cover(), plan.bits + tail);
            if (last_used_usable(m))
                consider(best, Choice::kLastUsed, m, m.cover(), 4 + tail);
        });
        return execute(best, lit);
    }

    bool wide_step()
    {
        Choice best;
        const Literal lit = plan_literal(data_[pos_]);
        if (lit.kind != Literal::kNone) {
            int bits = wide_index_cost(st_, lit.position);
            if (bits >= 0)
                consider(best, Choice::kLiteral, {}, 1, bits + literal_extra_bits(lit));
        }
        for_each_match([&](const Match& m) {
            int tail = extension_cost(m.extension);
            IndexPlan plan = phrase_index(m, true);
            if (plan.steps >= 0)
                consider(best, Choice::kExitPhrase, m, m.cover(), 3 + plan.bits + tail, kLeaveWideBonus);
            if (last_used_usable(m))
                consider(best, Choice::kExitLastUsed, m, m.cover(), 3 + 4 + tail, kLeaveWideBonus);
            int wide_bits = wide_index_cost(st_, k() + distance_of(m));
            if (wide_bits >= 0) {
                consider(best, Choice::kWidePhrase, m, m.length, wide_bits);
                if (m.extension >= 2)
                    consider(best, Choice::kWidePhraseExit, m, m.cover(), wide_bits + 3 + tail, kLeaveWideBonus);
            }
        });
        return execute(best, lit);
    }

    bool execute(const Choice& c, const Literal& lit)
    {
        switch (c.kind) {
        case Choice::kNothing:
            return false;
        case Choice::kLiteral:
            emit_literal(lit);
            break;
        case Choice::kPhrase:
            emit_normal_index(st_.bias_next ? distance_of(c.match) : k() + distance_of(c.match));
            emit_phrase(c.match);
            ++stats_.phrases;
            break;
        case Choice::kLastUsed:
            emit_last_used(c.match);
            break;
        case Choice::kWidePhrase:
        case Choice::kWidePhraseExit:
            emit_wide_index(k() + distance_of(c.match));
            emit_phrase(c.match, c.kind == Choice::kWidePhraseExit);
            ++stats_.wide_phrases;
            break;
        case Choice::kExitPhrase:
            emit_wide_exit();
            emit_normal_index(distance_of(c.match));
            emit_phrase(c.match);
            ++stats_.phrases;
            break;
        case Choice::kExitLastUsed:
            emit_wide_exit();
            emit_last_used(c.match);
            break;
        }
        return !failed_;
    }

    // --- code emission, each followed by the same transition as the decoder

    void emit_item_code(int m)
    {
        if (m < 7) {
            out_.put(static_cast<std::uint32_t>(m), 3);
        } else if (m < 12) {
            int ones = m - 7;
            out_.put(7, 3);
            out_.put(((1u << ones) - 1) << 1, ones + 1);
        } else {
            out_.put(7, 3);
            out_.put(31, 5);
        }
    }

    void emit_length_base_step()
    {
        emit_item_code(12);
        if (!dc8::apply_length_base_step(st_))
            failed_ = true;
        ++stats_.length_base_steps;
    }

    // Normal-mode index of v (before the bias is added), with the code-12
    // steps it needs; clears the bias like the decoder does.
    void emit_normal_index(std::uint32_t v)
    {
        const bool biased = st_.bias_next;
        IndexPlan plan = plan_normal_index(st_, v, m5_bit());
        if (plan.steps < 0) {
            failed_ = true;
            return;
        }
        for (int i = 0; i < plan.steps; ++i)
            emit_length_base_step();
        const int q = st_.q;
        if (v < (1u << (q - 6))) {
            emit_item_code(6);
            out_.put(v, q - 6);
        } else if (int length = dc8::bit_length(v); length <= q - 1) {
            int m = q - length;
            emit_item_code(m);
            if (m == 5 && m5_bit())
                out_.put(0, 1);
            out_.put(v - (1u << (length - 1)), length - 1);
        } else {
            emit_item_code(0);
            out_.put(v - (1u << (q - 1)), q - 1 - st_.t);
        }
        if (biased) {
            st_.bias_next = false;
            ++stats_.biased_items;
        }
    }

    void emit_wide_index(std::uint32_t v)
    {
        const std::uint32_t low = 1u << st_.w;
        const std::uint32_t half = 1u << (st_.w - 1);
        if (v < low) {
            out_.put(0, 1);
            out_.put(v, st_.w);
        } else if (v < low + half) {
            out_.put(2, 2);
            out_.put(v - low, st_.w - 1);
        } else {
            out_.put(6, 3);
            out_.put(v - st_.wide_base, st_.w - 1);
        }
    }

    void emit_wide_exit()
    {
        out_.put(7, 3);
        st_.wide = false;
        st_.bias_next = true;
        ++stats_.wide_exits;
    }

    unsigned take(unsigned v)
    {
        const bool was_wide = st_.wide;
        unsigned u = dc8::mtf_take(st_, v);
        if (v > 0)
            ++stats_.mtf_moves;
        if (st_.wide && !was_wide)
            ++stats_.wide_entries;
        return u;
    }

    void emit_literal(const Literal& lit)
    {
        const unsigned v = lit.position;
        if (st_.wide)
            emit_wide_index(v);
        else
            emit_normal_index(st_.bias_next ? 0 : v);
        const unsigned u = take(v);
        const std::uint8_t byte = data_[pos_];
        const int h = byte >> 4;
        switch (lit.kind) {
        case Literal::kNew:
            out_.put(byte, 8);
            if (!dc8::apply_new_byte(st_, byte))
                failed_ = true;
            code_of_byte_[byte] = static_cast<std::int16_t>(st_.k);
            ++stats_.new_bytes;
            break;
        case Literal::kClass: {
            out_.put(byte & 0x0F, 4);
            const bool closes = st_.nibble_count[h] >= dc8::kCodesPerHalf;
            if (!dc8::apply_class_literal(st_, u, byte))
                failed_ = true;
            code_of_byte_[byte] = static_cast<std::int16_t>(closes ? u : static_cast<unsigned>(st_.k));
            ++(u == 0 ? stats_.class0_literals : stats_.class_literals);
            if (closes)
                ++stats_.class_conversions;
            break;
        }
        default:
            add_phrase(pos_, 1, false, 0);
            ++(u == 0 ? stats_.code0_literals : stats_.plain_literals);
            break;
        }
        ++pos_;
    }

    void emit_phrase(const Match& m, bool exit_before_extension = false)
    {
        st_.last_used = m.slot;
        add_phrase(pos_, m.length, true, m.slot);
        pos_ += m.length;
        if (exit_before_extension)
            emit_wide_exit();
        emit_extension(m.extension);
    }

    void emit_last_used(const Match& m)
    {
        emit_item_code(5);
        out_.put(1, 1);
        st_.bias_next = false;
        st_.last_used_flag = true;
        pos_ += m.length;
        emit_extension(m.extension);
        ++stats_.last_used_phrases;
    }

    void emit_extension(std::uint32_t x)
    {
        for_each_length_code(x, [this](std::uint32_t e) {
            int f = length_form(e);
            emit_item_code(7 + f / 2);
            out_.put(static_cast<std::uint32_t>(f % 2), 1);
            out_.put(e - dc8::kLengthForms[f].base, dc8::kLengthForms[f].bits);
            const std::uint32_t before = ws_.tables.length[st_.last_added];
            if (!dc8::apply_length_code(st_, e))
                failed_ = true;
            if (ws_.tables.length[st_.last_added] != before)
                rechain_last_added();
            ++stats_.length_codes[f];
        });
        pos_ += x;
    }

    // The phrase added last grew: it moves to the chain of its new length.
    // It is the newest phrase, so it heads its chain.
    void rechain_last_added()
    {
        const std::uint32_t n = ws_.phrase_at_slot[st_.last_added];
        const std::uint16_t key = ws_.key_of_phrase[n];
        if (phrases_ == 0 || n != phrases_ - 1 || ws_.head[key] != n + 1)
            return;
        ws_.head[key] = ws_.chain_next[n];
        if (ws_.head[key] == 0)
            ws_.filled[key >> 6] &= ~(std::uint64_t{1} << (key & 63));
        chain_phrase(n, key_of(ws_.tables.offset[st_.last_added], ws_.tables.length[st_.last_added]));
        note_longest(ws_.tables.offset[st_.last_added], ws_.tables.length[st_.last_added]);
    }

    std::uint32_t pair_at(std::uint32_t offset) const { return std::uint32_t(data_[offset]) << 8 | data_[offset + 1]; }
    void note_longest(std::uint32_t offset, std::uint32_t length)
    {
        if (offset + 1 >= total_)
            return;
        std::uint8_t& longest = ws_.longest[pair_at(offset)];
        longest = static_cast<std::uint8_t>(std::max<std::uint32_t>(longest, std::min<std::uint32_t>(length, 255)));
    }

    void add_phrase(std::uint32_t item_start, std::uint32_t item_length, bool phrase_item, std::uint32_t slot)
    {
        const std::uint32_t newest = st_.next_slot;
        auto result = dc8::add_phrase(st_, item_start, item_length, phrase_item, slot, total_);
        if (result == dc8::AddResult::kFull) {
            failed_ = true;
            return;
        }
        if (result != dc8::AddResult::kAdded)
            return;
        const std::uint32_t n = phrases_++;
        if (phrase_item) {
            const std::uint32_t moved = ws_.phrase_at_slot[slot];
            ws_.phrase_at_slot[newest] = static_cast<std::uint16_t>(moved);
            ws_.slot_of_phrase[moved] = static_cast<std::uint16_t>(newest);
            ws_.phrase_at_slot[slot] = static_cast<std::uint16_t>(n);
            ws_.slot_of_phrase[n] = static_cast<std::uint16_t>(slot);
        } else {
            ws_.phrase_at_slot[newest] = static_cast<std::uint16_t>(n);
            ws_.slot_of_phrase[n] = static_cast<std::uint16_t>(newest);
        }
        chain_phrase(n, key_of(item_start, ws_.tables.length[st_.last_added]));
        note_longest(item_start, ws_.tables.length[st_.last_added]);
        ++stats_.phrases_added;
    }

    Workspace ws_;
    const std::uint8_t* data_;
    std::uint32_t total_;
    BitWriter out_;
    Model st_;
    std::int16_t code_of_byte_[256];
    std::uint32_t pos_ = 0;
    std::uint32_t phrases_ = 0;  // phrases made in this block
    bool failed_ = false;
    Dc8EncodeStats stats_{};
};

void put_be16(std::uint8_t* p, std::size_t value)
{
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value);
}

void put_be32(std::uint8_t* p, std::size_t value)
{
    put_be16(p, value >> 16);
    put_be16(p + 2, value & 0xFFFF);
}

void write_frame(const Dc8Ctx* ctx, std::uint8_t* out, bool stored, std::size_t total, std::size_t payload)
{
    put_be16(out, dc8::kHeaderSize + payload);
    std::uint8_t* header = out + 2;
    header[0] = ctx->signature[0];
    header[1] = ctx->signature[stored ? kDc8StoredMarker : kDc8CompressedMarker];
    std::memcpy(header + 2, ctx->signature + 3, 4);
    put_be16(header + 6, 1);
    put_be16(header + 8, 0);
    put_be16(header + 10, total);
    put_be16(header + 12, payload);
}

void add_stats(Dc8EncodeStats& sum, const Dc8EncodeStats& add)
{
    auto* s = reinterpret_cast<std::uint32_t*>(&sum);
    const auto* a = reinterpret_cast<const std::uint32_t*>(&add);
    for (std::size_t i = 0; i < sizeof(Dc8EncodeStats) / sizeof(std::uint32_t); ++i)
        s[i] += a[i];
}

bool has_encode_buffers(const Dc8Ctx* ctx)
{
    return ctx->buffers[kDc8EncodeLarge] && ctx->buffers[kDc8EncodeSmall];
}

}  // namespace

std::size_t dc8_layout_size(std::span<const std::span<const std::uint8_t>> records)
{
    std::size_t size = 4;
    for (const auto& record : records)
        size += record.size() + 4;
    return size;
}

int dc8_build_layout(std::span<const std::span<const std::uint8_t>> records, std::span<std::uint8_t> out,
                     std::size_t* size)
{
    const std::size_t needed = dc8_layout_size(records);
    if (needed > kDc8MaxDecodedLength || needed > out.size())
        return code(Msg::BadData);
    std::uint8_t* p = out.data();
    for (const auto& record : records) {
        if (!record.empty())
            std::memcpy(p, record.data(), record.size());
        p += record.size();
    }
    for (std::size_t i = records.size(); i-- > 0; p += 4)
        put_be32(p, records[i].size());
    put_be32(p, records.size());
    *size = needed;
    return 0;
}

int dc8_encode_data(Dc8Ctx* ctx, std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                    std::size_t* block_size, Dc8EncodeStats* stats)
{
    if (!dc8_ctx_valid(ctx) || !has_encode_buffers(ctx))
        return zc::kBadHandle;
    if (data.size() > kDc8MaxDecodedLength)
        return code(Msg::BadData);
    if (out.size() < data.size() + dc8::kFrameSize)
        return zc::kBadHandle;  // no room for the block

    const Workspace ws = workspace_of(ctx);
    std::uint8_t* payload = out.data() + dc8::kFrameSize;
    // Coding pays only when it is shorter than the data itself.
    const std::size_t limit = data.empty() ? 0 : data.size() - 1;
    Encoder encoder(ws, data, payload, limit);
    const bool coded = !data.empty() && encoder.run();
    encoder.clear_hash();

    Dc8EncodeStats block_stats{};
    std::size_t payload_size;
    if (coded) {
        block_stats = encoder.stats();
        block_stats.compressed_blocks = 1;
        payload_size = encoder.payload_size();
    } else {
        if (!data.empty())
            std::memcpy(payload, data.data(), data.size());
        block_stats.stored_blocks = 1;
        payload_size = data.size();
    }
    write_frame(ctx, out.data(), !coded, data.size(), payload_size);
    *block_size = dc8::kFrameSize + payload_size;
    if (stats)
        add_stats(*stats, block_stats);
    return 0;
}

int dc8_encode_records(Dc8Ctx* ctx, std::span<const std::span<const std::uint8_t>> records,
                       std::span<std::uint8_t> out, std::size_t* block_size, Dc8EncodeStats* stats)
{
    if (!dc8_ctx_valid(ctx) || !has_encode_buffers(ctx))
        return zc::kBadHandle;
    std::size_t size = 0;
    std::uint8_t* layout = ctx->buffers[kDc8EncodeLarge];
    int rc = dc8_build_layout(records, {layout, kLayoutArea}, &size);
    if (rc != 0)
        return rc;
    return dc8_encode_data(ctx, {layout, size}, out, block_size, stats);
}
