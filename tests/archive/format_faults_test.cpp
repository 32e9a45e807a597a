// Every format fault of the container from a small fixture, and the
// tables of the format.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "archive/write/archive_sealer.h"
#include "archive/write/writer.h"
#include "archive_walk.h"
#include "support/checksums.h"

using namespace archive;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Records = std::vector<Bytes>;

// Joins the parts in the order given, which lets a fixture be read from left to right as the bytes
// of its record.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A binary record around content; flags offset 4 unless told otherwise.
Bytes rec(const Bytes& content, std::uint16_t firstElement = 4, bool check = false)
{
    // The four lead bytes are reserved first and filled in later, because the length is known only
    // once the content and the optional check word are in place.
    Bytes r(4);
    r.insert(r.end(), content.begin(), content.end());
    if (check)
        r.resize(r.size() + 2);
    // The stored length leaves out its own two bytes. Three content bytes without a check word
    // make a record of 7 and a length of 5; with a check word they make 9 and 7.
    put_be16(r.data(), static_cast<std::uint32_t>(r.size() - 2));
    // Offset 4 means an element starts right after the lead bytes. Fixtures pass 0 for records
    // that carry on what an earlier one began. The top bit announces the check word, so 4 becomes
    // 0x8004.
    put_be16(r.data() + 2, firstElement | (check ? 0x8000 : 0));
    // Computed last, since it covers the length and flags written above; its own two bytes are
    // still zero at this point. A fixture that wants a bad check word changes a byte after rec()
    // has returned.
    if (check)
        put_be16(r.data() + r.size() - 2, record_check(r.data(), r.size()));
    return r;
}

// Writes a lead byte 0x00, the length and the data. Lengths up to 127 take one byte; longer ones
// take two with the top bit set, so 300 (0x012C) becomes 0x81 0x2C. The two-byte form holds at
// most 32767.
Bytes element(const Bytes& data)
{
    Bytes e = {0x00};
    if (data.size() < 0x80) {
        e.push_back(static_cast<std::uint8_t>(data.size()));
    } else {
        e.push_back(static_cast<std::uint8_t>(0x80 | (data.size() >> 8)));
        e.push_back(static_cast<std::uint8_t>(data.size()));
    }
    e.insert(e.end(), data.begin(), data.end());
    return e;
}

// Header element data: fixed part, name "M", then `tail` (user data etc.).
Bytes header(const Bytes& tail = {}, std::uint8_t version = 0xF2)
{
    // Byte 28 holds the name offset 4, which counts from byte 28 itself and so leads to byte 32,
    // where 'M' is stored. Bytes 30 and 31 give the variable part a length of 1, just the name.
    // The tail lies behind the variable part and is not counted in it, which is what the cases
    // about user data and the extension rely on.
    Bytes h(32, 0x00);
    h[0] = 0x30;
    h[1] = 0x41;
    h[2] = version;
    h[3] = 0x1D;
    h[6] = 0x53;
    h[7] = 0x80;
    h[28] = 4;
    h[29] = 1;
    put_be16(h.data() + 30, 1);
    h.push_back('M');
    h.insert(h.end(), tail.begin(), tail.end());
    return h;
}

// Builds the 15 bytes expected behind the user data; the cases with 14 and 16 bytes there are
// format errors. The member number replaces the zeros at bytes 3 to 6, high byte first.
Bytes extension(std::uint32_t member, std::uint8_t kind = 0x01)
{
    Bytes x = {0x00, 0x0D, kind, 0, 0, 0, 0, 0x00, 0xA2, 0x02, 0x60, 0x01, 0x12, 0x00, 0x00};
    put_be32(x.data() + 3, member);
    return x;
}

// The two zero bytes are a user data length of 0. They must come first, because the extension is
// looked for behind the user data. The reader counts members from 1, so the default fits a first
// member.
Bytes secure_header(std::uint32_t member = 1) { return header(cat({{0x00, 0x00}, extension(member)})); }

// 45 bytes is the shortest trailer the reader takes. The type is 0x07 for a member and 0x0F for
// the file, followed by the member number; the rest stays zero, so any counts are wrong unless
// show is 2.
Bytes trailer(std::uint8_t type, std::uint32_t member)
{
    Bytes t(45, 0x00);
    t[0] = type;
    put_be32(t.data() + 1, member);
    return t;
}

// CX8 segment of one record with one piece.
Bytes cx8_segment(std::uint8_t flags = 0x8C) { return {flags, 0x08}; }

