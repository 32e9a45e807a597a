// The archive control block: the read side of the archive
// container. It cuts the physical records into the element stream, stores
// member headers, data segments and trailers, checks the trailer order and
// counters, and reads the block that follows each data segment.
//
// Calling order for a reader:
//   archive_control_open      classify the first record
//   archive_read_element      next member header or data segment (trailers and
//                             unknown elements are handled on the way)
//   archive_install_password  (archive_keys.h) after the first element
//   block_read                the block after a data segment
//   archive_control_close
// Before each element the reader stores the original records and bytes
// delivered so far in tr_origrec / tr_origbyt; the trailer checks compare
// them, and zkb / zks, with the trailers' counts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "archive/format.h"
#include "archive/read/record_source.h"
#include "support/codes.h"
#include "support/heap.h"

namespace archive {

struct ArchiveControl;
class ArchiveKeys;

// The checks and keys of block protection: the ADC frame checks and
// decryption, the AES member keys and the trailer authentication. The
// control block's own ArchiveKeys (archive_keys.h) serve unless the caller
// gives others (tests).
class ProtectionHooks {
public:
    virtual ~ProtectionHooks() = default;
    // Checks an ADC frame in place (the 4-byte length word and the N bytes
    // after it, frameLength = N + 4) and decrypts it when `encrypted`. On
    // success the payload of payloadLength bytes lies at frame + 26.
    virtual int open_adc_frame(ArchiveControl& control, std::uint8_t* frame, std::size_t frameLength, bool encrypted,
                               std::size_t& payloadLength) = 0;
    // A member header with an AES security extension followed a secure member.
    virtual int member_keys(ArchiveControl& control, std::uint32_t memberNumber) = 0;
    // Verifies an AES trailer's authentication value; returns the result of
    // the procedure (0 = authentic).
    virtual int verify_trailer(ArchiveControl& control, bool fileTrailer, const std::uint8_t* trailer,
                               std::span<const std::uint8_t> value) = 0;
};

// One character of the character form as read, with the record it came from.
struct CharCell {
    std::uint8_t raw;
    std::int8_t digit;    // letter-digit value, -1 when the character is none
    std::uint8_t charset; // character set of its record
};

// Member header fields in the binary layout (decoded from letter-digit pairs
// in the character form).
struct MemberHeaderView {
    bool usable = false;           // at least the fixed part (32 bytes / 61 characters)
    int charset = kCharsetEbcdic;  // 1 ASCII, 0 EBCDIC
    std::uint8_t originHardware = 0;
    std::uint8_t originSystem = 0;
    std::uint8_t organisationLetter = 0;
    int organisation = 0;
    std::uint8_t recordFormatByte = 0;
    std::uint32_t recordSize = 0;
    std::uint32_t blockSize = 0;
    std::span<const std::uint8_t> name;        // in the archive's character set
    std::span<const std::uint8_t> attributes;  // bytes after the name in the variable part
    bool hasUserData = false;                  // user data of 1 byte or more
    std::span<const std::uint8_t> userData;
    bool secure = false;           // security extension present
    int encryption = kEncryptNone; // from the extension
    std::uint32_t memberNumber = 0;
    const std::uint8_t* timestamp = nullptr;  // 7 packed bytes of the extension
};

// Derived attributes of the current data segment.
struct SegmentView {
    std::uint8_t flags = 0;
    std::uint8_t methodByte = 0;
    int method = kMethodCX8;
    int encryption = kEncryptNone;
    bool encrypted = false;
    int charset = kCharsetEbcdic;
    std::size_t blockSize = 0;
    bool restoreOrder = false;
    std::uint32_t recordCount = 0;
    std::size_t bitmapOffset = 0;   // in the segment bytes (binary) / decoded bytes (character form)
    std::size_t bitmapLength = 0;
};

// Binary elements of unknown type that the reader passed over: how many,
// and where the first one began (its type byte, the number of its physical
// record counted from 1, and the offset of its lead byte in that record).
struct SkippedElements {
    std::uint32_t count = 0;
    std::uint8_t type = 0;
    std::uint64_t record = 0;
    std::size_t offset = 0;
};

struct ArchiveControl {
    ArchiveControl* self = nullptr;
    PhysicalRecordSource* source = nullptr;
    ProtectionHooks* protection = nullptr;
    int direction = 0;

    // Form of the archive.
    bool characterForm = false;
    int charset = kCharsetEbcdic;  // of the archive / current member

    // Physical record state. The binary form holds a copy of the record
    // (the method-family marker is replaced in place); content is [pos, end).
    HeapPtr<std::uint8_t> record;
    std::size_t recordRoom = 0;
    std::size_t pos = 0;
    std::size_t end = 0;
    int recordCharset = kCharsetEbcdic;  // character form: of the current record
    bool endOfFile = false;
    std::uint64_t zks = 0;  // physical records read
    std::uint64_t zkb = 0;  // bytes of physical records read
    std::uint64_t checkedRecords = 0;  // records whose check word was verified

