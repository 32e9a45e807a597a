// Builds zoltmsg.dat from data/zoltmsg.txt: a German section (language 0x07)
// followed by an English one (0x09). Each section: 8-byte header (length and
// entry count little-endian, three unused bytes, language byte), then entries
// of one length byte, "NNNN:" with the number in hexadecimal, the text, a NUL.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// One catalogue entry in both languages; section() picks the text by index.
struct Message {
    unsigned number;
    std::string text[2];  // German, English
};

std::string trim(const std::string& s)
{
    std::size_t b = s.find_first_not_of(" \t\r");
    std::size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Appends one Message per source line, in source order. It stops at the first malformed line with
// its number, so messages found before that stay in out.
bool parse(const char* path, std::vector<Message>& out)
{
    std::ifstream in(path);
    if (!in) {
        std::cerr << "cannot open " << path << "\n";
        return false;
    }
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // Only a line that starts with '#' is a comment; a '#' inside a message text is kept.
        if (trim(line).empty() || trim(line)[0] == '#')
            continue;
        // The separator includes its blanks, so a bare '|' may occur in the German text. For "12 |
        // Ja | Yes" a is 2 and b is 7: German is the 2 characters from 5, English starts at 10.
        std::size_t a = line.find(" | ");
        std::size_t b = a == std::string::npos ? a : line.find(" | ", a + 3);
        if (b == std::string::npos) {
            std::cerr << path << ":" << lineNo << ": expected 'number | German | English'\n";
            return false;
        }
        Message m;
        m.number = static_cast<unsigned>(std::strtoul(line.substr(0, a).c_str(), nullptr, 10));
        m.text[0] = trim(line.substr(a + 3, b - a - 3));
        m.text[1] = trim(line.substr(b + 3));
        out.push_back(m);
    }
    return true;
}

// Appends one language's section to out. Entries are built first because the header in front of
// them needs their total length. On failure out is left as it was.
bool section(const std::vector<Message>& messages, int lang, unsigned char languageByte,
             std::vector<unsigned char>& out)
{
    std::vector<unsigned char> entries;
    for (const auto& m : messages) {
        char head[8];
        std::snprintf(head, sizeof head, "%04X:", m.number);
        std::string entry = head + m.text[lang];
        // The "NNNN:" prefix counts towards the limit, leaving 122 characters of text. The length
        // byte excludes the closing NUL: "0000:OK" is stored as 7, the 7 characters and 0.
        if (entry.size() > 127) {
            std::cerr << "message " << m.number << " is longer than 127 characters\n";
            return false;
        }
        entries.push_back(static_cast<unsigned char>(entry.size()));
        entries.insert(entries.end(), entry.begin(), entry.end());
        entries.push_back(0);
    }
    // The length includes the 8-byte header, so it is also the distance to the next section. An
    // entry takes at least 7 bytes, so under this limit the entry count fits its two bytes as
    // well.
    std::size_t length = entries.size() + 8;
    if (length > 0xFFFF) {
        std::cerr << "section longer than 65535 bytes\n";
        return false;
    }
    out.push_back(static_cast<unsigned char>(length & 0xFF));
    out.push_back(static_cast<unsigned char>(length >> 8));
    out.push_back(static_cast<unsigned char>(messages.size() & 0xFF));
    out.push_back(static_cast<unsigned char>(messages.size() >> 8));
    out.insert(out.end(), {0, 0, 0, languageByte});
    out.insert(out.end(), entries.begin(), entries.end());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_zoltmsg SOURCE.txt OUTPUT.dat\n";
        return 2;
    }
    std::vector<Message> messages;
    if (!parse(argv[1], messages))
        return 1;
    // The test for an empty list must come first, as front() and back() need an element.
    if (messages.empty() || messages.front().number != 0 || messages.back().number != 0xFFFF) {
        std::cerr << "the catalogue must begin with message 0 and end with 65535\n";
        return 1;
    }
    std::vector<unsigned char> out;
    if (!section(messages, 0, 0x07, out) || !section(messages, 1, 0x09, out))
        return 1;
    std::ofstream f(argv[2], std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return f ? 0 : 1;
}
