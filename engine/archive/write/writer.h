// The archive writer: builds archive files in every storage form from member
// headers, data segments with their encoded blocks, and trailers. Blocks are
// given in the form the block reader hands them to the decoders; the writer
// puts them on the wire. ADC frames, their encryption and the authentication
// values of trailers come from a BlockSealer. Every call returns 0, a
// sealer's or the sink's code, or -1 (zc::kOutOfOrder) for a call the writer
// does not take: after finish(), or for an element the archive cannot hold.
//
// With a ByteSink the archive streams: each physical record goes to the sink
// as soon as it is complete (its trailer counts and check word filled in),
// so the writer holds only the record being filled and the few behind it
// that a trailer still has to be completed in. Without a sink the writer
// keeps every record (records(), image()).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "archive/format.h"
#include "archive/read/record_source.h"

namespace archive {

// What an ADC frame is built from.
struct AdcFrameRequest {
    std::span<const std::uint8_t> payload;   // the encoded block (record-length section and data)
    std::uint32_t origLength = 0;            // block_orig_length (24 bits)
    std::uint16_t lengthSectionSize = 0;
    int encryption = kEncryptNone;           // kEncryptNone, kEncryptOwn or kEncryptAes
    std::uint32_t memberNumber = 0;          // of the member the block belongs to
};

// Frame building, encryption and trailer authentication for the writer.
class BlockSealer {
public:
    virtual ~BlockSealer() = default;
    // A member header was written (AES: the member's keys are made here).
    virtual int member_started(std::uint32_t memberNumber, int encryption) = 0;
    // Builds the N bytes of an ADC block (everything after the 4-byte length word).
    virtual int seal_adc_frame(const AdcFrameRequest& request, std::vector<std::uint8_t>& frame) = 0;
    // The authentication value of a trailer (4 bytes for the own cipher, 12
    // for AES) from its first 45 bytes; called as the trailer is written
    // (the counts are filled in later and do not enter the value).
    virtual int trailer_value(bool fileTrailer, int encryption, const std::uint8_t* trailer,
                              std::span<std::uint8_t> value) = 0;
};

// Receives the bytes of the archive file in order, record by record, in the
// storage form's framing. Returns 0 or the code of a failed write.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual int write(std::span<const std::uint8_t> bytes) = 0;
};

struct WriterOptions {
    StorageForm storage = StorageForm::LengthPrefixed;
    // Binary forms: the physical record length (L + 2; the most for the
    // length-prefixed form), 64 to 32760. Character form: the content
    // characters per record, 16 to 4095.
    std::size_t recordLength = 2048;
    bool checkWords = false;
    int charset = kCharsetAscii;             // character form: of records and control characters
    std::uint8_t familyMarker = kMarkerNone; // first record's method-family marker
    BlockSealer* sealer = nullptr;
    ByteSink* sink = nullptr;                // null: the writer keeps the records
};

// The time stamp of security extensions and trailers: marker 0xA, year,
// day of the year, hour, minute, second as packed decimal digits.
std::array<std::uint8_t, 7> pack_timestamp(int year, int dayOfYear, int hour, int minute, int second);

struct MemberFields {
    std::span<const std::uint8_t> name;        // in the archive's character set
    int headerCharset = kCharsetAscii;         // binary form: header byte 1
    std::uint8_t originHardware = 0x00;
    std::uint8_t originSystem = 0xE0;
    int organisation = 0;
    std::uint8_t recordFormatByte = 0x80;
    std::uint32_t recordSize = 0;
    std::uint32_t blockSize = 0;
    std::span<const std::uint8_t> attributes;
    bool hasUserData = false;
    std::span<const std::uint8_t> userData;
    bool security = false;                     // binary form: 15-byte security extension
    int encryption = kEncryptNone;             // of the extension
    std::uint32_t memberNumber = 0;            // 0: the running member count
    std::array<std::uint8_t, 7> timestamp = pack_timestamp(2026, 1, 12, 0, 0);
    std::uint8_t marker = kMarkerNone;         // method-family marker: the header starts a record
};

struct BlockFields {
    int method = kMethodCX8;           // 0 CX8, 1 CX7 (character form), 2 VR8, 3 ADC, 8 DC8, 9 DC8 variant
    int charset = kCharsetAscii;       // binary form: segment flag 0x02
    int blockSizeIndex = 8;            // CX8, CX7, VR8, DC8
    bool restoreOrder = false;
    std::uint32_t recordCount = 1;     // 1 is written as the one-record flag (CX8, CX7, VR8, ADC)
    int encryption = kEncryptNone;     // ADC
    std::span<const std::uint8_t> bitmap;
    std::uint32_t origLength = 0;      // ADC: block_orig_length
    std::uint16_t lengthSectionSize = 0;  // ADC
    // What the block decodes to, for the trailers' original counts.
    std::uint32_t originalRecords = 0;
    std::uint64_t originalBytes = 0;
};

