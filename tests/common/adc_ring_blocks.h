// ADC blocks written bit by bit for the tests of the phrase ring, which a
// context keeps from one block to the next: blocks that fill the ring with
// the entries of their literals, and blocks that name a ring entry beyond
// their own head, one that only an earlier block (or an earlier section of
// the same block) wrote. Each block holds one record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace adcring {

using Bytes = std::vector<std::uint8_t>;

// A byte string from a text of '0' and '1' (other characters are ignored),
// padded with zero bits to whole bytes.
Bytes bits(const std::string& text);

// The byte of a literal of rank 0..15 (literals of these ranks keep their
// place in the ranking).
std::uint8_t literal_byte(std::uint32_t rank);

struct Entry {
    std::uint32_t offset;
    std::uint32_t length;
};

struct Block {
    Bytes stream;  // the data section
    Bytes data;    // what the rules make of it: the block's one record
    // The block payload: the record's length word, then the stream.
    Bytes payload() const;
};

// A first byte, then one run of `literals` literals (ranks 0 to 15 in
// turn). Entry 1 becomes (0, 2); the literal at offset p becomes (p, 2), the
// entry of head p + 1, which goes to slot (p + 1) mod 16384.
Block literal_run(std::uint32_t literals);

// Slot (6 - index) mod 16384, which the block does not write, named with
// index 3..15 as the rules read it when the slot holds `named`: a first byte
// and a literal, a phrase that repeats the literal up to offset `prefix`
// (180 or more), a run of three literals (the entries of heads 3, 4 and 5),
// then a phrase of the index with adjust 0, which copies named.length bytes
// from offset named.offset, byte by byte. When that offset lies before the
// phrase (prefix + 3), the named slot becomes (prefix + 3, named.length + 1)
// and entry 6 the named entry. Otherwise the stream is faulty (60) and
// `data` holds the bytes before the phrase.
Block naming(std::uint32_t prefix, std::uint32_t index, Entry named);
bool names_inside(std::uint32_t prefix, Entry named);

}  // namespace adcring
