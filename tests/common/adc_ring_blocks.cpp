#include "adc_ring_blocks.h"

#include <algorithm>
#include <stdexcept>

#include "methods/adc_format.h"

namespace adcring {

namespace {

// The bits of value, most significant first.
std::string field(std::uint32_t value, int width)
{
    std::string out;
    for (int b = width - 1; b >= 0; --b)
        out += (value >> b) & 1 ? '1' : '0';
    return out;
}

// A narrow literal of rank 0..15: 1 and the rank.
std::string literal(std::uint32_t rank) { return "1" + field(rank, 4); }

// A literal run: up to the fifth literal a 0 bit goes on with the next one
// and a 1 bit ends the run; from the sixth on the literals follow each other
// and 00000 ends it.
std::string literal_run_bits(const std::vector<std::uint32_t>& ranks)
{
    std::string out;
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        out += literal(ranks[i]);
        if (i + 1 < 6)
            out += i + 1 == ranks.size() ? "1" : "0";
    }
    if (ranks.size() >= 6)
        out += "00000";
    return out;
}

// A phrase index 0..15 of the normal layout: selector index / 4 (group 0),
// then the two bits of its value.
std::string index_bits(std::uint32_t index) { return field(index / 4, 4) + field(index % 4, 2); }

// A read adjust of 176 or more: 11, then 1110 or 1111 and fifteen bits.
std::string long_adjust(std::uint32_t adjust)
{
    const std::uint32_t v = adjust - 176;
    return "11" + std::string(v >= 32768 ? "1111" : "1110") + field(v % 32768, 15);
}

const std::string kEnd = "0000 00";  // index 0 after a phrase code with adjust 1

}  // namespace

Bytes bits(const std::string& text)
{
    Bytes out;
    int used = 0;
    for (char c : text) {
        if (c != '0' && c != '1')
            continue;
        if (used % 8 == 0)
            out.push_back(0);
        if (c == '1')
            out.back() |= std::uint8_t(0x80 >> (used % 8));
        ++used;
    }
    return out;
}

std::uint8_t literal_byte(std::uint32_t rank) { return adc::kInitialRanking[255 - rank]; }

Bytes Block::payload() const
{
    const auto n = static_cast<std::uint32_t>(data.size());
    Bytes out(4 + stream.size());
    for (int i = 0; i < 4; ++i)
        out[std::size_t(i)] = std::uint8_t(n >> (24 - 8 * i));
    std::copy(stream.begin(), stream.end(), out.begin() + 4);
    return out;
}

Block literal_run(std::uint32_t literals)
{
    Block b;
    b.data.push_back(0xC1);
    std::vector<std::uint32_t> ranks;
    for (std::uint32_t i = 0; i < literals; ++i) {
        ranks.push_back(i % 16);
        b.data.push_back(literal_byte(i % 16));
    }
    // 10: a literal run; after it 111: a phrase with adjust 1, of index 0.
    b.stream = bits(field(0xC1, 8) + "10" + literal_run_bits(ranks) + "111" + kEnd);
    if (b.stream.size() >= b.data.size())
        throw std::invalid_argument("literal_run: too short to be coded (the block would store its data)");
    return b;
}

bool names_inside(std::uint32_t prefix, Entry named) { return named.offset < prefix + 3; }

Block naming(std::uint32_t prefix, std::uint32_t index, Entry named)
{
    if (prefix < 180 || index < 3 || index > 15)
        throw std::invalid_argument("naming: prefix or index out of range");
    Block b;
    b.data = {0xC2, literal_byte(5)};
    b.data.resize(prefix, literal_byte(5));
    for (std::uint32_t rank : {1u, 2u, 3u})
        b.data.push_back(literal_byte(rank));
    if (names_inside(prefix, named))
        for (std::uint32_t i = 0; i < named.length; ++i)
            b.data.push_back(b.data[named.offset + i]);
    // 10: a literal run of one (entry 2 = (1, 2)). After it 10 and an
    // adjust: a phrase of index 1 that copies its 2 + adjust bytes from
    // offset 1. Balance 0 again: 10, a run of three literals. After it 0: a
    // phrase with adjust 0. Then 1111: a phrase with adjust 1, of index 0.
    b.stream = bits(field(0xC2, 8) + "10" + literal_run_bits({5}) + "10" + long_adjust(prefix - 4) + index_bits(1) +
                    "10" + literal_run_bits({1, 2, 3}) + "0" + index_bits(index) + "1111" + kEnd);
    return b;
}

}  // namespace adcring