struct TrailerFields {
    int encryption = kEncryptNone;
    std::uint32_t memberNumber = 0;    // 0: the running member count
    // Added to the computed counts (fixtures for wrong counts).
    std::int64_t originalBytesBias = 0;
    std::int64_t originalRecordsBias = 0;
    std::int64_t archiveBytesBias = 0;
    std::int64_t archiveRecordsBias = 0;
    std::array<std::uint8_t, 7> timestamp = pack_timestamp(2026, 1, 12, 0, 0);
};

class ArchiveWriter {
public:
    explicit ArchiveWriter(const WriterOptions& options);

    int add_member_header(const MemberFields& member);
    // content: CX8, VR8, CX7: pieces as 2-byte length and bytes each; DC8 and
    // its variant: the block's bytes; ADC: the payload.
    int add_block(const BlockFields& block, std::span<const std::uint8_t> content);
    int add_member_trailer(const TrailerFields& trailer = {});
    int add_file_trailer(const TrailerFields& trailer = {});
    // Binary form: an element of any content (the type is its first byte).
    int add_raw_element(std::span<const std::uint8_t> data);
    // Bytes (binary) or characters (character form) put into the stream as they are.
    int add_raw_bytes(std::span<const std::uint8_t> bytes);
    // Character form: an element skipped by readers ('t').
    int add_skip_element(std::span<const std::uint8_t> characters);
    // Ends the current physical record (padding it in the fixed form).
    int start_new_record();

    // Completes the archive: pads the last record and hands every record
    // still held, with its trailer counts and check word, to the sink.
    int finish();

    // Without a sink: the completed physical records as the record reader
    // delivers them (all of them after finish()), and the archive file's
    // bytes.
    const std::vector<std::vector<std::uint8_t>>& records() const { return records_; }
    std::vector<std::uint8_t> image() const;
    int write_file(const std::string& path) const;

    std::uint32_t member_count() const { return memberCount_; }
    // Physical records completed so far and their bytes (as counted for
    // the trailers, without the storage form's framing).
    std::uint64_t records_completed() const { return released_; }
    std::uint64_t bytes_completed() const { return releasedBytes_; }

private:
    struct Location {
        std::size_t record;
        std::size_t offset;
    };
    // A trailer whose counts wait for the record that holds its last byte.
    struct PendingTrailer {
        std::vector<Location> bytes;   // where each trailer byte went (absolute record numbers)
        bool placed = false;           // every byte is in
        bool fileTrailer;
        std::uint64_t originalBytes;
        std::uint64_t originalRecords;
        TrailerFields layout;
    };

    bool binary() const { return options_.storage != StorageForm::CharacterLines; }
    std::size_t content_capacity() const;
    Location put(std::uint8_t b, bool elementStart = false);
    void put_span(std::span<const std::uint8_t> bytes);
    void put_element(std::span<const std::uint8_t> data, std::uint8_t lead = 0x00, std::vector<Location>* where = nullptr);
    void flush_record();
    void pad_record();
    bool at_record_start() const;
    std::size_t records_closed() const { return heldFirst_ + held_.size(); }
    std::uint8_t& byte_at(const Location& at);
    void complete_trailers();
    void release_records();
    int release(std::vector<std::uint8_t>& record);
    int outcome(int rc) const { return rc != 0 ? rc : rc_; }

    void put_letter_byte(std::uint8_t b);
    void put_letter_length(std::size_t value);
    void put_char_element(std::uint8_t type, std::span<const std::uint8_t> chars);

    int add_binary_header(const MemberFields& member);
    int add_char_header(const MemberFields& member);
    int add_binary_block(const BlockFields& block, std::span<const std::uint8_t> content);
    int add_char_block(const BlockFields& block, std::span<const std::uint8_t> content);
    int add_trailer(bool fileTrailer, const TrailerFields& layout);
    void complete_trailer(PendingTrailer& t);

    WriterOptions options_;
    std::vector<std::vector<std::uint8_t>> records_;  // completed records (no sink)
    std::deque<std::vector<std::uint8_t>> held_;      // closed, not yet completed
    std::size_t heldFirst_ = 0;                       // record number of held_.front()
    std::uint64_t closedBytes_ = 0;                   // bytes of every closed record
    std::uint64_t released_ = 0, releasedBytes_ = 0;
    std::vector<std::uint8_t> current_;
    std::size_t firstElement_ = 0;   // binary: offset of the first element beginning in the record
    bool finished_ = false;
    int rc_ = 0;                     // the first failure of the sink
    std::uint8_t pendingMarker_ = kMarkerNone;

    std::uint32_t memberCount_ = 0;
    std::uint64_t memberBytes_ = 0, memberRecords_ = 0;
    std::uint64_t totalBytes_ = 0, totalRecords_ = 0;
    // Where the archive counts of the next member trailer start: the
    // records and bytes up to the last member trailer's record.
    std::uint64_t markRecords_ = 0, markBytes_ = 0;
    std::deque<PendingTrailer> trailers_;
};

}  // namespace archive