// Character form helpers.
Bytes crec(const Bytes& content, int charset = kCharsetAscii)
{
    // The length digits and the closing check character must agree, so damage is applied to the
    // finished record. Content above 4095 characters would lose its high bits.
    const CharTables& t = char_tables(charset);
    std::size_t n = content.size();
    Bytes r = {t.digit[(n >> 8) & 0xF], t.digit[(n >> 4) & 0xF], t.digit[n & 0xF]};
    for (std::uint8_t c : content)
        r.push_back(c);
    r.push_back(t.digit[n & 0xF]);
    return r;
}
// Gives the ASCII letter digits A to P for 0 to 15, highest first: 2520 is 0x9D8 and becomes J, N,
// I. The last one doubles as the check character in celem() and piece().
Bytes digits3(std::size_t n)
{
    const CharTables& t = char_tables(kCharsetAscii);
    return {t.digit[(n >> 8) & 0xF], t.digit[(n >> 4) & 0xF], t.digit[n & 0xF]};
}
// A character-form element: type, length, data, check character.
Bytes celem(std::uint8_t type, const Bytes& data)
{
    Bytes e;
    // Type 0 writes no type character and so gives an untyped element.
    if (type != 0)
        e.push_back(type);
    for (std::uint8_t c : digits3(data.size()))
        e.push_back(c);
    for (std::uint8_t c : data)
        e.push_back(c);
    // The check character repeats the low digit of the length: type 't' with the one character 'a'
    // gives t, A, A, B, a, B.
    e.push_back(digits3(data.size())[2]);
    return e;
}
Bytes pairs(const Bytes& bytes)
{
    Bytes out;
    for (std::uint8_t b : bytes) {
        out.push_back(static_cast<std::uint8_t>('A' + (b >> 4)));
        out.push_back(static_cast<std::uint8_t>('A' + (b & 0xF)));
    }
    return out;
}
// Character-form header characters for the binary header() above.
Bytes char_header(const char* lead = "0A2")
{
    // The first three binary bytes are dropped in favour of the lead characters, and bytes 3 to 31
    // become 58 digits. With the name this makes 3 + 58 + 1 = 62 characters. The lead must supply
    // three characters.
    Bytes h = header();
    Bytes c = {static_cast<std::uint8_t>(lead[0]), static_cast<std::uint8_t>(lead[1]), static_cast<std::uint8_t>(lead[2])};
    Bytes fixed(h.begin() + 3, h.begin() + 32);
    for (std::uint8_t ch : pairs(fixed))
        c.push_back(ch);
    c.push_back('M');
    return c;
}
// Three bytes give six digits, and six blanks bring the element to 12 characters, the shortest
// length accepted. Cases pass other characters instead of blanks to show that the reader insists
// on them.
Bytes char_segment(std::uint8_t flags = 0x8E, const Bytes& blanks = Bytes(6, 0x20))
{
    Bytes s = pairs({flags, 0x09, 0x00});
    s.insert(s.end(), blanks.begin(), blanks.end());
    return s;
}
// A length of 4 gives A, A, E, four fill characters and E. A length of 0 still has its three
// digits and the check character.
Bytes piece(std::size_t n, std::uint8_t fill = 'x')
{
    Bytes p = digits3(n);
    p.insert(p.end(), n, fill);
    p.push_back(digits3(n)[2]);
    return p;
}

// One archive and the code that reading it must return; code 0 means it is read to its end. The
// fixture is a function, so the records are built when the case runs and each run starts from
// fresh bytes.
struct FaultCase {
    const char* what;
    std::function<Records()> fixture;
    int code;
    int show = 0;  // 2: trailers are checked for their member numbers only
};

// 33 bytes of header data behind a lead byte and a one-byte length, 35 in all. Fixtures that cut
// or alter it work on a copy.
const Bytes kHeaderElement = element(header());
// The first byte is the length of the three characters after it. The reader delivers such a piece
// with a two-byte length, so 5 bytes come out.
const Bytes kPiece = {0x03, 'a', 'b', 'c'};

