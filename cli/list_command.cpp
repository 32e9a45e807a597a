// zolt l: one line per member (or a JSON list), from the member headers and,
// where the archive holds them, the member trailers; no data is decoded.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "archive/format.h"
#include "archive_reader.h"
#include "commands.h"
#include "driver/report.h"
#include "messages/catalogue.h"
#include "support/codes.h"

namespace {

// One member as the listing shows it. An empty optional means not known and prints as - or null,
// which differs from a known 0.
struct MemberRow {
    std::string name;
    std::string method;
    std::string encryption;
    std::string charset;
    std::string origin;
    std::string recordFormat;
    std::optional<std::int64_t> recordSize;
    std::optional<std::uint64_t> records, bytes, packedBytes;
};

// The low four bits of the method word choose the name: 0x23 gives 3, ADC. Both 8 and 9 are shown
// as DC8.
const char* method_name(std::int32_t word)
{
    static const NameEntry kMethods[] = {{0, "CX8"}, {1, "CX7"}, {2, "VR8"}, {3, "ADC"}, {8, "DC8"},
                                         {9, "DC8"}, {-1, nullptr}};
    return lookup_name(kMethods, word & 0x0F);
}

// The next four bits give the encryption: 0x23 gives 0x20, aes.
const char* encryption_name(std::int32_t word)
{
    static const NameEntry kKinds[] = {{0x00, "none"}, {0x10, "zolt"}, {0x20, "aes"}, {-1, nullptr}};
    return lookup_name(kKinds, word & 0xF0);
}

std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

template <typename T>
std::string json_number(const std::optional<T>& v)
{
    // null goes out without quotes, as a JSON value and not as text.
    return v ? std::to_string(*v) : "null";
}

template <typename T>
std::string text_number(const std::optional<T>& v)
{
    return v ? std::to_string(*v) : "-";
}

// The trailer counts of the member just passed over, when the archive has
// a trailer for it.
void take_trailer_counts(ArchiveReader& reader, std::int32_t memberNumber, MemberRow& row)
{
    // A different number means that the latest trailer is not this member's, so its counts stay
    // unknown. value() gives 0 when the request fails, which would match a member number of 0; the
    // second test rules that out.
    if (reader.value(value_request::kTrailerMember) != memberNumber || memberNumber == 0)
        return;
    row.records = reader.count_value(value_request::kTrailerRecordsLow);
    row.bytes = reader.count_value(value_request::kTrailerBytesLow);
    row.packedBytes = reader.count_value(value_request::kTrailerArchiveBytesLow);
}

// Reads the members of one archive into rows; the engine's code on failure.
std::int32_t read_members(const std::string& name, int threads, std::vector<MemberRow>& rows,
                          std::uint64_t& archiveBytes)
{
    ArchiveReader reader;
    std::int32_t rc = reader.open(name == "-" ? std::string() : name, threads);
    // An archive may start directly with a data segment. Its one row then has no name, origin or
    // format.
    bool atHeader = rc == 0 && reader.info().elementType == archive::kElementHeader;
    // An archive that opens with an info of 0 yields no rows and no error.
    bool more = rc == 0 && reader.info().info != 0;
    while (rc == 0 && more) {
        MemberRow row;
        MemberHeaderInfo header{};
        char memberName[kMemberNameRoom + 1] = {};
        std::int32_t nameLength = kMemberNameRoom;
        // Preset to unknown; only a format of 0 or more is looked up.
        header.recFormat = -1;
        if (atHeader && archive_get_header(reader.handle(), &nameLength, memberName, &header) == 0) {
            row.name.assign(memberName, static_cast<std::size_t>(nameLength));
            // The two bytes are stored low byte first: 2 and 1 give 1 * 256 + 2 = 258.
            row.origin = origin_name(static_cast<std::uint16_t>(header.origin[1] * 256 + header.origin[0]));
            row.recordFormat = header.recFormat >= 0 ? record_format_name(header.recFormat) : "-";
            if (header.recSize > 0)
                row.recordSize = header.recSize;
        } else {
            row.origin = "-";
            row.recordFormat = "-";
        }
        // Taken before the reader moves on, because skipping the member can reach the next header
        // and raise the count.
        std::int32_t memberNumber = reader.members_seen();
        // These values serve when the archive starts at a segment, which info() already describes.
        // Behind a header, the call below replaces type and method.
        std::int32_t type = archive::kElementSegment, method = reader.info().method;
        std::int32_t charset = reader.info().charset;
        if (atHeader) {
            rc = archive_next_element(reader.handle(), &type, &method);
            // The method is known by now and no data is decoded, so the password question can be
            // passed over.
            if (rc == Flow::PasswordQuestion)
                rc = 0;
        }
        bool hasData = rc == 0 && type == archive::kElementSegment;
        row.method = hasData ? method_name(method) : "-";
        row.encryption = hasData ? encryption_name(method) : "-";
        row.charset = charset == archive::kCharsetAscii ? "ascii" : "ebcdic";
        // The header was the last element. This ends the loop but is no error, and the row is
        // still added.
        if (rc == Flow::EndOfData) {
            rc = 0;
            more = false;
        } else if (hasData) {
            // Moves past the member's data, so that a trailer belonging to it has been seen before
            // its counts are asked for. The end of the data here means that this was the last
            // member.
            rc = archive_position(reader.handle(), kSkipMember);
            if (rc == Flow::EndOfData) {
                rc = 0;
                more = false;
            }
        }
        // A real failure drops the member at hand; rows already added stay for the caller to
        // print.
        if (rc != 0)
            break;
        take_trailer_counts(reader, memberNumber, row);
        // A header with no segment behind it is an empty member, so 0 is a known count here even
        // without a trailer.
        if (!hasData && atHeader) {
            row.records = 0;
            row.bytes = 0;
        }
        rows.push_back(std::move(row));
        // After a skip the reader stands at the next header, so only the first pass can lack one.
        atHeader = true;
    }
    // Closed by hand because close() is what sets the byte count read next. A failure while
    // reading takes precedence over one from closing.
    std::int32_t closeRc = reader.close();
    archiveBytes = reader.archive_bytes();
    return rc != 0 ? rc : closeRc;
}

void print_text(const std::string& archive, const std::vector<MemberRow>& rows, std::uint64_t archiveBytes)
{
    std::printf("Archive: %s\n", archive == "-" ? "(standard input)" : archive.c_str());
    std::printf("%-6s %-6s %-6s %-24s %-12s %6s %10s %14s %14s  %s\n", "Method", "Crypt", "Chars", "Origin",
                "Format", "Size", "Records", "Bytes", "Packed", "Name");
    std::optional<std::uint64_t> records = 0, bytes = 0;
    for (const MemberRow& r : rows) {
        std::printf("%-6s %-6s %-6s %-24s %-12s %6s %10s %14s %14s  %s\n", r.method.c_str(), r.encryption.c_str(),
                    r.charset.c_str(), r.origin.c_str(), r.recordFormat.c_str(), text_number(r.recordSize).c_str(),
                    text_number(r.records).c_str(), text_number(r.bytes).c_str(),
                    text_number(r.packedBytes).c_str(), r.name.c_str());
        // One unknown count makes the whole total unknown, and it stays so: 5, unknown and 3 give
        // -, not 8.
        records = records && r.records ? std::optional(*records + *r.records) : std::nullopt;
        bytes = bytes && r.bytes ? std::optional(*bytes + *r.bytes) : std::nullopt;
    }
    std::printf("%s, %s, %s, %s\n", counted(rows.size(), "member").c_str(), counted(records, "record").c_str(),
                counted(bytes, "byte").c_str(), counted(archiveBytes, "archive byte").c_str());
}

std::string json_object(const MemberRow& r)
{
    return "{\"name\": " + json_string(r.name) + ", \"method\": " + json_string(r.method) +
           ", \"encryption\": " + json_string(r.encryption) + ", \"charset\": " + json_string(r.charset) +
           ", \"origin\": " + json_string(r.origin) + ", \"record_format\": " + json_string(r.recordFormat) +
           ", \"record_size\": " + json_number(r.recordSize) + ", \"records\": " + json_number(r.records) +
           ", \"bytes\": " + json_number(r.bytes) + ", \"packed_bytes\": " + json_number(r.packedBytes) + "}";
}

}  // namespace

