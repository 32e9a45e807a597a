// CX7 decoder: the printable variant of CX8. The header piece carries every
// header byte as two letters "A".."P"; the pieces are coded with letters,
// digits and blanks of the archive's character set:
//   blank          skipped
//   "A".."Z"       1..26 literal bytes follow
//   "a".."f"       27..32 literal bytes follow
//   "g".."z"       3..22 copies of the byte that follows
//   "0".."9"       23..32 copies of the byte that follows
//   0x7F           end of the piece (only as its last character)
#include "methods/cx_block.h"
#include "methods/cx_charset.h"
#include "methods/cx_decoders.h"
#include "support/codes.h"

#include <array>
#include <cstring>

namespace {

// One entry per byte: what the character does, its count, and how many
// bytes after it it takes (the literals, or the byte a fill repeats).
enum class Action : std::uint8_t { Literal, Fill, Skip, End, Invalid };
struct CharCode {
    Action action;
    std::uint8_t count;
    std::uint8_t takes;
};
using CharTable = std::array<CharCode, 256>;

constexpr CharTable make_char_table(int charset)
{
    CharTable t{};
    for (CharCode& c : t)
        c = {Action::Invalid, 0, 0};
    for (int i = 0; i < 26; ++i) {
        const auto count = static_cast<std::uint8_t>(i + 1);
        t[cx7_character(charset, kCx7UpperFirst + i)] = {Action::Literal, count, count};
    }
    for (int i = 0; i < 26; ++i) {
        const std::uint8_t c = cx7_character(charset, kCx7LowerFirst + i);
        const auto literal = static_cast<std::uint8_t>(27 + i);
        t[c] = i < 6 ? CharCode{Action::Literal, literal, literal}
                     : CharCode{Action::Fill, static_cast<std::uint8_t>(i - 3), 1};  // "g" = 3 copies
    }
    for (int i = 0; i < 10; ++i)
        t[cx7_character(charset, kCx7DigitFirst + i)] = {Action::Fill, static_cast<std::uint8_t>(23 + i), 1};
    t[cx7_character(charset, kCx7BlankIndex)] = {Action::Skip, 0, 0};
    t[kCx7EndChar] = {Action::End, 0, 0};
    return t;
}

constexpr CharTable kCharTables[2] = {make_char_table(kCharsetEbcdic), make_char_table(kCharsetAscii)};
static_assert(kCharTables[1]['z'].count == 22 && kCharTables[1]['j'].count == 6);
static_assert(kCharTables[0][0x81].count == 27 && kCharTables[0][0xA9].count == 22);

constexpr std::size_t kLongestRun = 32;  // the most bytes one character stands for

// A literal run or a fill where the piece and the output leave 32 bytes of
// room: the 32 bytes after the character, or its next byte 32 times, chosen
// word by word without a branch (the bytes behind the count belong to what
// comes next).
inline void put_run(std::uint8_t* to, const std::uint8_t* from, bool fill)
{
    const std::uint64_t fillMask = fill ? ~std::uint64_t{0} : 0;
    const std::uint64_t repeated = 0x0101010101010101ull * from[0];
    for (std::size_t k = 0; k < kLongestRun; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, from + k, 8);
        word = (word & ~fillMask) | (repeated & fillMask);
        std::memcpy(to + k, &word, 8);
    }
}

int decode_cx7(const CharTable& table, std::span<const std::uint8_t> piece, std::span<std::uint8_t> out,
               std::size_t& produced)
{
    std::size_t in = 0;
    std::size_t o = 0;
    const std::uint8_t* const p = piece.data();
    std::uint8_t* const q = out.data();
    const std::size_t in_size = piece.size();
    while (in < in_size) {
        const CharCode character = table[p[in++]];
        if (character.action <= Action::Fill) [[likely]] {
            const bool fill = character.action == Action::Fill;
            if (in_size - in < character.takes || out.size() - o < character.count)
                return static_cast<int>(Msg::BadData);
            if (in_size - in >= kLongestRun && out.size() - o >= kLongestRun) [[likely]]
                put_run(q + o, p + in, fill);
            else if (fill)
                std::memset(q + o, p[in], character.count);
            else
                std::memcpy(q + o, p + in, character.count);
            in += character.takes;
            o += character.count;
            continue;
        }
        if (character.action == Action::Skip)
            continue;
        if (character.action == Action::Invalid)
            return static_cast<int>(Msg::BadData);
        if (in != in_size)  // the end character is only the last one
            return static_cast<int>(Msg::Cx8BadRange);
    }
    produced = o;
    return zc::kOk;
}

}  // namespace

void cx7_decode_piece_ascii(std::span<const std::uint8_t> piece, std::uint32_t, std::uint32_t, const CxTables&,
                            std::span<std::uint8_t> out, int* rc, std::size_t* produced)
{
    std::size_t n = 0;
    *rc = decode_cx7(kCharTables[kCharsetAscii], piece, out, n);
    *produced = n;
}

void cx7_decode_piece_ebcdic(std::span<const std::uint8_t> piece, std::uint32_t, std::uint32_t, const CxTables&,
                             std::span<std::uint8_t> out, int* rc, std::size_t* produced)
{
    std::size_t n = 0;
    *rc = decode_cx7(kCharTables[kCharsetEbcdic], piece, out, n);
    *produced = n;
}

int cx7_decode_records(void* context, const BlockInput& input, std::span<std::uint8_t> output, RecordIndex& index)
{
    return decode_record_method(context, input, output, index, HeaderForm::Letters);
}
