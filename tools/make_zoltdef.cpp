// Builds zoltdef.dat (the definitions record, DefinitionsRecord) from
// data/zoltdef.txt: "member = value" lines, little-endian at the members'
// offsets, the magic "ZDEF", the built-in translation tables, and the CRC-32
// of the checked bytes in the checksum member.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "params/definitions_record.h"
#include "support/checksums.h"
#include "support/ebcdic.h"

namespace {

// Selects how store() encodes a value: Int32 as four little-endian bytes, Byte as one byte, Name
// and Exit as a length byte followed by the text. Name and Exit differ only in how long the text
// may be.
enum class Kind { Int32, Name, Exit, Byte };

struct Field {
    const char* name;  // the DefinitionsRecord member, as data/zoltdef.txt names it
    std::size_t offset;
    Kind kind;
};

// One token gives both the spelling accepted in the source text and the offset, so the two can't
// drift apart. Renaming a struct member therefore also changes the word data/zoltdef.txt has to
// use.
#define FIELD(member, kind) {#member, offsetof(DefinitionsRecord, member), Kind::kind}

// The members a definitions source may set.
constexpr Field kFields[] = {
    FIELD(blkMode, Int32),         FIELD(cryptMode, Int32),       FIELD(zoltCode, Int32),
    FIELD(header, Int32),          FIELD(fileInfo, Int32),        FIELD(maxBuffer, Int32),
    FIELD(compMethod, Int32),      FIELD(direction, Int32),       FIELD(maxRecords, Int32),
    FIELD(secureInfo, Int32),      FIELD(show, Int32),            FIELD(streamFormat, Int32),
    FIELD(translate, Int32),       FIELD(blockSize, Int32),       FIELD(closeDisp, Int32),
    FIELD(inDelete, Int32),        FIELD(device, Int32),          FIELD(organization, Int32),
    FIELD(recFormat, Int32),       FIELD(recSize, Int32),         FIELD(userIo, Int32),
    FIELD(duplicateKey, Int32),    FIELD(recDelim, Int32),        FIELD(inBlockSize, Int32),
    FIELD(inCloseDisp, Int32),     FIELD(cmpInDelete, Int32),     FIELD(inDevice, Int32),
    FIELD(inOrganization, Int32),  FIELD(inRecFormat, Int32),     FIELD(inRecSize, Int32),
    FIELD(inUserIo, Int32),        FIELD(inRecDelim, Int32),      FIELD(outBlockSize, Int32),
    FIELD(outCloseDisp, Int32),    FIELD(outDevice, Int32),       FIELD(outOrganization, Int32),
    FIELD(outRecFormat, Int32),    FIELD(outRecSize, Int32),      FIELD(outUserIo, Int32),
    FIELD(outRecDelim, Int32),     FIELD(codeTableName, Name),    FIELD(outName, Name),
    FIELD(archiveName, Name),      FIELD(logFileName, Name),      FIELD(cmpInName, Name),
    FIELD(outPath, Name),          FIELD(parFileName, Name),      FIELD(exitD10, Exit),
    FIELD(exitD20, Exit),          FIELD(exitK10, Exit),          FIELD(exitK20, Exit),
    FIELD(padChar, Byte),          FIELD(padCharGiven, Byte),     FIELD(optCut, Byte),
    FIELD(optSuppress, Byte),      FIELD(optNoPath, Byte),        FIELD(optAppend, Byte),
    FIELD(optAdd, Byte),
};

#undef FIELD

constexpr std::size_t kSize = sizeof(DefinitionsRecord);
constexpr std::size_t kNameLength = DefinitionsRecord::kNameRoom - 2;  // the length byte and the NUL
constexpr std::size_t kExitNameLength = 8;

// Cuts the line at the first '#' before stripping, so no value can contain that character. A '\r'
// counts as blank, which lets CR LF sources work. "recSize = 80  # x" becomes "recSize = 80", and
// a line with only a comment becomes empty.
std::string trim(std::string s)
{
    std::size_t hash = s.find('#');
    if (hash != std::string::npos)
        s.erase(hash);
    std::size_t b = s.find_first_not_of(" \t\r");
    std::size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The match is exact and case-sensitive. Members left out of kFields, such as the magic and the
// tables, give nullptr and so can't be set from the source.
const Field* find(const std::string& name)
{
    for (const auto& f : kFields)
        if (name == f.name)
            return &f;
    return nullptr;
}

// Returns false when a text is too long or a number doesn't fit a Byte member. In the Byte case
// the record has already been changed, so the caller must give it up, as main does.
bool store(std::vector<std::uint8_t>& rec, const Field& f, const std::string& value)
{
    if (f.kind == Kind::Name || f.kind == Kind::Exit) {
        std::size_t room = f.kind == Kind::Name ? kNameLength : kExitNameLength;
        if (value.size() > room)
            return false;
        rec[f.offset] = static_cast<std::uint8_t>(value.size());
        std::memcpy(&rec[f.offset + 1], value.data(), value.size());
        return true;
    }
    // Base 0 lets the source write 80, 0x50 or octal 0120. The cast keeps two's complement, so -1
    // ends up as FF FF FF FF in an Int32 member, while a Byte member refuses both -1 and "unset".
    std::uint32_t v = value == "unset" ? 0x80000001u
                                       : static_cast<std::uint32_t>(std::strtol(value.c_str(), nullptr, 0));
    if (f.kind == Kind::Byte) {
        rec[f.offset] = static_cast<std::uint8_t>(v);
        return v <= 0xFF;
    }
    // Shifting makes the layout independent of the host's byte order: 27998 (0x6D5E) is stored as
    // 5E 6D 00 00.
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
    // Members the source doesn't mention stay zero, and so does any padding, which keeps the
    // checksum reproducible.
    std::vector<std::uint8_t> rec(kSize, 0);
    std::memcpy(rec.data() + offsetof(DefinitionsRecord, magic), "ZDEF", 4);
    std::memcpy(rec.data() + offsetof(DefinitionsRecord, ebcdicToAscii), builtin_ebcdic_to_ascii(), 256);
    std::memcpy(rec.data() + offsetof(DefinitionsRecord, asciiToEbcdic), builtin_ascii_to_ebcdic(), 256);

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
        // The first '=' splits the line, so a value may itself contain one. Without any '=' the
        // pointer is null, and the test below stops before store() runs.
        const Field* f = eq == std::string::npos ? nullptr : find(trim(line.substr(0, eq)));
        if (!f || !store(rec, *f, trim(line.substr(eq + 1)))) {
            std::cerr << argv[1] << ":" << lineNo << ": bad field or value: " << line << "\n";
            return 1;
        }
    }
    // Has to follow the last store(), because a later change to the checked bytes would no longer
    // match the sum.
    std::uint32_t crc = crc32_std(rec.data(), DefinitionsRecord::kCheckedBytes);
    for (std::size_t i = 0; i < 4; ++i)
        rec[offsetof(DefinitionsRecord, checksum) + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(rec.data()), static_cast<std::streamsize>(kSize));
    return out ? 0 : 1;
}
