/*
 * Builds input data for the compression tests in memory and looks at what a run left behind.
 * Seeded generators make records, small framing helpers put them into one byte string per record
 * format, and input_forms pairs each string with the request keywords that describe it. The DTAUS
 * inputs take another path, through the plain-file reader and writer. list_archive and files_in
 * report the members of an archive and the names in a directory.
 */
#include "compress_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "archive/read/read_interface.h"
#include "files/plain_file.h"

namespace compress_test {

namespace {

// A linear congruential generator modulo 2^32: the same seed gives the same sequence, so each
// change in the number or order of draws changes all data made after it.
struct Lcg {
    std::uint32_t state;
    std::uint32_t next()
    {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods (the lowest one just
        // alternates), so eight are dropped and 24 remain.
        return state >> 8;
    }
    // Gives 0 to n - 1; n must not be 0.
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

Bytes text_line(Lcg& g)
{
    static const char kWords[][9] = {"KUNDE", "MUELLER", "1234,56", "BERLIN", "  ", "EUR", "00000", "Konto"};
    Bytes line;
    // 0 to 11 words, so empty lines occur too.
    const std::uint32_t words = g.below(12);
    for (std::uint32_t i = 0; i < words; ++i) {
        const char* w = kWords[g.below(8)];
        line.insert(line.end(), w, w + std::char_traits<char>::length(w));
        line.push_back(' ');
    }
    return line;  // ends in a blank, or is empty
}

// Keeps the low 16 bits only, so v must stay below 65536; 300 gives 01 2C.
void put_be16(Bytes& out, std::size_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// The end also follows the last line. With an empty end the pieces are simply put one after the
// other, as the asn1 form needs.
Bytes join_lines(const std::vector<Bytes>& lines, const Bytes& end)
{
    Bytes out;
    for (const Bytes& l : lines) {
        out.insert(out.end(), l.begin(), l.end());
        out.insert(out.end(), end.begin(), end.end());
    }
    return out;
}

std::vector<Bytes> text_lines(std::size_t count, std::uint32_t seed)
{
    Lcg g{seed};
    std::vector<Bytes> lines;
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back(text_line(g));
    return lines;
}

// Every record behind a prefix that make_prefix builds from its length.
template <class Prefix>
Bytes prefixed(const std::vector<Bytes>& records, Prefix make_prefix)
{
    Bytes out;
    for (const Bytes& r : records) {
        // Gets the length of the bare record; a format whose length counts its own prefix must add
        // that itself.
        Bytes p = make_prefix(r.size());
        out.insert(out.end(), p.begin(), p.end());
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// Four decimal digits, filled from the right; zero is the code of the digit 0 in the wanted
// character set. 104 with 0xF0 gives F0 F1 F0 F4. From 10000 on the leading digits are lost.
Bytes digits(std::size_t v, std::uint8_t zero)
{
    Bytes out(4);
    for (int i = 3; i >= 0; --i, v /= 10)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(zero + v % 10);
    return out;
}

Bytes fixed_records(std::size_t count, std::size_t size, std::uint32_t seed)
{
    Bytes out;
    for (Bytes r : sample_records(count, seed)) {
        // Cuts longer records and fills shorter ones with blanks, so the result is exactly count *
        // size bytes.
        r.resize(size, ' ');
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// Records behind a four-digit length that counts the whole record, each
// with its type letter: A, C records, E.
Bytes eaf_file()
{
    Bytes out;
    auto add = [&out](char type, const std::string& data) {
        char field[5];
        // The 5 stands for the four digits and the type letter: the A record has 20 data bytes and
        // gets 0025.
        std::snprintf(field, sizeof field, "%04zu", data.size() + 5);
        const Bytes r = bytes_of(std::string(field) + type + data);
        out.insert(out.end(), r.begin(), r.end());
    };
    add('A', "SENDER BANK 37050198");
    for (std::size_t i = 0; i < 5; ++i)
        add('C', "PAYMENT " + std::to_string(i * 1234) + std::string(i * 7, '*'));
    add('E', "00005");
    return out;
}

// BER elements: OCTET STRINGs and SEQUENCEs, with short and long lengths.
std::vector<Bytes> asn1_elements(std::size_t count, std::size_t maxContents, std::uint32_t seed)
{
    Lcg g{seed};
    std::vector<Bytes> elements;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t n = g.below(static_cast<std::uint32_t>(maxContents + 1));
        // Every third element, from the first on, is a SEQUENCE. Its contents are random bytes as
        // well, so only the outer tag and length are well formed.
        Bytes e = {static_cast<std::uint8_t>(i % 3 == 0 ? 0x30 : 0x04)};
        // The shortest length form is used: 100 is 64, 200 is 81 C8, 300 is 82 01 2C. The last
        // form has two length bytes, so maxContents must stay below 65536.
        if (n < 0x80) {
            e.push_back(static_cast<std::uint8_t>(n));
        } else if (n < 0x100) {
            e.push_back(0x81);
            e.push_back(static_cast<std::uint8_t>(n));
        } else {
            e.push_back(0x82);
            put_be16(e, n);
        }
        for (std::size_t k = 0; k < n; ++k)
            e.push_back(static_cast<std::uint8_t>(g.next()));
        elements.push_back(e);
    }
    return elements;
}

// Elements packed into blocks as the asn1_blk writer packs them: an element
// that does not fit the block's rest starts the next block; rests are pad.
Bytes asn1_blocks(const std::vector<Bytes>& elements, std::size_t block, std::uint8_t pad)
{
    Bytes out;
    std::size_t used = 0;
    for (const Bytes& e : elements) {
        // No element may be larger than a block, or block - used would wrap round below. With
        // blocks of 64 and 50 bytes used, an element of 20 bytes is preceded by 14 pad bytes.
        if (used + e.size() > block) {
            out.insert(out.end(), block - used, pad);
            used = 0;
        }
        out.insert(out.end(), e.begin(), e.end());
        used += e.size();
    }
    // Fills the last block; nothing is added when it is exactly full, and no elements at all give
    // one block of pad.
    out.insert(out.end(), block - used, pad);
    return out;
}

// Records read from content through the plain-file reader in a format.
std::vector<Bytes> read_as(const Bytes& content, std::int32_t format)
{
    testutil::TempDir dir;
    const std::string path = dir.file("in");
    testutil::write_file(path, content);
    PlainAttributes attrs{0, format, 0, 0, 0};
    std::int32_t rc = 0;
    PlainFile* file = open_plain_file(nullptr, rc, plain::kModeRead, 0, 0, "=ZOLTIN", path.c_str(), attrs, 0, 0, {});
    std::vector<Bytes> records;
    if (file == nullptr) {
        ADD_FAILURE() << "open " << rc;
        return records;
    }
    Bytes buffer(4096);
    for (;;) {
        std::int32_t length = 0;
        rc = read_record(file, length, buffer);
        if (rc != 0)
            break;
        // Copied out, because the next read uses the same buffer.
        records.emplace_back(buffer.begin(), buffer.begin() + length);
    }
    // The loop ends on any code but 0; 2 is the expected end of the file. Another code fails the
    // test, yet the records read so far are still returned.
    EXPECT_EQ(rc, 2);
    close_plain_file(file);
    return records;
}

Bytes write_as(const std::vector<Bytes>& records, std::int32_t format)
{
    testutil::TempDir dir;
    const std::string path = dir.file("out");
    PlainAttributes attrs{0, format, 0, 0, 0};
    std::int32_t rc = 0;
    PlainFile* file = open_plain_file(nullptr, rc, plain::kModeWrite, 0, 0, "=ZOLTOUT", path.c_str(), attrs, 0, 0, {});
    if (file == nullptr) {
        ADD_FAILURE() << "open " << rc;
        return {};
    }
    for (const Bytes& r : records)
        EXPECT_EQ(write_record(file, r), 0);
    // Closed before the file is read back, so that bytes the writer may still hold are included.
    EXPECT_EQ(close_plain_file(file), 0);
    return testutil::read_file(path);
}

// Format numbers for open_plain_file: the first is used for reading, the second for writing the
// tape form.
constexpr std::int32_t kDtausDisk = 96;
constexpr std::int32_t kDtausDiskToTape = 128;

}  // namespace

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// About half the records are text lines, a quarter repeat one byte (up to 199 times) and a quarter
// are random bytes (up to 119). Records of each kind can be empty.
std::vector<Bytes> sample_records(std::size_t count, std::uint32_t seed)
{
    Lcg g{seed};
    std::vector<Bytes> records;
    for (std::size_t i = 0; i < count; ++i) {
        switch (g.below(4)) {
        case 0:
        case 1:
            records.push_back(text_line(g));
            break;
        case 2:
            records.emplace_back(g.below(200), static_cast<std::uint8_t>(g.below(256)));
            break;
        default: {
            Bytes r(g.below(120));
            for (auto& b : r)
                b = static_cast<std::uint8_t>(g.next());
            records.push_back(r);
        }
        }
    }
    return records;
}

// Joins the records the reader delivers from the sample file, with nothing between them.
Bytes dtaus_disk()
{
    const Bytes sample =
        testutil::read_file(std::string(ZOLT_TEST_SOURCE_DIR) + "/tests/data/dtaus-samples/dtaus0_valid_header_checksum_and_transaction_ext");
    Bytes disk;
    for (const Bytes& block : read_as(sample, kDtausDisk))
        disk.insert(disk.end(), block.begin(), block.end());
    return disk;
}

// The tape bytes are what the plain-file writer makes of the disk records, so this input depends
// on that writer.
Bytes dtaus_tape() { return write_as(read_as(dtaus_disk(), kDtausDisk), kDtausDiskToTape); }

std::vector<InputForm> input_forms()
{
    // Shared by the forms with a length prefix. A record has at most 199 bytes, which fits two
    // length bytes and four digits.
    const std::vector<Bytes> records = sample_records(150, 7);
    const std::vector<Bytes> elements = asn1_elements(60, 300, 9);
    // At most 40 bytes of contents and two of header, so each element fits the 64-byte blocks of
    // asn1_blk.
    const std::vector<Bytes> small = asn1_elements(40, 40, 11);
    // Keywords and bytes of an entry must agree, above all on whether the length counts its
    // prefix. A record of 100 bytes gets 00 66 as var_2b, 00 64 as var2b_data, 66 00 as var_intel
    // and 0104 as var_ascii.
    std::vector<InputForm> forms = {
        {"text", "inrecformat=text,inrecdelim=0a", join_lines(text_lines(200, 3), {0x0A})},
        {"text crlf", "inrecformat=text", join_lines(text_lines(120, 4), {0x0D, 0x0A})},
        {"fix", "inrecformat=fix,inrecsize=80", fixed_records(90, 80, 5)},
        {"var_2b", "inrecformat=var_2b", prefixed(records, [](std::size_t n) { Bytes p; put_be16(p, n + 2); return p; })},
        {"var2b_data", "inrecformat=var2b_data", prefixed(records, [](std::size_t n) { Bytes p; put_be16(p, n); return p; })},
        {"var_intel", "inrecformat=var_intel",
         prefixed(records, [](std::size_t n) { return Bytes{static_cast<std::uint8_t>(n + 2), static_cast<std::uint8_t>((n + 2) >> 8)}; })},
        // Bytes 3 and 4 are not read; unpacking writes the pad character, a blank.
        {"var_4b", "inrecformat=var_4b", prefixed(records, [](std::size_t n) { Bytes p; put_be16(p, n + 4); p.push_back(0x20); p.push_back(0x20); return p; })},
        {"var_ascii", "inrecformat=var_ascii", prefixed(records, [](std::size_t n) { return digits(n + 4, 0x30); })},
        {"var_ebcdic", "inrecformat=var_ebcdic", prefixed(records, [](std::size_t n) { return digits(n + 4, 0xF0); })},
        {"var_2b_in", "inrecformat=var_2b_in", prefixed(records, [](std::size_t n) { Bytes p; put_be16(p, n + 2); return p; })},
        {"var_4b_in", "inrecformat=var_4b_in", prefixed(records, [](std::size_t n) { Bytes p; put_be16(p, n + 4); p.push_back(0x01); p.push_back(0x02); return p; })},
        {"undefined", "inrecformat=undefined", fixed_records(17, 77, 6)},
        {"dtaus disk", "inrecformat=dtaus_d", dtaus_disk()},
        {"dtaus tape", "inrecformat=dtaus_t", dtaus_tape()},
        {"eaf", "inrecformat=eaf", eaf_file()},
        {"asn1", "inrecformat=asn1", join_lines(elements, {})},
        {"asn1_blk", "inrecformat=asn1_blk,inblocksize=64", asn1_blocks(small, 64, 0x00)},
        {"asn1_stream", "inrecformat=asn1_stream", join_lines(small, {0x0D, 0x0A})},
    };
    return forms;
}

// The calls build on one another, and the first code other than 0 stops the sequence. The returned
// rc is therefore never 0: after a full walk it is the code with which archive_get_header ended
// the list.
ArchiveListing list_archive(const std::string& path)
{
    ArchiveListing listing;
    ArchiveHandle* h = nullptr;
    ArchiveFileAttributes attrs{0, 256, 0, 0, 0, 0, 0};
    ArchiveOpenInfo info{};
    char name[300] = {};
    std::int32_t nameLength = 255;
    listing.rc = archive_begin(&h, 0, path.c_str(), 0);
    if (listing.rc == 0)
        listing.rc = archive_open_file(h, &attrs, name, &nameLength);
    if (listing.rc == 0)
        listing.rc = archive_open(h, &info);
    if (listing.rc == 0) {
        Bytes data(4096);
        std::int32_t length = static_cast<std::int32_t>(data.size());
        // A failure here leaves userData empty and does not touch rc.
        if (archive_get_user_data(h, &length, data.data()) == 0)
            listing.userData.assign(data.begin(), data.begin() + length);
    }
    while (listing.rc == 0) {
        MemberHeaderInfo header{};
        // Holds the length of the previous name by now, so the room is set again before each call.
        nameLength = 255;
        listing.rc = archive_get_header(h, &nameLength, name, &header);
        if (listing.rc != 0)
            break;
        listing.names.emplace_back(name, static_cast<std::size_t>(nameLength));
        // Moves past the member's data to the next header. If this fails, the name is already in
        // the list.
        listing.rc = archive_position(h, kSkipMember);
    }
    ArchiveCloseCounts counts{};
    // Also reached after a failed open, as long as there is a handle; the result of the close is
    // not reported.
    if (h != nullptr)
        archive_close(&h, &counts);
    return listing;
}

std::vector<std::string> files_in(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // The directory iterator has no fixed order; sorting lets tests compare the list directly.
    // Subdirectories appear by name but are not entered.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace compress_test
