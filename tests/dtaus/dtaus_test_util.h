// Helpers of the transfer-format tests: the sample files, DTAUS records
// built byte by byte from the published layout, and writing or reading a
// whole file through the plain-file layer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/plain_file.h"
#include "test_util.h"

namespace dtaus_test {

using Bytes = std::vector<std::uint8_t>;

// Format codes.
enum Format : std::int32_t {
    kD = 96, kDAe = 104, kDEa0 = 112, kDEa1 = 120,
    kDt = 128, kDtAe = 88, kDtEa0 = 136, kDtEa1 = 144,
    kT = 152, kTAe = 160, kTEa0 = 168, kTEa1 = 184,
    kTd = 192, kTdAe = 200, kTdEa0 = 80, kTdEa1 = 176,
};

Bytes bytes(const std::string& text);
Bytes concat(std::initializer_list<Bytes> parts);

// A sample file of tests/data/dtaus-samples.
Bytes sample(const std::string& name);

// ---------------------------------------------------------- record builder
// Canonical ASCII (DIN 66003) disk records: fillers blank, unused
// extension slots "00" and blanks, as a converter writes them.

struct Payment {
    std::string bank = "37050198";      // C4, 8 digits
    std::string account = "1234567890"; // C5, 10 digits
    std::string amount = "00000012345"; // C12, 11 digits
    std::string name = "M[LLER GMBH";   // C14a; [ \ ] ~ are the German letters
    int extensions = 0;                 // types 01, 02..., 03 for the last of 3 or more
};

Bytes disk_a(const std::string& kind = "GK");
Bytes disk_c(const Payment& p, const std::string& key = "51000");
// E record with the totals of the payments.
Bytes disk_e(const std::vector<Payment>& payments);
// A, the C records, E.
Bytes disk_file(const std::vector<Payment>& payments, const std::string& kind = "GK");

// Whole-file code changes of disk files (every disk byte is a character).
Bytes to_ebcdic(const Bytes& ascii);           // through the DTAUS table
Bytes din_to_8bit(const Bytes& ascii);         // [ \ ] ~ to the 8-bit codes

// --------------------------------------------------------- file framing

std::vector<Bytes> blocks_of(const Bytes& disk);       // 128-byte pieces
std::vector<Bytes> tape_bodies(const Bytes& tape);     // records without length field
Bytes tape_file(const std::vector<Bytes>& bodies);     // bodies behind 00 LL 00 00
Bytes join(const std::vector<Bytes>& records);

// -------------------------------------------------------- through the layer

struct Written {
    std::vector<std::int32_t> results;  // one per record
    std::int32_t close;
    Bytes file;
};
Written write_all(std::int32_t format, const std::vector<Bytes>& records);

struct ReadBack {
    std::vector<Bytes> records;           // records delivered with result 0 or 111
    std::vector<std::int32_t> results;    // every result up to the first other than 0 and 111
    std::int32_t last() const { return results.empty() ? 0 : results.back(); }
};
ReadBack read_all(std::int32_t format, const Bytes& content, std::size_t room = 4096,
                  PlainAttributes attrs = {0, 0, 0, 0, 0}, std::uint8_t pad = 0, std::uint8_t padGiven = 0);

// ------------------------------------------------------ through the engine

struct EngineRun {
    std::int32_t rc;
    std::string log;
};
// Runs one request through engine_run with the shipped catalogue and
// definitions.
EngineRun run_engine(const std::string& request);

// Packs the records into an archive of one member with the engine's
// packer (ASCII archive, ADC). attributes: the member's stored file
// information.
void pack_member(const std::string& path, const std::vector<Bytes>& records,
                 const std::vector<std::uint8_t>& attributes = {}, int recordFormat = 0);

}  // namespace dtaus_test
