// Reading an archive through the engine's record-level read interface, for
// the Python package: the member list and the records of one member or of
// all members, in archive order, in batches. Every read-interface call runs
// under the shared engine lock (engine_session.h); the caller releases the
// GIL first.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "archive/read/read_interface.h"
#include "engine_session.h"

namespace pyzolt {

// Where the key comes from: a password (bytes as given) or a key-management
// exit library with its parameter text; or neither.
struct Credentials {
    std::optional<std::string> password;
    std::optional<std::string> keyExit;
    std::string keyParm;
    ~Credentials();
};

struct MemberInfo {
    std::int32_t index = 0;
    std::string name;          // empty for an archive without member headers
    bool hasHeader = false;
    std::int32_t method = -1;  // low four bits; -1 unknown
    std::int32_t encryption = 0;
    std::int32_t charset = -1;
    std::uint16_t origin = 0;  // operating-system code * 256 + hardware code
    bool hasOrigin = false;
    std::int32_t recordFormat = -1;
    std::int32_t recordSize = 0;
    bool counted = false;      // records and bytes below are known (decoded or from the trailer)
    std::uint64_t records = 0;
    std::uint64_t bytes = 0;
};

// Display names from the engine's tables ("CX8", "aes", "ebcdic", "fix", the
// origin system); empty where the table has none.
struct MemberNames {
    std::string method, encryption, charset, origin, recordFormat;
};
MemberNames member_names(const MemberInfo& m);

// The members by their headers, without decoding: method and encryption of
// each member's first block, header attributes, and the counts of member
// trailers where the archive has them. Needs no key.
std::vector<MemberInfo> list_members(const std::string& path);

// Decodes the whole archive and counts each member's records and bytes.
// Throws EngineError (29 for a wrong or missing key).
// threads: the threads that decode the blocks (0 one per core).
std::vector<MemberInfo> count_members(const std::string& path, const Credentials& credentials, std::int32_t threads);

// The decoded records of a batch: bytes end to end, the end offset of each
// record, and the member index of each record.
struct RecordBatch {
    std::string bytes;
    std::vector<std::uint32_t> ends;
    std::vector<std::int32_t> members;
};

// Elements of unknown type that the reader passed over in one member (the
// member may have lost data): where the first began, and the engine's
// message for them.
struct MemberSkippedElements {
    std::string name;  // empty for an archive without member headers
    SkippedElementNotice notice{};
    std::string message;
};

struct Translation {
    bool enabled = false;
    Table table{};
};

// An open archive positioned for reading: one member (by index or by name)
// or every member in turn.
class RecordCursor {
public:
    struct Selection {
        std::int32_t index = -1;  // -1 with an empty name: every member
        std::string name;
    };
    // threads: the threads that decode the blocks (0 one per core).
    RecordCursor(const std::string& path, const Credentials& credentials, const Selection& selection,
                 const Translation& translation, std::int32_t threads);
    ~RecordCursor();
    RecordCursor(const RecordCursor&) = delete;
    RecordCursor& operator=(const RecordCursor&) = delete;

    // The next records, about `byteBudget` bytes of them; an empty batch at
    // the end. Throws EngineError.
    RecordBatch next_batch(std::size_t byteBudget);
    bool finished() const { return finished_; }
    // Names of the members met so far, by index.
    const std::vector<std::string>& member_names_seen() const { return names_; }
    // The members read to their end since the last call that had unknown
    // elements passed over (also when next_batch threw).
    std::vector<MemberSkippedElements> take_skipped();
    void close();

private:
    void open(const std::string& path, const Credentials& credentials, std::int32_t threads);
    void select(const Selection& selection);
    void enter_member(std::int32_t index);
    // Takes the reader's notice of unknown elements for the member just
    // read to its end.
    void note_skipped();
    // Reads one record into the batch; false at the end of the selection.
    bool read_one(RecordBatch& batch);
    std::uint32_t members_seen();

    std::mutex use_;  // one caller at a time on this cursor
    ArchiveHandle* handle_ = nullptr;
    Translation translation_;
    bool allMembers_ = false;
    bool finished_ = false;
    bool headerless_ = false;
    std::int32_t member_ = 0;
    std::uint32_t headersAtMember_ = 0;
    std::vector<std::string> names_;
    std::vector<MemberSkippedElements> skipped_;
};

}  // namespace pyzolt