// The cases do not depend on one another. Entries with code 0 are the accepted neighbours of a
// fault and pin the limit from the other side, such as a bitmap of 2049 bytes next to one of 2050.
// When a limit in the reader moves, both entries need attention.
std::vector<FaultCase> binary_cases()
{
    // Segment flags 0x8C stand for a block of one record, and 0x88 requires a count byte after the
    // method, hence the cases where it is absent. Where two trailers follow each other, show is 2,
    // since the zero counts of trailer() would otherwise end the read with TrailerCounts before
    // the order of trailers is tested. Encrypted ADC data leads to the password question only if
    // byte 4 of the first record carries the ADC marker.
    return {
        {"empty file", [] { return Records{}; }, code(Msg::NotArchive)},
        {"split descriptor, byte 8 = 2",
         [] { Bytes r(30, 0); r[7] = 0x71; r[8] = 2; std::copy_n("SPLIT", 5, r.begin() + 13); return Records{r}; },
         code(Msg::SplitArchivePart2)},
        {"split descriptor, byte 8 = 1",
         [] { Bytes r(30, 0); r[7] = 0x71; r[8] = 1; std::copy_n("SPLIT", 5, r.begin() + 13); return Records{r}; },
         code(Msg::SplitArchivePart1)},
        {"split descriptor, other byte 8",
         [] { Bytes r(30, 0); r[7] = 0x71; r[8] = 7; std::copy_n("SPLIT", 5, r.begin() + 13); return Records{r}; },
         code(Msg::NotArchive)},
        {"short record beginning 0x30", [] { Bytes r(100, 0x11); r[0] = 0x30; r[3] = 1; return Records{r}; }, code(Msg::ShortRecordFile)},
        {"long record beginning 0x30", [] { Bytes r(1201, 0x11); r[0] = 0x30; r[3] = 0; return Records{r}; }, code(Msg::NotArchive)},
        {"no archive", [] { return Records{Bytes(40, 0x55)}; }, code(Msg::NotArchive)},
        {"first record marker 3", [] { Bytes r = rec(kHeaderElement); r[4] = 3; return Records{r}; }, code(Msg::NotArchive)},
        {"check word of the first record", [] { Bytes r = rec(kHeaderElement, 4, true); r[10] ^= 1; return Records{r}; }, code(Msg::RecordCheck)},
        {"check word of a later record",
         [] { Bytes r2 = rec(element(cx8_segment()), 4, true); r2.back() ^= 1; return Records{rec(kHeaderElement, 4, true), r2}; },
         code(Msg::RecordCheck)},
        {"lead byte not 0x00", [] { return Records{rec(cat({kHeaderElement, {0x05, 0x01, 0x01}}))}; }, code(Msg::FormatError)},
        {"next record not starting with a lead byte", [] { return Records{rec(kHeaderElement), rec({0x05, 0x02, 0x03})}; }, code(Msg::FormatError)},
        {"padding and a lead byte in the next record",
         [] { return Records{rec(cat({kHeaderElement, {0x00, 0x00, 0x77, 0x77}})), rec(element({0x01}))}; }, 0},
        {"end of file inside an element", [] { Bytes e = kHeaderElement; e.resize(20); return Records{rec(e)}; }, code(Msg::EndInElement)},
        {"end of file after a lead byte", [] { return Records{rec(cat({kHeaderElement, {0x00}}))}; }, code(Msg::EndInElement)},
        {"end of file inside a two-byte length", [] { return Records{rec(cat({kHeaderElement, {0x00, 0x81}}))}; }, code(Msg::EndInElement)},
        {"element length 0x80 0x05 and 0x7F",
         [] {
             // Five bytes may also be stated in the two-byte form, 0x80 0x05, and 127 is the
             // longest length that fits in one byte. Both must be read as ordinary lengths.
             return Records{rec(cat({kHeaderElement, {0x00, 0x80, 0x05, 1, 2, 3, 4, 5}, element(Bytes(127, 0x01))}))};
         },
         0},
        {"element and its length split over records",
         [] {
             // The header element is 35 bytes long, so the cuts at 34 and 35 leave its last byte,
             // the name, alone in the second record. The third record holds the 300-byte element,
             // which begins 0x00 0x81 0x2C.
             Bytes all = cat({kHeaderElement, element(Bytes(300, 0x02))});
             return Records{rec(Bytes(all.begin(), all.begin() + 34)), rec(Bytes(all.begin() + 34, all.begin() + 35), 0),
                            rec(Bytes(all.begin() + 35, all.end()), 0)};
         },
         0},
        {"header version byte", [] { return Records{rec(element(header({}, 0xF1)))}; }, code(Msg::BadSegmentFlags)},
        {"header of 31 bytes is an element", [] { Bytes h = header(); h.resize(31); return Records{rec(element(h))}; }, 0},
        {"variable part past the element",
         [] { Bytes h = header(); put_be16(h.data() + 30, 40); return Records{rec(element(h))}; }, code(Msg::FormatError)},
        {"name past the variable part",
         [] { Bytes h = header(); h[29] = 2; return Records{rec(element(h))}; }, code(Msg::FormatError)},
        {"user data past the element", [] { return Records{rec(element(header({0x00, 0x09, 'u'})))}; }, code(Msg::FormatError)},
        {"one byte after the variable part", [] { return Records{rec(element(header({0x00})))}; }, code(Msg::FormatError)},
        {"14 bytes after the user data", [] { return Records{rec(element(header(cat({{0x00, 0x00}, Bytes(14, 0)}))))}; }, code(Msg::FormatError)},
        {"16 bytes after the user data", [] { return Records{rec(element(header(cat({{0x00, 0x00}, Bytes(16, 0)}))))}; }, code(Msg::FormatError)},
        {"member number of the extension", [] { return Records{rec(element(secure_header(2)))}; }, code(Msg::MemberNumber)},
        {"segment flags 0x20", [] { return Records{rec(cat({kHeaderElement, element({0xA8, 0x08}), kPiece}))}; }, code(Msg::BadSegmentFlags)},
        {"segment flags 0x40", [] { return Records{rec(cat({kHeaderElement, element({0xC8, 0x08}), kPiece}))}; }, code(Msg::BadSegmentFlags)},
        // Damage inside an archive already recognised is a format error,
        // not "not an archive" and not a question for a password: encrypted
        // archives mark the ADC family in their first record.
        {"AES group without its encryption bit",
         [] { return Records{rec(cat({kHeaderElement, element({0x8C, 0x60})}))}; }, code(Msg::FormatError)},
        {"encrypted ADC segment in a member that started as CX8",
         [] { return Records{rec(cat({kHeaderElement, element({0x8C, 0x30})}))}; }, code(Msg::FormatError)},
        {"encrypted ADC segment in an ADC member asks for the password",
         [] { Bytes r = rec(cat({kHeaderElement, element({0x8C, 0x30})})); r[4] = kMarkerADC; return Records{r}; },
         code(Flow::PasswordQuestion)},
        {"segment without its record count", [] { return Records{rec(cat({kHeaderElement, element({0x88, 0x08}), kPiece}))}; }, code(Msg::FormatError)},
        {"DC8 variant segment without its count", [] { return Records{rec(cat({kHeaderElement, element({0x88, 0x48, 0x01})}))}; }, code(Msg::FormatError)},
        {"bitmap longer than 2049 bytes",
         [] { Bytes s = cx8_segment(); s.resize(2 + 2050, 0x01); return Records{rec(cat({kHeaderElement, element(s), kPiece}))}; },
         zc::kNoMemory},
        {"bitmap of 2049 bytes",
         [] { Bytes s = cx8_segment(); s.resize(2 + 2049, 0x01); return Records{rec(cat({kHeaderElement, element(s), kPiece}))}; },
         0},
        {"end of file inside a CX8 piece", [] { return Records{rec(cat({kHeaderElement, element(cx8_segment()), {0x05, 'a'}}))}; }, code(Msg::FormatError)},
        {"end of file inside a CX8 length", [] { return Records{rec(cat({kHeaderElement, element(cx8_segment()), {0x81}}))}; }, code(Msg::FormatError)},
        {"CX8 block larger than the block buffer",
         [] { Bytes p = {0x90, 0x00}; p.resize(2 + 0x1000, 'p'); return Records{rec(cat({kHeaderElement, element(cx8_segment())})), rec(p, 0)}; },
         code(Msg::FormatError)},
        {"CX8 block exactly filling the last record", [] { return Records{rec(cat({kHeaderElement, element(cx8_segment()), kPiece}))}; }, 0},
        {"end of file before a block of one record", [] { return Records{rec(cat({kHeaderElement, element(cx8_segment())}))}; }, code(Msg::FormatError)},
        {"end of file before a DC8 block", [] { return Records{rec(cat({kHeaderElement, element({0x8C, 0x48})}))}; }, 0},
        {"DC8 marker not 0x80", [] { return Records{rec(cat({kHeaderElement, element({0x8C, 0x48}), {0x81, 0x00, 0x01, 'z'}}))}; }, code(Msg::FormatError)},
        {"DC8 block followed by a non-lead byte",
         [] { return Records{rec(cat({kHeaderElement, element({0x8C, 0x48}), {0x80, 0x00, 0x01, 'z', 0x07}}))}; }, code(Msg::FormatError)},
        {"DC8 length split over records",
         [] {
             // The length is 0x0123, or 291: its high byte ends the first record and its low byte
             // starts the second. One data byte follows there and 290 more fill the third record,
             // so the block ends exactly with the file.
             return Records{rec(cat({kHeaderElement, element({0x8C, 0x48}), {0x80, 0x01}})), rec({0x23, 0x00}, 0),
                            rec(Bytes(0x0123 - 1, 'q'), 0)};
         },
         0},
        {"end of file inside a DC8 block", [] { return Records{rec(cat({kHeaderElement, element({0x8C, 0x48}), {0x80, 0x00, 0x05, 'z'}}))}; }, code(Msg::FormatError)},
        {"ADC block length below the frame", [] { return Records{rec(cat({kHeaderElement, element({0x8C, 0x20}), {0, 0, 0, 29}, Bytes(29, 0)}))}; }, code(Msg::FormatError)},
        {"ADC block longer than the block buffer",
         [] { return Records{rec(cat({kHeaderElement, element({0x8C, 0x20}), {0, 0x10, 0, 0}, Bytes(64, 0)}))}; }, code(Msg::FormatError)},
        {"ADC frame with a bad header check",
         [] { return Records{rec(cat({kHeaderElement, element({0x8C, 0x20}), {0, 0, 0, 40}, Bytes(40, 0)}))}; }, code(Msg::HeaderCheck)},
        {"trailer-like element in an archive without security",
         [] { return Records{rec(cat({kHeaderElement, element(trailer(0x07, 1)), element(trailer(0x0F, 1))}))}; }, 0},
        {"file trailer without member trailer",
         [] { return Records{rec(cat({element(secure_header()), element(trailer(0x0F, 1))}))}; }, code(Msg::FormatError)},
        {"second member trailer",
         [] { return Records{rec(cat({element(secure_header()), element(trailer(0x07, 1)), element(trailer(0x07, 1))}))}; }, code(Msg::FormatError), 2},
        {"file trailer after member trailer",
         [] { return Records{rec(cat({element(secure_header()), element(trailer(0x07, 1)), element(trailer(0x0F, 1))}))}; }, 0, 2},
        {"member trailer with wrong counts",
         [] { return Records{rec(cat({element(secure_header()), element(trailer(0x07, 1))}))}; }, code(Msg::TrailerCounts)},
        {"trailer shorter than 45 bytes",
         [] { Bytes t = trailer(0x07, 1); t.resize(44); return Records{rec(cat({element(secure_header()), element(t)}))}; }, code(Msg::FormatError)},
        {"own-cipher trailer without its value",
         [] { return Records{rec(cat({element(secure_header()), element(trailer(0x17, 1))}))}; }, code(Msg::FormatError)},
        {"trailer member number", [] { return Records{rec(cat({element(secure_header()), element(trailer(0x07, 2))}))}; }, code(Msg::MemberNumber)},
        {"next secure member without a member trailer",
         [] { return Records{rec(cat({element(secure_header(1)), element(secure_header(2))}))}; }, code(Msg::FormatError)},
    };
}

