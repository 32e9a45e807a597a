// The state of the DC8 code while a block is decoded: the literal alphabet
// with its move-to-front list, the index parameters and the phrase
// dictionary. The decoder and the encoder both drive it through the same
// transitions, so the encoder always knows what the decoder will know.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dc8 {

constexpr int kNoClass = -1;
constexpr int kMaxCode = 255;               // highest literal code
constexpr int kNewByteLimit = 16;           // explicit bytes per block
constexpr int kCodesPerHalf = 15;           // codes per high half before its class closes
constexpr unsigned kWideThreshold = 95;     // a move-to-front hit beyond this enters wide mode
constexpr std::uint32_t kTableEntries = 65535;  // entries of each phrase table
constexpr int kMaxLengthBase = 24;          // index fields stay within 23 bits
constexpr std::size_t kHeaderSize = 14;
constexpr std::size_t kFrameSize = 2 + kHeaderSize;  // length word + header

// The phrase dictionary, kept by slot: a phrase's offset and length sit in
// the entry of the slot that refers to it, so an index finds the phrase with
// one lookup. When a phrase moves to another slot its entry moves with it.
struct PhraseTables {
    std::uint16_t* length;  // by slot
    std::uint16_t* offset;  // by slot
};

struct alignas(64) Model {
    std::uint8_t lit_byte[256];    // the byte of each literal code
    std::int16_t nibble_class[16]; // class code per high half, or kNoClass
    std::uint8_t nibble_count[16]; // literal codes per high half
    alignas(64) std::uint8_t mtf[256];  // move-to-front list of literal codes
    int k;                         // highest literal code in use
    int j;                         // explicit new bytes so far
    int w;                         // wide-mode index width
    unsigned wide_base;
    int q;                         // length base of the normal-mode index
    int t;                         // toggle of the length base
    bool wide;
    bool bias_next;
    bool last_used_flag;
    std::uint32_t next_slot;       // slots in use are 1 .. next_slot - 1
    std::uint32_t last_added;      // slot of the phrase added last
    std::uint32_t last_used;       // slot of the phrase used last
    PhraseTables tables;
};

inline void model_reset(Model& m, PhraseTables tables)
{
    std::memset(m.lit_byte, 0, sizeof m.lit_byte);
    for (auto& c : m.nibble_class)
        c = kNoClass;
    std::memset(m.nibble_count, 0, sizeof m.nibble_count);
    for (int i = 0; i < 256; ++i)
        m.mtf[i] = static_cast<std::uint8_t>(i);
    m.k = 0;
    m.j = 0;
    m.w = 5;
    m.wide_base = 48;
    m.q = 6;
    m.t = 1;
    m.wide = m.bias_next = m.last_used_flag = false;
    m.next_slot = 1;
    // Both name the first phrase before it exists; it will take slot 1.
    m.last_added = 1;
    m.last_used = 1;
    m.tables = tables;
    // A length code before the first phrase grows that entry; start it clean.
    tables.length[1] = 0;
}

inline int bit_length(unsigned value)
{
    return static_cast<int>(std::bit_width(value));
}

// After the alphabet grew: a wider k needs wider wide-mode indexes.
inline bool widen(Model& m)
{
    if (bit_length(static_cast<unsigned>(m.k)) > m.w + 1) {
        ++m.w;
        m.wide_base *= 2;
        return true;
    }
    return false;
}

// Moves list[0 .. v-1] one place up and puts u in front.
struct MemmoveList {
    static void move_to_front(std::uint8_t* list, unsigned v, std::uint8_t u)
    {
        std::memmove(list + 1, list, v);
        list[0] = u;
    }
};

// Takes the code at position v (v <= k) and moves it to the front; List
// does the move (the decoder has a vector one).
template <class List = MemmoveList>
inline unsigned mtf_take(Model& m, unsigned v)
{
    const std::uint8_t u = m.mtf[v];
    List::move_to_front(m.mtf, v, u);
    if (v > kWideThreshold)
        m.wide = true;
    return u;
}

