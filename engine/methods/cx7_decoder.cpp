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
#include "methods/piece_copy.h"
#include "support/codes.h"

#include <array>
#include <cstring>

namespace {

// One entry per byte: what the character does, and its count.
enum class Action : std::uint8_t { Invalid, Skip, Literal, Fill, End };
struct CharCode {
    Action action;
    std::uint8_t count;
};
using CharTable = std::array<CharCode, 256>;

constexpr CharTable make_char_table(int charset)
{
    CharTable t{};
    for (int i = 0; i < 26; ++i)
        t[cx7_character(charset, kCx7UpperFirst + i)] = {Action::Literal, static_cast<std::uint8_t>(i + 1)};
    for (int i = 0; i < 26; ++i) {
        const std::uint8_t c = cx7_character(charset, kCx7LowerFirst + i);
        t[c] = i < 6 ? CharCode{Action::Literal, static_cast<std::uint8_t>(27 + i)}
                     : CharCode{Action::Fill, static_cast<std::uint8_t>(i - 3)};  // "g" = 3 copies
    }
    for (int i = 0; i < 10; ++i)
        t[cx7_character(charset, kCx7DigitFirst + i)] = {Action::Fill, static_cast<std::uint8_t>(23 + i)};
    t[cx7_character(charset, kCx7BlankIndex)] = {Action::Skip, 0};
    t[kCx7EndChar] = {Action::End, 0};
    return t;
}

constexpr CharTable kCharTables[2] = {make_char_table(kCharsetEbcdic), make_char_table(kCharsetAscii)};
static_assert(kCharTables[1]['z'].count == 22 && kCharTables[1]['j'].count == 6);
static_assert(kCharTables[0][0x81].count == 27 && kCharTables[0][0xA9].count == 22);

int decode_cx7(const CharTable& table, std::span<const std::uint8_t> piece, std::span<std::uint8_t> out,
               std::size_t& produced)
{
    std::size_t in = 0;
    std::size_t o = 0;
    const std::size_t in_size = piece.size();
    while (in < in_size) {
        const CharCode character = table[piece[in++]];
        switch (character.action) {
        case Action::Skip:
            continue;
        case Action::Literal:
            if (in_size - in < character.count || out.size() - o < character.count)
                return static_cast<int>(Msg::BadData);
            copy_bytes(out.data() + o, out.size() - o, piece.data() + in, in_size - in, character.count);
            in += character.count;
            o += character.count;
            continue;
        case Action::Fill:
            if (in == in_size || out.size() - o < character.count)
                return static_cast<int>(Msg::BadData);
            fill_bytes(out.data() + o, out.size() - o, piece[in++], character.count);
            o += character.count;
            continue;
        case Action::End:
            if (in != in_size)
                return static_cast<int>(Msg::Cx8BadRange);
            continue;
        case Action::Invalid:
            return static_cast<int>(Msg::BadData);
        }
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
