// Builds zoltdef.dat (the 3068-byte definitions record) from
// data/zoltdef.txt: little-endian fields at fixed offsets, the magic "ZDEF",
// the built-in translation tables, and the CRC-32 of bytes 0..3063 at 3064.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/checksums.h"
#include "support/ebcdic.h"

namespace {

// Selects how store() writes a value: Int32 as four little-endian bytes, Byte as a single byte,
// Name and Exit as a length byte followed by the text.
enum class Kind { Int32, Name, Exit, Byte };

// One settable field; offset counts from the start of the record. A new entry needs room for its
// whole value: Name fields lie 260 bytes apart and Exit fields 34, so parFileName at 2148 ends
// before exitD10 at 2408.
struct Field {
    const char* name;
    int offset;
    Kind kind;
};

// The record layout: (field, offset, kind).
constexpr Field kFields[] = {
    {"blkMode", 12, Kind::Int32}, {"cryptMode", 16, Kind::Int32}, {"zoltCode", 20, Kind::Int32},
    {"header", 24, Kind::Int32}, {"fileInfo", 28, Kind::Int32}, {"maxBuffer", 32, Kind::Int32},
    {"compMethod", 36, Kind::Int32}, {"direction", 40, Kind::Int32}, {"maxRecords", 44, Kind::Int32},
    {"secureInfo", 48, Kind::Int32}, {"show", 52, Kind::Int32}, {"streamFormat", 56, Kind::Int32},
    {"translate", 60, Kind::Int32}, {"blockSize", 64, Kind::Int32}, {"closeDisp", 68, Kind::Int32},
    {"inDelete", 72, Kind::Int32}, {"device", 76, Kind::Int32}, {"organization", 80, Kind::Int32},
    {"recFormat", 84, Kind::Int32}, {"recSize", 88, Kind::Int32}, {"userIo", 92, Kind::Int32},
    {"duplicateKey", 96, Kind::Int32}, {"recDelim", 236, Kind::Int32},
    {"memberBlockSize", 240, Kind::Int32}, {"memberCloseDisp", 244, Kind::Int32},
    {"cmpInDelete", 248, Kind::Int32}, {"inDevice", 252, Kind::Int32},
    {"memberOrganization", 256, Kind::Int32}, {"memberRecFormat", 260, Kind::Int32},
    {"memberRecSize", 264, Kind::Int32}, {"cmpUserIo", 268, Kind::Int32},
    {"memberRecDelim", 412, Kind::Int32}, {"outBlockSize", 416, Kind::Int32},
    {"outCloseDisp", 420, Kind::Int32}, {"outDevice", 424, Kind::Int32},
    {"outOrganization", 428, Kind::Int32}, {"outRecFormat", 432, Kind::Int32},
    {"outRecSize", 436, Kind::Int32}, {"outUserIo", 440, Kind::Int32},
    {"outRecDelim", 584, Kind::Int32}, {"codeTableName", 588, Kind::Name},
    {"outPattern", 848, Kind::Name}, {"archiveName", 1108, Kind::Name},
    {"logFileName", 1368, Kind::Name}, {"cmpInName", 1628, Kind::Name},
    {"outPath", 1888, Kind::Name}, {"parFileName", 2148, Kind::Name},
    {"exitD10", 2408, Kind::Exit}, {"exitD20", 2442, Kind::Exit},
    {"exitK10", 2476, Kind::Exit}, {"exitK20", 2510, Kind::Exit},
    {"padChar", 3056, Kind::Byte}, {"padCharGiven", 3057, Kind::Byte}, {"optCut", 3058, Kind::Byte},
    {"optSuppress", 3059, Kind::Byte}, {"optNoPath", 3060, Kind::Byte},
    {"optAppend", 3061, Kind::Byte}, {"optAdd", 3062, Kind::Byte},
};

constexpr int kSize = 3068;

// Cuts a '#' comment first and then the blanks, so the blanks before a comment go too: "show = 1
// # x" becomes "show = 1". A value can therefore not contain '#'. A line of blanks or comment
// alone gives an empty string.
std::string trim(std::string s)
{
    std::size_t hash = s.find('#');
    if (hash != std::string::npos)
        s.erase(hash);
    std::size_t b = s.find_first_not_of(" \t\r");
    std::size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Matches the exact spelling, including case; null for an unknown name, which main() turns into an
// error.
const Field* find(const std::string& name)
{
    for (const auto& f : kFields)
        if (name == f.name)
            return &f;
    return nullptr;
}

// Writes one value into the record at the field's offset. False means the value does not fit;
// main() then stops before it opens the output.
bool store(std::vector<std::uint8_t>& rec, const Field& f, const std::string& value)
{
    if (f.kind == Kind::Name || f.kind == Kind::Exit) {
        std::size_t room = f.kind == Kind::Name ? 258 : 8;
        // Too long a text is refused rather than cut, so it cannot run into the field behind it.
        if (value.size() > room)
            return false;
        rec[f.offset] = static_cast<std::uint8_t>(value.size());
        std::memcpy(&rec[f.offset + 1], value.data(), value.size());
        return true;
    }
    // The word "unset" is stored as 0x80000001, in the file as 01 00 00 80. Base 0 lets the source
    // use decimal, 0x hexadecimal or leading-zero octal: 0x10 is 16, 010 is 8.
    std::uint32_t v = value == "unset" ? 0x80000001u
                                       : static_cast<std::uint32_t>(std::strtol(value.c_str(), nullptr, 0));
    // The range test uses the full 32-bit value, so 256, a negative number and "unset" are all
    // refused for a byte field.
    if (f.kind == Kind::Byte) {
        rec[f.offset] = static_cast<std::uint8_t>(v);
        return v <= 0xFF;
    }
    for (int i = 0; i < 4; ++i)
        rec[f.offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_zoltdef SOURCE.txt OUTPUT.dat\n";
        return 2;
    }
    // Starts at zero, so gaps between fields and fields absent from the source are written as zero
    // bytes.
    std::vector<std::uint8_t> rec(kSize, 0);
    std::memcpy(rec.data(), "ZDEF", 4);
    // The two tables fill 2544 to 2799 and 2800 to 3055, directly before padChar at 3056.
    std::memcpy(&rec[2544], builtin_ebcdic_to_ascii(), 256);
    std::memcpy(&rec[2800], builtin_ascii_to_ebcdic(), 256);

    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot open " << argv[1] << "\n";
        return 1;
    }
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        line = trim(line);
        if (line.empty())
            continue;
        std::size_t eq = line.find('=');
        const Field* f = eq == std::string::npos ? nullptr : find(trim(line.substr(0, eq)));
        // The test of f must come first: without '=' eq is npos, and eq + 1 would wrap to 0 and
        // take the whole line as the value.
        if (!f || !store(rec, *f, trim(line.substr(eq + 1)))) {
            std::cerr << argv[1] << ":" << lineNo << ": bad field or value: " << line << "\n";
            return 1;
        }
    }
    // Must follow the last store(), since the sum covers every field and both tables. It is stored
    // low byte first at 3064 to 3067, outside the range it covers.
    std::uint32_t crc = crc32_std(rec.data(), 3064);
    for (int i = 0; i < 4; ++i)
        rec[3064 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(rec.data()), kSize);
    return out ? 0 : 1;
}