// An explicit byte. False when the alphabet would pass its last code.
inline bool apply_new_byte(Model& m, std::uint8_t byte)
{
    int h = byte >> 4;
    int grow = m.j < kNewByteLimit - 1 ? 2 : 1;
    if (m.k + grow > kMaxCode)
        return false;
    if (m.j < kNewByteLimit - 1) {
        ++m.k;
        m.lit_byte[m.k] = byte;
        m.nibble_class[h] = static_cast<std::int16_t>(m.k);
    } else {
        m.lit_byte[0] = byte;
        m.nibble_class[h] = 0;
    }
    ++m.j;
    ++m.nibble_count[h];
    ++m.k;
    m.lit_byte[m.k] = byte;
    widen(m);
    return true;
}

// A class code produced a byte with a new low half. False when the
// alphabet would pass its last code.
inline bool apply_class_literal(Model& m, unsigned u, std::uint8_t byte)
{
    const int h = byte >> 4;
    if (m.nibble_count[h] < kCodesPerHalf) {
        if (m.k + 1 > kMaxCode)
            return false;
        ++m.k;
        m.lit_byte[m.k] = byte;
        ++m.nibble_count[h];
        widen(m);
    } else {
        m.lit_byte[u] = byte;
        m.nibble_class[h] = kNoClass;
    }
    return true;
}

enum class AddResult { kAdded, kSkipped, kFull };

// Adds the phrase "item plus the next byte" after an item of item_length
// bytes at item_start. For a phrase item, slot is where the phrase used was:
// the new phrase takes that slot and the phrase used moves to the newest.
inline AddResult add_phrase(Model& m, std::uint32_t item_start, std::uint32_t item_length,
                            bool phrase_item, std::uint32_t slot, std::uint32_t total)
{
    if (m.wide || m.last_used_flag || item_start + item_length >= total)
        return AddResult::kSkipped;
    if (m.next_slot >= kTableEntries)
        return AddResult::kFull;
    const std::uint32_t newest = m.next_slot;
    if (phrase_item) {
        m.tables.offset[newest] = m.tables.offset[slot];
        m.tables.length[newest] = m.tables.length[slot];
        m.tables.offset[slot] = static_cast<std::uint16_t>(item_start);
        m.tables.length[slot] = static_cast<std::uint16_t>(item_length + 1);
        m.last_added = slot;
        m.last_used = newest;
    } else {
        m.tables.offset[newest] = static_cast<std::uint16_t>(item_start);
        m.tables.length[newest] = static_cast<std::uint16_t>(item_length + 1);
        m.last_added = newest;
    }
    ++m.next_slot;
    return AddResult::kAdded;
}

// A length code of e bytes: the last added phrase grows with the item,
// unless the item reused the last phrase or followed wide mode. False when
// the phrase would outgrow its 16-bit length.
inline bool apply_length_code(Model& m, std::uint32_t e)
{
    bool ok = true;
    if (!m.last_used_flag && !m.bias_next) {
        std::uint32_t grown = m.tables.length[m.last_added] + e - 1;
        if (grown > 0xFFFF)
            ok = false;
        else
            m.tables.length[m.last_added] = static_cast<std::uint16_t>(grown);
    }
    m.last_used_flag = false;
    m.bias_next = false;
    return ok;
}

// Code 12: the first call clears the toggle, the second raises the base.
inline bool apply_length_base_step(Model& m)
{
    if (m.t == 0) {
        if (m.q + 1 > kMaxLengthBase)
            return false;
        ++m.q;
        m.t = 1;
    } else {
        m.t = 0;
    }
    return true;
}

// Normal-mode index field: width and base for item code m (0..6, 10, 11).
inline int index_bits(int m, int q, int t)
{
    if (m == 0)
        return q - 1 - t;
    if (m <= 5)
        return q - m - 1;
    return q - m;
}

inline std::uint32_t index_base(int m, int q)
{
    return (32u >> m) << (q - 6);
}

// Length codes: (item code, second bit) -> base and field width.
struct LengthForm {
    std::uint32_t base;
    int bits;
};
constexpr LengthForm kLengthForms[6] = {
    {2, 1}, {4, 2},     // code 7
    {8, 4}, {24, 6},    // code 8
    {88, 7}, {216, 12}, // code 9
};

inline std::uint16_t read_be16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

}  // namespace dc8
