// Builds a 512-byte code table file from an EBCDIC code page through iconv:
// bytes 0..255 are EBCDIC to ISO-8859-1, bytes 256..511 the inverse
// (ISO-8859-1 to EBCDIC). Fails when the code page is not a one-to-one
// mapping of all 256 byte values.
#include <iconv.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_codetable CODEPAGE OUTPUT.tab\n";
        return 2;
    }
    iconv_t cd = iconv_open("ISO-8859-1", argv[1]);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open");
        return 1;
    }
    std::array<unsigned char, 512> table{};
    std::array<bool, 256> seen{};
    for (int e = 0; e < 256; ++e) {
        char in = static_cast<char>(e), out = 0;
        char* ip = &in;
        char* op = &out;
        std::size_t il = 1, ol = 1;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || ol != 0) {
            std::cerr << argv[1] << ": byte " << e << " has no ISO-8859-1 character\n";
            return 1;
        }
        auto a = static_cast<unsigned char>(out);
        if (seen[a]) {
            std::cerr << argv[1] << ": not one-to-one at byte " << e << "\n";
            return 1;
        }
        seen[a] = true;
        table[e] = a;
        table[256 + a] = static_cast<unsigned char>(e);
    }
    iconv_close(cd);
    std::ofstream f(argv[2], std::ios::binary);
    f.write(reinterpret_cast<const char*>(table.data()), 512);
    return f ? 0 : 1;
}