// A failing archive does not stop the ones after it. With codes 0, 14 and 60 all three are handled
// and 14 is returned.
std::int32_t list_archives(const ListOptions& options)
{
    std::int32_t first = 0;
    std::vector<MemberRow> all;
    for (const std::string& archive : options.archives) {
        std::vector<MemberRow> rows;
        std::uint64_t archiveBytes = 0;
        std::int32_t rc = read_members(archive, options.threads, rows, archiveBytes);
        // Printed before the code is checked, so the members read ahead of a failure still appear.
        if (!options.json)
            print_text(archive, rows, archiveBytes);
        // JSON output is one flat list over all archives, so it can only be written after the last
        // of them.
        all.insert(all.end(), rows.begin(), rows.end());
        if (rc != 0) {
            std::fprintf(stderr, "zolt: %s: %s (code %d)\n", archive.c_str(), code_text(rc).c_str(), rc);
            if (first == 0)
                first = rc;
        }
    }
    if (options.json) {
        std::printf("[");
        // The comma goes before each object but the first, so none trails at the end. Without
        // members the output is [] on one line.
        for (std::size_t i = 0; i < all.size(); ++i)
            std::printf("%s\n  %s", i == 0 ? "" : ",", json_object(all[i]).c_str());
        std::printf("%s]\n", all.empty() ? "" : "\n");
    }
    std::fflush(stdout);
    return first;
}
