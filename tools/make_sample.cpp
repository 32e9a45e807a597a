// Makes the bundled sample archive: several members from a mainframe
// (EBCDIC customer records, a letter and a report), coded with ADC and
// encrypted with the AES procedure under the password "zolt-demo".
#include <cstdio>
#include <fstream>
#include <iostream>

#include "archive/write/archive_pack.h"
#include "sample_records.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_sample OUTPUT.zlt\n";
        return 2;
    }
    using namespace archive;
    std::vector<PackMember> members(3);
    members[0].name = "PROD.KUNDEN.DATEN";
    members[0].records = sample::customer_records(500, 120, true);
    members[0].recordFormat = 1;
    members[0].recordSize = 120;
    members[0].originHardware = 0x01;  // IBM OS-MVS
    members[0].originSystem = 0x01;
    members[1].name = "PROD.BRIEF.TEXT";
    members[1].records = sample::text_lines(60, true);
    members[1].recordFormat = 3;
    members[1].originHardware = 0x01;
    members[1].originSystem = 0x01;
    members[2].name = "PROD.UMSATZ.BERICHT";
    members[2].records = sample::text_lines(300, true, 7);
    members[2].recordFormat = 0;
    members[2].originHardware = 0x01;
    members[2].originSystem = 0x01;

    PackOptions options;
    options.method = kMethodADC;
    options.charset = kCharsetEbcdic;
    options.encryption = kEncryptAes;
    options.password = "zolt-demo";
    std::vector<std::uint8_t> image;
    if (int rc = pack_archive(options, members, image); rc != 0) {
        std::cerr << "make_sample: packing failed with code " << rc << "\n";
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return out ? 0 : 1;
}