// Damage in the first record gives NotArchive, because that record decides whether the form is
// recognised at all. The same damage in a later record is reported as CharCheck. The elements here
// are ASCII, apart from one header lead given in the other set.
std::vector<FaultCase> char_cases()
{
    // A valid header element of 67 characters. The lambdas capture it by value because they run
    // after this function has returned.
    const Bytes h = celem('f', char_header());
    // An unknown type 'q' is a fault right after an element, but is ignored behind a blank, which
    // ends the content of its record. Cutting the ten-character 't' element to 8 leaves four data
    // characters, so the file ends inside it. Pieces of 2520 and 2521 get a record of their own
    // and mark the two sides of the limit.
    return {
        {"first record check character", [h] { Bytes r = crec(h); r.back() = 'Z'; return Records{r}; }, code(Msg::NotArchive)},
        {"first record length digits", [h] { Bytes r = crec(h); r[0] = '1'; return Records{r}; }, code(Msg::NotArchive)},
        {"later record check character", [h] { Bytes r = crec(celem('t', {})); r.back() = 'P'; return Records{crec(h), r}; }, code(Msg::CharCheck)},
        {"later record without its check character", [h] { Bytes r = crec(celem('t', {})); r.pop_back(); return Records{crec(h), r}; }, code(Msg::CharCheck)},
        {"element check character", [h] { Bytes e = celem('t', {'a'}); e.back() = 'C'; return Records{crec(cat({h, e}))}; }, code(Msg::CharCheck)},
        {"unknown element type", [h] { return Records{crec(cat({h, {'q'}}))}; }, code(Msg::FormatError)},
        {"blank ends the record's content", [h] { return Records{crec(cat({h, {' ', 'q', 'q'}})), crec(celem('t', {}))}; }, 0},
        {"header lead characters", [] { return Records{crec(celem('f', char_header("0X2")))}; }, code(Msg::FormatError)},
        {"header lead characters of the other set", [] { return Records{crec(celem('f', char_header("\xF0\xC1\xF2")))}; }, code(Msg::FormatError)},
        {"header middle letter E", [] { return Records{crec(celem('f', char_header("0E2")))}; }, 0},
        {"header with a non-digit", [] { Bytes c = char_header(); c[10] = 'z'; return Records{crec(celem('f', c))}; }, code(Msg::FormatError)},
        {"end of file inside an element", [h] { Bytes e = celem('t', Bytes(10, 'a')); e.resize(8); return Records{crec(cat({h, e}))}; }, code(Msg::EndInElement)},
        {"data element without its blanks", [h] { return Records{crec(cat({h, celem('b', char_segment(0x8E, Bytes(6, 'A'))), piece(3)}))}; }, code(Msg::FormatError)},
        {"data element shorter than 12", [h] { return Records{crec(cat({h, celem('b', pairs({0x8E, 0x09, 0}))}))}; }, code(Msg::FormatError)},
        {"data element flags without bit 7", [h] { return Records{crec(cat({h, celem('b', char_segment(0x0E)), piece(3)}))}; }, code(Msg::FormatError)},
        {"data element flags 0x20", [h] { return Records{crec(cat({h, celem('b', char_segment(0xAE)), piece(3)}))}; }, code(Msg::BadSegmentFlags)},
        {"piece of 2520", [h] { return Records{crec(cat({h, celem('b', char_segment())})), crec(piece(2520))}; }, 0},
        {"piece longer than 2520", [h] { return Records{crec(cat({h, celem('b', char_segment())})), crec(piece(2521))}; }, code(Msg::Cx7PieceTooLong)},
        {"empty first piece", [h] { return Records{crec(cat({h, celem('b', char_segment()), piece(0)}))}; }, code(Msg::FormatError)},
        {"empty later piece", [h] { return Records{crec(cat({h, celem('b', char_segment()), piece(2), piece(0)}))}; }, 0},
        {"piece check character", [h] { Bytes p = piece(4); p.back() = 'A'; return Records{crec(cat({h, celem('b', char_segment()), p}))}; }, code(Msg::CharCheck)},
        {"end of file inside a piece", [h] { Bytes p = piece(4); p.resize(5); return Records{crec(cat({h, celem('b', char_segment()), p}))}; }, code(Msg::EndInElement)},
        {"end of file inside a piece length", [h] { return Records{crec(cat({h, celem('b', char_segment()), {'A', 'B'}}))}; }, code(Msg::EndInElement)},
        {"piece length with a non-digit", [h] { return Records{crec(cat({h, celem('b', char_segment()), {'A', 'B', '$'}}))}; }, code(Msg::FormatError)},
    };
}