    // Element stream state.
    HeapPtr<std::uint8_t> element;  // scratch for one element's data
    int elementType = -1;           // kElementHeader or kElementSegment
    bool elementRead = false;       // a header or segment has been read
    int method = kMethodUnknown;
    int encryption = kEncryptNone;
    std::size_t blockSize = 0;
    bool encrypted = false;
    std::uint8_t familyMarker = kMarkerNone;
    bool markerSeen = false;
    std::uint32_t segmentKey = 0;   // change detection: first two bytes / four characters
    bool haveSegmentKey = false;
    bool segmentChanged = false;    // the last segment derived different attributes
    bool blockPending = false;      // a segment was read and its block not yet
    // An element that archive_read_ahead read and did not take (anything but
    // a data segment): it waits in `element` for the next archive_read_element.
    bool elementHeld = false;
    std::size_t heldLength = 0;
    std::uint64_t heldRecord = 0;
    std::size_t heldOffset = 0;
    // Set by a reader that checks ADC frames itself (the parallel block
    // decoder, on its workers): block_read then leaves the frame unchecked in
    // front of the block and gives its length (N + 4) in frameLength.
    bool callerChecksFrames = false;
    std::size_t frameLength = 0;
    int memberFamily = kMethodUnknown;  // method the current member started with (family marker)
    SkippedElements skipped;        // unknown elements since the caller last took the notice

    // Current data segment, copied whole (binary bytes; character form: the
    // three decoded bytes followed by the decoded bitmap).
    HeapPtr<std::uint8_t> segment;
    std::size_t segmentLength = 0;
    SegmentView seg;

    // Current trailer element (first 64 bytes), and the last member trailer.
    std::uint8_t trailer[64] = {};
    std::size_t trailerLength = 0;
    std::uint8_t memberTrailer[64] = {};

    // Member header in the binary layout.
    HeapPtr<std::uint8_t> header;
    std::size_t headerLength = 0;
    MemberHeaderView hdr;
    HeapPtr<CharCell> charHeader;  // character form: header characters while collected

    // Security.
    int secinf = STAT_NONE;
    std::uint32_t mem_cnt = 0;
    int relaxed = 0;     // 0 full checks, 1 after a member was skipped, 2 after the next block
    int show = 0;        // show level; 2 checks only member numbers of trailers
    std::uint64_t tr_origbyt = 0;
    std::uint64_t tr_origrec = 0;
    std::uint64_t lastOrigByt = 0;
    std::uint64_t lastOrigRec = 0;
    std::uint64_t lastZkb = 0;
    std::uint64_t lastZks = 0;

    // Password state: its length (0 = none) and the key material (owned by
    // the control block, see archive_keys.h).
    std::int32_t passwordLength = 0;
    HeapObject<ArchiveKeys> keys;
};

struct ControlOptions {
    int show = 0;
    // Block checks to use instead of the control block's own keys (tests).
    ProtectionHooks* protection = nullptr;
};

// Allocates the control block over a record source, reads the first record
// and classifies it (binary or character form; 10, 17, 18, 19 otherwise).
// On an error the block is released again and control stays null.
int archive_control_open(ArchiveControl*& control, PhysicalRecordSource& source, const ControlOptions& options);
// Releases the control block and everything it holds; control becomes null.
void archive_control_close(ArchiveControl*& control);
// True when control points to a live control block.
bool archive_control_valid(const ArchiveControl* control);

// Reads elements up to the next member header or data segment: 0 with
// control->elementType set, 7 for an ADC segment whose encryption does not
// match the password state (the segment is stored), 2 at the end of the
// archive, or an error code. A block not taken by block_read is passed over
// first (skipping a member).
int archive_read_element(ArchiveControl* control);

// Reads ahead: like archive_read_element, but only a data segment is taken.
// Any other element (a header, a trailer, an unknown element) is held, read
// but not taken, and held becomes true: the next archive_read_element takes
// it as if it had read it then. The counts and checks a trailer compares
// therefore stay those of the records delivered before it.
int archive_read_ahead(ArchiveControl* control, bool& held);

// Reads the block after the current data segment (both forms). `block` is
// the compressed-input area; `lead` bytes before block.data() belong to the
// caller's buffer as well (an ADC frame needs 26 of them). The bitmap room
// is the caller's room on input (2049) and the copied length on output.
// The arguments carry the names of the archive format's block request
// (`lpcmp` is the control block there). With callerChecksFrames an ADC
// frame is only read: compressedLength stays 0, frameLength tells its
// length, and block_read_end checks the end of the block (what block_read
// checks after a frame that passed its checks).
int block_read(ArchiveControl* lpcmp, std::int32_t& compressedLength, std::span<std::uint8_t> block, std::size_t lead,
               std::int32_t& restoreOrder, std::int32_t& recordCount, std::int32_t& bitmapRoom, std::uint8_t* bitmap);
int block_read_end(ArchiveControl* lpcmp);

}  // namespace archive
