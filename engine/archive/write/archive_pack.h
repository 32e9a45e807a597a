// Packs records into a complete archive: encodes them with a method, cuts
// them into blocks, seals and encrypts ADC blocks, and writes member
// headers, data segments and trailers through the archive writer. Used by
// the tools that make sample and benchmark archives, and by tests.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "archive/format.h"
#include "archive/read/record_source.h"

namespace archive {

struct PackMember {
    std::string name;                               // ASCII; stored in the archive's character set
    std::vector<std::vector<std::uint8_t>> records;
    int recordFormat = 0;                           // 0 variable, 1 fix, 2 undefined, 3 text
    std::uint32_t recordSize = 0;
    std::vector<std::uint8_t> attributes;           // stored file information (1 to 4 bytes used)
    std::vector<std::uint8_t> userData;
    std::uint8_t originHardware = 0x00;
    std::uint8_t originSystem = 0xE0;
};

struct PackOptions {
    int method = kMethodADC;          // 0 CX8, 1 CX7, 2 VR8, 3 ADC, 4 NDC, 8 DC8, 9 DC8 variant
    int charset = kCharsetAscii;      // of the archive and its blocks
    StorageForm storage = StorageForm::LengthPrefixed;  // CX7 always uses the character form
    std::size_t recordLength = 2048;  // physical record length (see WriterOptions)
    bool checkWords = false;
    int encryption = kEncryptNone;    // ADC and NDC: kEncryptOwn or kEncryptAes
    std::string password;             // 1 to 64 bytes when encrypting
    bool security = false;            // security extensions and trailers (always with AES)
    std::size_t blockBytes = 0;       // original bytes per block (0: the method's most)
};

// Packs the members into image. Returns 0, or the code of the step that
// failed (an encoder's 60, a writer or sealer error, -1).
int pack_archive(const PackOptions& options, std::span<const PackMember> members, std::vector<std::uint8_t>& image);

// The same for members that next() fills in one at a time, until it returns
// false: only one member's records are held at once.
int pack_archive(const PackOptions& options, const std::function<bool(PackMember&)>& next,
                 std::vector<std::uint8_t>& image);

}  // namespace archive