// Uses EXPECT, so one failing case does not hide the ones after it; the trace names the case in
// the message.
void run_cases(const std::vector<FaultCase>& cases)
{
    for (const FaultCase& f : cases) {
        SCOPED_TRACE(f.what);
        walk::Options o;
        // The cases about oversized blocks depend on this size. A CX8 piece of 0x1000 bytes needs
        // 4098 with its length and no longer fits, while a character piece of 2520 needs 2522 and
        // does.
        o.blockRoom = 4096;
        o.show = f.show;
        // rc also covers a failed open, since read_all copies the open code into it. Faults found
        // at the first record and in later ones can therefore be compared in the same way.
        EXPECT_EQ(walk::read_records(f.fixture(), o).rc, f.code);
    }
}

TEST(FormatFaults, BinaryForm) { run_cases(binary_cases()); }
TEST(FormatFaults, CharacterForm) { run_cases(char_cases()); }

TEST(FormatFaults, MarkerByteIsNotContent)
{
    // First record, flags offset 4, byte 4 = 2: ADC family, byte 4 read as
    // the lead byte 0x00.
    Bytes r = rec(kHeaderElement);
    // rec() wrote no check word here, so the byte can be changed without making the record fail
    // its check.
    r[4] = kMarkerADC;
    auto result = walk::read_records({r});
    // An archive with a header and no blocks is complete and reads to its end.
    ASSERT_EQ(result.rc, 0);
    ASSERT_EQ(result.members.size(), 1u);
    EXPECT_EQ(result.members[0].methodAtHeader, kMethodADC);
    EXPECT_EQ(result.members[0].name, "M");
    // The header of 31 bytes is read but carries no usable attributes.
    Bytes h = header();
    // One byte less than the 32-byte fixed part. The element is still delivered as a member, and
    // the view says that its fields cannot be used.
    h.resize(31);
    auto shortHeader = walk::read_records({rec(element(h))});
    ASSERT_EQ(shortHeader.members.size(), 1u);
    EXPECT_FALSE(shortHeader.members[0].view.usable);
}

