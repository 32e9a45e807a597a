// make_zoltdef SOURCE OUTPUT: builds the definitions file zoltdef.dat from
// its readable source (data/zoltdef.txt).
//
// Source lines: "field value", '#' starts a comment. Numeric fields take a
// decimal number or a value word (see kWords); name fields a text in double
// quotes; the two translation tables the word "builtin" (the engine's own
// ASCII/EBCDIC pair). Every field of the record must be given exactly once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "params/definitions_record.h"

namespace {

using DR = DefinitionsRecord;

struct NumberField {
    const char* name;
    std::int32_t DR::*field;
};
const NumberField kNumbers[] = {
    {"blkmode", &DR::blkMode}, {"cryptmode", &DR::cryptMode}, {"zoltcode", &DR::zoltCode},
    {"header", &DR::header}, {"fileinfo", &DR::fileInfo}, {"maxbuffer", &DR::maxBuffer},
    {"method", &DR::compMethod}, {"direction", &DR::direction}, {"maxrecords", &DR::maxRecords},
    {"secureinfo", &DR::secureInfo}, {"show", &DR::show}, {"streamformat", &DR::streamFormat},
    {"translate", &DR::translate}, {"blocksize", &DR::blockSize}, {"closedisp", &DR::closeDisp},
    {"delete", &DR::inDelete}, {"device", &DR::device}, {"organization", &DR::organization},
    {"recformat", &DR::recFormat}, {"recsize", &DR::recSize}, {"userio", &DR::userIo},
    {"duplicate_key", &DR::duplicateKey}, {"recdelim", &DR::recDelim},
    {"inblocksize", &DR::inBlockSize}, {"inclosedisp", &DR::inCloseDisp}, {"indelete", &DR::cmpInDelete},
    {"indevice", &DR::inDevice}, {"inorganization", &DR::inOrganization}, {"inrecformat", &DR::inRecFormat},
    {"inrecsize", &DR::inRecSize}, {"inuserio", &DR::inUserIo}, {"inrecdelim", &DR::inRecDelim},
    {"outblocksize", &DR::outBlockSize}, {"outclosedisp", &DR::outCloseDisp}, {"outdevice", &DR::outDevice},
    {"outorganization", &DR::outOrganization}, {"outrecformat", &DR::outRecFormat},
    {"outrecsize", &DR::outRecSize}, {"outuserio", &DR::outUserIo}, {"outrecdelim", &DR::outRecDelim},
};
struct ByteField {
    const char* name;
    std::uint8_t DR::*field;
};
const ByteField kBytes[] = {
    {"padchar", &DR::padChar}, {"padchar_given", &DR::padCharGiven}, {"cut", &DR::optCut},
    {"suppress", &DR::optSuppress}, {"nopath", &DR::optNoPath}, {"append", &DR::optAppend}, {"add", &DR::optAdd},
};
struct NameField {
    const char* name;
    std::size_t offset;
    std::size_t room;
};
const NameField kNames[] = {
    {"codetable", offsetof(DR, codeTableName), DR::kNameRoom}, {"zoltout", offsetof(DR, outName), DR::kNameRoom},
    {"zoltfile", offsetof(DR, archiveName), DR::kNameRoom}, {"logfile", offsetof(DR, logFileName), DR::kNameRoom},
    {"zoltin", offsetof(DR, cmpInName), DR::kNameRoom}, {"outpath", offsetof(DR, outPath), DR::kNameRoom},
    {"parfile", offsetof(DR, parFileName), DR::kNameRoom}, {"exitd10", offsetof(DR, exitD10), DR::kExitRoom},
    {"exitd20", offsetof(DR, exitD20), DR::kExitRoom}, {"exitk10", offsetof(DR, exitK10), DR::kExitRoom},
    {"exitk20", offsetof(DR, exitK20), DR::kExitRoom},
};

// Value words accepted for numeric fields, besides decimal numbers.
const std::map<std::string, std::int32_t> kWords = {
    {"no", 0}, {"yes", 1}, {"none", 0}, {"zolt", 16}, {"aes", 32}, {"ebcdic", 0}, {"ascii", 1},
    {"decompress", 0}, {"compress", 1}, {"CX8", 0}, {"CX7", 1}, {"VR8", 2}, {"ADC", 3}, {"NDC", 4}, {"DC8", 8},
    {"all", 1}, {"attributes", 2}, {"statistic", 3}, {"error", 4}, {"a/e", 1}, {"e/a", 2}, {"tab1", 3},
    {"tab2", 4}, {"rewind", 0}, {"unload", 1}, {"norewind", 2}, {"disk", 0}, {"tape", 1}, {"sequential", 0},
    {"variable", 0}, {"fix", 1}, {"undefined", 2}, {"text", 3}, {"crlf", 0},
};

// The engine's own ASCII to EBCDIC table: code page 500 on the printable
// characters (with 0x7C to 0x6A), the usual control correspondence, and the
// upper half on the EBCDIC codes left free, in ascending order.
void builtin_ascii_to_ebcdic(std::uint8_t* table)
{
    static const std::uint8_t printable[95] = {
        0x40, 0x4F, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
        0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
        0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
        0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0x4A, 0xE0, 0x5A, 0x5F, 0x6D,
        0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
        0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x6A, 0xD0, 0xA1,
    };
    static const std::uint8_t controls[32] = {
        0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x25, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
        0x10, 0x11, 0x12, 0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x1C, 0x1D, 0x1E, 0x1F,
    };
    bool used[256] = {};
    for (int i = 0; i < 32; ++i) used[table[i] = controls[i]] = true;
    for (int i = 0; i < 95; ++i) used[table[0x20 + i] = printable[i]] = true;
    used[table[0x7F] = 0x07] = true;
    int free = 0;
    for (int i = 0x80; i < 256; ++i) {
        while (used[free]) ++free;
        used[table[i] = static_cast<std::uint8_t>(free)] = true;
    }
}

bool fail(const std::string& where, const std::string& what)
{
    std::cerr << "make_zoltdef: " << where << ": " << what << "\n";
    return false;
}

bool parse_number(const std::string& text, std::int32_t& out)
{
    if (auto w = kWords.find(text); w != kWords.end()) {
        out = w->second;
        return true;
    }
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

bool apply(DR& record, const std::string& key, const std::string& value, const std::string& where)
{
    auto* raw = reinterpret_cast<unsigned char*>(&record);
    for (const NumberField& f : kNumbers)
        if (key == f.name) return parse_number(value, record.*f.field) || fail(where, "bad number " + value);
    for (const ByteField& f : kBytes)
        if (key == f.name) {
            std::int32_t v = 0;
            if (!parse_number(value, v) || v < 0 || v > 255) return fail(where, "bad byte " + value);
            record.*f.field = static_cast<std::uint8_t>(v);
            return true;
        }
    for (const NameField& f : kNames)
        if (key == f.name) {
            if (value.size() < 2 || value.front() != '"' || value.back() != '"') return fail(where, "name needs quotes");
            const std::string text = value.substr(1, value.size() - 2);
            if (text.size() > f.room - 2 || text.size() > 255) return fail(where, "name too long");
            record_name_set(raw + f.offset, f.room, text.data(), text.size());
            return true;
        }
    if (key == "ascii_to_ebcdic" || key == "ebcdic_to_ascii") {
        if (value != "builtin") return fail(where, "tables take the word builtin");
        std::uint8_t a2e[256];
        builtin_ascii_to_ebcdic(a2e);
        if (key == "ascii_to_ebcdic") std::memcpy(record.asciiToEbcdic, a2e, 256);
        else
            for (int i = 0; i < 256; ++i) record.ebcdicToAscii[a2e[i]] = static_cast<std::uint8_t>(i);
        return true;
    }
    return fail(where, "unknown field " + key);
}

std::size_t field_count()
{
    return std::size(kNumbers) + std::size(kBytes) + std::size(kNames) + 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_zoltdef SOURCE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) return fail(argv[1], "cannot open"), 1;
    DR record{};
    std::set<std::string> seen;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = std::string(argv[1]) + ":" + std::to_string(number);
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string key, value, extra;
        if (!(words >> key)) continue;
        std::getline(words >> std::ws, value);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\r' || value.back() == '\t')) value.pop_back();
        if (!seen.insert(key).second) return fail(where, "field given twice: " + key), 1;
        if (!apply(record, key, value, where)) return 1;
    }
    if (seen.size() != field_count()) return fail(argv[1], "not every field is given"), 1;
    definitions_seal(record);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
    if (!out) return fail(argv[2], "cannot write"), 1;
    return 0;
}