TEST(FormatFaults, ElementsNeverReadPastTheirRecords)
{
    // Every prefix of a written archive, cut at every byte, reads to a code
    // without touching memory outside the records (checked by the sanitizers).
    ArchiveSealer sealer({});
    // The options keep a pointer to the sealer, so it is declared before the writer and outlives
    // it.
    WriterOptions o;
    // The piece of 90 bytes is longer than a record, so some cuts fall inside data that runs
    // across records.
    o.recordLength = 64;
    // Without check words, a cut has to be noticed from lengths and structure and not from a
    // mismatch in a record's check.
    o.checkWords = false;
    o.sealer = &sealer;
    ArchiveWriter w(o);
    Bytes name = walk::bytes_of("CUT");
    MemberFields m;
    m.name = name;
    // The member, its trailer and the file trailer must be written in this order; the reader
    // treats a file trailer without a preceding member trailer as a format error.
    m.security = true;
    ASSERT_EQ(w.add_member_header(m), 0);
    BlockFields b;
    b.recordCount = 2;
    b.originalRecords = 2;
    ASSERT_EQ(w.add_block(b, walk::pieces({walk::pattern(90, 1), walk::pattern(3, 2)})), 0);
    ASSERT_EQ(w.add_member_trailer(), 0);
    ASSERT_EQ(w.add_file_trailer(), 0);
    ASSERT_EQ(w.finish(), 0);
    Bytes image = w.image();
    // Starts with an empty image and stops one byte short of the whole, which is read separately
    // below.
    for (std::size_t n = 0; n < image.size(); ++n) {
        Bytes cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n));
        auto r = walk::read_image(cut);
        // Any non-zero code will do, as the fault reported depends on where the cut falls.
        EXPECT_NE(r.rc, 0) << n;
    }
    walk::Options whole;
    // Stands in for a decoder: the trailer counts are compared with totals that read_all adds per
    // block. The 2 matches originalRecords above; without this entry nothing would be added.
    whole.originals = {{2, 0}};
    EXPECT_EQ(walk::read_image(image, whole).rc, 0);
}

// Reads the first member header of records into a control block.
ArchiveControl* open_at_header(MemoryRecordSource& source)
{
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The caller
    // closes the returned control and keeps the source alive until then, since later reads go
    // through it.
    ArchiveControl* c = nullptr;
    EXPECT_EQ(archive_control_open(c, source, {}), 0);
    EXPECT_EQ(archive_read_element(c), 0);
    EXPECT_EQ(c->elementType, kElementHeader);
    return c;
}

TEST(SegmentStream, ChangedAttributesAndSkippedBlocks)
{
    // Segments: CX8 index 8, CX8 index 8 with another count, CX8 index 10,
    // then a second member.
    Records records = {rec(cat({kHeaderElement, element({0x88, 0x08, 2}), kPiece, element({0x88, 0x08, 3}), kPiece,
                                element({0x88, 0x0A, 3}), kPiece, kHeaderElement}))};
    MemoryRecordSource source(records);
    ArchiveControl* c = open_at_header(source);
    ASSERT_NE(c, nullptr);
    // Going from count 2 to 3 is not a change of attributes, but going from size index 8 to 10 is,
    // so the flag is expected at the third segment alone.
    const bool changedExpected[] = {false, false, true};
    for (bool changed : changedExpected) {
        // No block_read comes between these calls. The parser must step over the four bytes of the
        // unread piece by itself to find the next lead byte.
        ASSERT_EQ(archive_read_element(c), 0);  // the block before is passed over
        ASSERT_EQ(c->elementType, kElementSegment);
        EXPECT_EQ(c->segmentChanged, changed);
    }
    // Size index 10 of the third segment, as in the BlockSizes table below.
    EXPECT_EQ(c->blockSize, 65536u);
    // A block is read once; a second read without a new segment is out of order.
    std::uint8_t area[64 + kAdcFrameLead];
    std::int32_t length = 0, restore = 0, count = 0, room = 2049;
    std::uint8_t bitmap[2049];
    std::span<std::uint8_t> block(area + kAdcFrameLead, 64);
    ASSERT_EQ(block_read(c, length, block, kAdcFrameLead, restore, count, room, bitmap), 0);
    // Two length bytes and the three characters of the piece. The count of 3 comes from the
    // segment and not from counting pieces, as the fixture holds just one.
    EXPECT_EQ(length, 5);
    EXPECT_EQ(count, 3);
    // Reading out of order is reported with the same code as lack of memory; it does not return
    // the block a second time.
    EXPECT_EQ(block_read(c, length, block, kAdcFrameLead, restore, count, room, bitmap), zc::kNoMemory);
    // After a block has been read, the stream stands at the next element, here the header of the
    // second member.
    ASSERT_EQ(archive_read_element(c), 0);
    EXPECT_EQ(c->elementType, kElementHeader);
    EXPECT_EQ(c->mem_cnt, 2u);
    EXPECT_EQ(archive_read_element(c), code(Flow::EndOfData));
    archive_control_close(c);
    // Closing takes the pointer by reference and clears it, and reading with a null control gives
    // an error code instead of a crash.
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(archive_read_element(c), zc::kNoMemory);
}

TEST(FuzzSeeds, EverySeedArchiveReadsToItsEnd)
{
    namespace fs = std::filesystem;
    // The path comes from a compile-time definition, so the test does not depend on the working
    // directory. directory_iterator throws if the directory does not exist.
    fs::path dir = fs::path(ZOLT_TEST_SOURCE_DIR) / "fuzz/corpus/archive_parse";
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        walk::Options o;
        std::string name = entry.path().filename().string();
        // The file name decides whether a password is supplied, so a new encrypted seed needs
        // "cipher" or "aes" in its name.
        if (name.find("cipher") != std::string::npos || name.find("aes") != std::string::npos)
            o.password = walk::bytes_of("fuzz");
        // No original counts are known for the seeds, so their trailers are checked for member
        // numbers only.
        o.show = 2;
        auto r = walk::read_image(image, o);
        EXPECT_EQ(r.rc, 0);
        // Seeds are expected to hold exactly two members; one added to the directory has to follow
        // this.
        EXPECT_EQ(r.members.size(), 2u);
        ++seen;
    }
    // Without this the test would pass on an empty directory, as the loop would check nothing.
    EXPECT_GE(seen, 5);
}

TEST(FormatTables, BlockSizes)
{
    // Indexes 0 to 31 are valid, from 2048 bytes up to 2621440. Values on either side, such as -1
    // and 32, fall back to 32768.
    EXPECT_EQ(block_size_of_index(0), 2048u);
    EXPECT_EQ(block_size_of_index(10), 65536u);
    EXPECT_EQ(block_size_of_index(31), 2621440u);
    EXPECT_EQ(block_size_of_index(32), 32768u);
    EXPECT_EQ(block_size_of_index(-1), 32768u);
    struct Case { long size; int index; };
    // Sizes from 1 to 256 count in units of 1024 bytes, so 64 means 65536 and gives index 10; from
    // 257 on they are bytes. A size between two entries goes to the larger one, as 65537 gives 11
    // and 2049 gives 1. The sign is ignored, 0 selects index 8, and sizes beyond the table stay at
    // 31.
    const Case cases[] = {{0, 8}, {1, 0}, {2, 0}, {3, 1}, {5, 2}, {64, 10}, {256, 18}, {257, 0}, {2049, 1},
                          {-65536, 10}, {65537, 11}, {2621440, 31}, {9999999, 31}};
    for (const Case& c : cases)
        EXPECT_EQ(block_size_index(c.size), c.index) << c.size;
}

TEST(FormatTables, RecordFormatBytes)
{
    const std::pair<std::uint8_t, int> pairs[] = {{0x80, 0}, {0x40, 1}, {0x20, 2}, {0x88, 3}, {0x81, 8},
                                                  {0x41, 9}, {0x91, 16}, {0x71, 17}, {0x30, 18}, {0xC0, 24}};
    // The default of -7 is not among the expected codes, so a byte that is wrongly left to the
    // default shows up as a failure.
    for (auto [b, code] : pairs)
        EXPECT_EQ(record_format_code(b, -7), code) << int{b};
    EXPECT_EQ(record_format_code(0x1F, -7), -7);  // below 0x20 the default stays
}

TEST(FormatTables, OrganisationLettersAndDigits)
{
    // The position of a letter is its code, from 0 for S to 6 for P. The EBCDIC array must keep
    // the same order, as both are read with one index.
    const char letters[] = "SIRDULP";
    const std::uint8_t ebcdic[] = {0xE2, 0xC9, 0xD9, 0xC4, 0xE4, 0xD3, 0xD7};
    for (int code = 0; code < 7; ++code) {
        // Letters of either set are recognised without naming the set; it has to be given only
        // when a letter is produced.
        EXPECT_EQ(organisation_code(static_cast<std::uint8_t>(letters[code])), code);
        EXPECT_EQ(organisation_code(ebcdic[code]), code);
        EXPECT_EQ(organisation_letter(code, kCharsetEbcdic), ebcdic[code]);
    }
    // An unknown letter gives 0, the same code as S, so callers cannot tell the two apart.
    EXPECT_EQ(organisation_code('X'), 0);
    for (int v = 0; v < 16; ++v) {
        // Turning a value into its digit and back must return the value for all 16 digits of each
        // set.
        EXPECT_EQ(letter_digit_value(char_tables(kCharsetAscii).digit[v], kCharsetAscii), v);
        EXPECT_EQ(letter_digit_value(char_tables(kCharsetEbcdic).digit[v], kCharsetEbcdic), v);
    }
    // 0xCA comes directly after the EBCDIC letter I, where the alphabet has a gap, and 0x51 is Q,
    // one past the last digit P. A plain range check that is one too wide would accept them.
    EXPECT_EQ(letter_digit_value(0xCA, kCharsetEbcdic), -1);
    EXPECT_EQ(letter_digit_value(0x51, kCharsetAscii), -1);
    // Both bytes are the letter A, which opens any record of fewer than 256 characters because the
    // highest length digit is then 0. The first byte is therefore enough to tell the sets apart.
    EXPECT_EQ(record_charset(0xC1), kCharsetEbcdic);
    EXPECT_EQ(record_charset(0x41), kCharsetAscii);
}

}  // namespace
