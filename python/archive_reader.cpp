/*
 * Turns an archive into member lists and batches of records by driving the engine's handle-based
 * read calls. open_archive does the part both paths share: it opens the handle and installs a key
 * if the credentials supply one. list_members then walks from element to element without reading
 * records, while RecordCursor positions on a member and pulls records into a RecordBatch;
 * count_members runs a cursor over the list. Engine calls run under engine_lock(), which is not
 * recursive, so locked scopes have to end before close_handle locks again.
 */
#include "archive_reader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "archive/crypto/aes_primitive.h"
#include "archive/read/read_interface.h"
#include "driver/report.h"
#include "driver/zoltkme.h"
#include "files/code_tables.h"
#include "messages/log.h"
#include "support/codes.h"
#include "support/platform.h"
#include "support/secrets.h"
#include "support/startup.h"

namespace pyzolt {

namespace {

// The archive_get_value request for the member headers seen.
constexpr std::int32_t kMembersSeenRequest = 351;
constexpr std::uint64_t kPairUnit = 2000000000;  // a count comes as high * kPairUnit + low
constexpr std::int32_t kNameRoom = 254;
constexpr std::int32_t kUserDataRoom = 4096;
constexpr std::int32_t kExitMessageRoom = 128;
constexpr std::int32_t kExitDataRoom = 512;
constexpr std::int32_t kExitKeyRoom = 66;  // the 64-byte key, its NUL and one spare
constexpr std::int32_t kKeyMax = 64;
constexpr const char* kExitProcedure = "zoltkme";

// Any non-zero code becomes an exception, so a caller that expects a flow code such as EndOfData
// or PassedOver has to test for it before calling this.
void check(std::int32_t rc)
{
    if (rc != 0)
        throw EngineError(rc);
}

// Takes the shared lock itself, so the caller must not hold engine_lock(): one thread may not lock
// a std::shared_mutex twice. The null test lets cleanup run on a handle that was not opened or was
// handed over.
void close_handle(ArchiveHandle*& h)
{
    if (h == nullptr)
        return;
    ArchiveCloseCounts ignored{};
    std::shared_lock lock(engine_lock());
    archive_close(&h, &ignored);
}

// Owns a handle until released; closes it when an open step throws.
struct HandleGuard {
    ArchiveHandle* h = nullptr;
    ~HandleGuard() { close_handle(h); }
    // Emptying h is what stops the destructor from closing a handle the caller now owns.
    ArchiveHandle* release() { return std::exchange(h, nullptr); }
};

// The exit library: beside the package's files first, then through the
// system's library search (as a run looks for it beside the program).
std::string exit_library_path(const std::string& given)
{
    // A bare name such as "exit.so" is tried in program_directory(), joined without adding a
    // separator. A name with a slash, or one not usable there, goes to dlopen as given.
    std::size_t slash = given.find_last_of('/');
    std::string beside = std::string(program_directory()) + (slash == std::string::npos ? given : given.substr(slash + 1));
    return slash == std::string::npos && platform::file_usable(beside.c_str()) ? beside : given;
}

// Unloads the library on return and on a throw. key_from_exit declares it after the lock, so
// dlclose still runs under the lock.
struct Library {
    void* module = nullptr;
    ~Library()
    {
        if (module != nullptr)
            dlclose(module);
    }
};

// A key on its way to the handle. The process is not dumpable from before
// the key is fetched until it is wiped, however the open ends; the handle
// holds the process not dumpable itself once the key is set.
class KeyInMemory {
public:
    KeyInMemory() { secret_hold(held_); }
    ~KeyInMemory()
    {
        // The wipe comes first, so the key bytes are gone before the hold ends.
        secure_wipe(text.data(), text.size());
        secret_release(held_);
    }
    // A copy would put a second key text in memory and release one hold twice.
    KeyInMemory(const KeyInMemory&) = delete;
    KeyInMemory& operator=(const KeyInMemory&) = delete;

    std::string text;

private:
    bool held_ = false;
};

// Calls the key-management exit (open, then the key for reading with the
// archive's user data) and puts the key into `key`, room for it reserved
// first, so that no copy of it is left behind. Exclusive lock: an exit may
// keep state of its own, and it may call back into nothing of ours.
void key_from_exit(const Credentials& c, const unsigned char* userData, std::int32_t userLength, std::string& key)
{
    // open_archive leaves its shared-lock scope before it calls here; the exclusive lock could not
    // be granted while the same thread held the shared one.
    std::unique_lock lock(engine_lock());
    Library library;
    library.module = dlopen(exit_library_path(*c.keyExit).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.module == nullptr)
        throw EngineError(code(Msg::KeyExitNotLoaded));
    auto proc = reinterpret_cast<zoltkme_proc>(dlsym(library.module, kExitProcedure));
    if (proc == nullptr)
        throw EngineError(code(Msg::KeyExitProcNotFound));
    char message[kExitMessageRoom + 1] = {};
    // Function -1 is the opening call and passes no key arguments; the second call uses 0. The
    // exit gets pointers and may change the values, so they are set again in between.
    std::int32_t function = -1, rc = 0, messageLength = kExitMessageRoom;
    proc(&function, &rc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &messageLength, message);
    if (rc != 0)
        throw EngineError(code(Msg::KeyExitFailed));
    // Room for the user data, with a minimum of 512 bytes and two spare: 100 bytes of user data
    // give a buffer of 514, 4096 give 4098.
    std::vector<unsigned char> data(static_cast<std::size_t>(std::max(userLength, kExitDataRoom)) + 2);
    if (userLength > 0)
        std::memcpy(data.data(), userData, static_cast<std::size_t>(userLength));
    // The exit receives a writable pointer, so it works on a copy and the caller's Credentials
    // stay as they were.
    std::string parm = c.keyParm;
    unsigned char exitKey[kExitKeyRoom] = {};
    function = 0;
    rc = 0;
    messageLength = kExitMessageRoom;
    std::int32_t parmLength = static_cast<std::int32_t>(parm.size()), dataLength = userLength, keyLength = kExitKeyRoom;
    proc(&function, &rc, &parmLength, parm.data(), &dataLength, data.data(), &keyLength, exitKey, &messageLength,
         message);
    if (rc == 0) {
        // The exit reports this length itself. Clamping turns 70 into 64 and -1 into 0, so the
        // copy below stays inside exitKey.
        keyLength = std::clamp(keyLength, 0, kKeyMax);
        key.reserve(kKeyMax);
        key.assign(reinterpret_cast<const char*>(exitKey), static_cast<std::size_t>(keyLength));
    }
    // Both buffers are wiped before a failure is thrown, so a failing exit leaves nothing in them
    // either.
    secure_wipe(exitKey, sizeof exitKey);
    secure_wipe(data.data(), data.size());
    if (rc != 0)
        throw EngineError(code(Msg::KeyExitFailed));
}

// Begins, opens and reads the first element; installs the key when one is
// given. Returns the open handle and what archive_open reported. threads:
// for archive_set_threads (1 when no block is decoded).
ArchiveHandle* open_archive(const std::string& path, const Credentials* credentials, ArchiveOpenInfo& info,
                            std::int32_t threads = 1)
{
    // Two key sources are refused before a handle exists, so there is nothing to close.
    if (credentials != nullptr && credentials->password && credentials->keyExit)
        throw EngineError(code(Msg::PasswordAndExit));
    // The guard outlives the locked block below: if a check throws there, the shared lock is
    // released first and the guard's close can take it again.
    HandleGuard guard;
    std::vector<unsigned char> userData(kUserDataRoom);
    std::int32_t userLength = kUserDataRoom;
    {
        std::shared_lock lock(engine_lock());
        check(archive_begin(&guard.h, 0, path.c_str(), 0));
        check(archive_set_threads(guard.h, threads));
        ArchiveFileAttributes attributes{};
        char fullName[kNameRoom + 2] = {};
        std::int32_t nameLength = kNameRoom;
        // EndOfData does not stop the open. archive_open still runs and fills info, where callers
        // read info.info == 0 as an empty archive.
        std::int32_t rc = archive_open_file(guard.h, &attributes, fullName, &nameLength);
        if (rc != 0 && rc != Flow::EndOfData)
            throw EngineError(rc);
        info = ArchiveOpenInfo{};
        check(archive_open(guard.h, &info));
        // User data serves just the key exit here, so failing to read it counts as having none.
        if (archive_get_user_data(guard.h, &userLength, userData.data()) != 0)
            userLength = 0;
    }
    if (credentials == nullptr || (!credentials->password && !credentials->keyExit))
        return guard.release();
    // Built after the guard, so on a throw the key is wiped before the handle is closed.
    KeyInMemory key;
    if (credentials->keyExit)
        key_from_exit(*credentials, userData.data(), userLength, key.text);
    else if (credentials->password)
        key.text = *credentials->password;
    // A password that was given is set even when empty, while an exit that returns length 0 leaves
    // the handle without a key.
    if (!key.text.empty() || credentials->password) {
        std::shared_lock lock(engine_lock());
        check(archive_set_password(guard.h, static_cast<std::int32_t>(key.text.size()),
                                   reinterpret_cast<const unsigned char*>(key.text.data())));
    }
    return guard.release();
}

// The current header into m; false when the member has no usable header.
bool read_header(ArchiveHandle* h, MemberInfo& m)
{
    char name[kMemberNameRoom + 1] = {};
    std::int32_t nameLength = kMemberNameRoom;
    MemberHeaderInfo header{-1, -1, 0, 0, 0, {0, 0}};
    std::int32_t rc = archive_get_header(h, &nameLength, name, &header);
    // m is left untouched, so its defaults stand: hasHeader false and record format -1.
    if (rc == Flow::PassedOver)
        return false;
    check(rc);
    m.name.assign(name, static_cast<std::size_t>(nameLength));
    m.hasHeader = true;
    // The second byte is the high half: bytes {2, 3} give 3 * 256 + 2 = 770.
    m.origin = static_cast<std::uint16_t>(header.origin[1] * 256 + header.origin[0]);
    m.hasOrigin = true;
    m.recordFormat = header.recFormat;
    m.recordSize = header.recSize;
    return true;
}

// The counts of the member trailer just passed over, when the archive has
// one for this member (secure archives); they need no key.
void take_trailer_counts(ArchiveHandle* h, std::int32_t memberNumber, MemberInfo& m)
{
    auto value = [h](std::int32_t request) {
        std::int32_t v = 0;
        return archive_get_value(h, request, &v) == 0 ? v : 0;
    };
    // The high half has the request number after the low one. High 1 and low 500 give
    // 2,000,000,500, so a count can exceed what one int32 holds.
    auto count = [&](std::int32_t lowRequest) {
        return static_cast<std::uint64_t>(value(lowRequest + 1)) * kPairUnit +
               static_cast<std::uint64_t>(value(lowRequest));
    };
    // A failed request reads as 0, so member number 0 is turned away: it would match a missing
    // trailer. A trailer that names another member leaves m uncounted.
    if (memberNumber == 0 || value(value_request::kTrailerMember) != memberNumber)
        return;
    m.counted = true;
    m.records = count(value_request::kTrailerRecordsLow);
    m.bytes = count(value_request::kTrailerBytesLow);
}

}  // namespace

Credentials::~Credentials()
{
    if (password)
        secure_wipe(password->data(), password->size());
}

// Copies the texts into strings while the lock is held. A negative method, charset or record
// format, or a code without a table entry, leaves its string empty.
MemberNames member_names(const MemberInfo& m)
{
    auto text = [](const char* s) { return std::string(s != nullptr ? s : ""); };
    std::unique_lock lock(engine_lock());  // origin_name formats into a buffer of its own
    MemberNames n;
    if (m.method >= 0)
        n.method = text(lookup_name(kMethodNames, m.method));
    n.encryption = text(lookup_name(kEncryptionNames, m.encryption));
    if (m.charset >= 0)
        n.charset = text(lookup_name(kCharacterSetNames, m.charset));
    if (m.hasOrigin)
        n.origin = text(origin_name(m.origin));
    if (m.recordFormat >= 0)
        n.recordFormat = text(record_format_name(m.recordFormat));
    return n;
}

std::vector<MemberInfo> list_members(const std::string& path)
{
    ArchiveOpenInfo info{};
    HandleGuard guard;
    guard.h = open_archive(path, nullptr, info);
    std::vector<MemberInfo> members;
    // Declared after the guard, so it is released before the guard's destructor closes the handle.
    std::shared_lock lock(engine_lock());
    if (info.info == 0)
        return members;  // an empty archive
    auto with_archive_values = [&](MemberInfo m) {
        m.index = static_cast<std::int32_t>(members.size());
        m.charset = info.charset;
        return m;
    };
    if (info.elementType != 1) {  // records without a member header: one member
        MemberInfo m = with_archive_values({});
        // One byte carries both values: 0x23 splits into method 3 and encryption 0x20.
        m.method = info.method & 0x0F;
        m.encryption = info.method & 0xF0;
        members.push_back(m);
        return members;
    }
    for (;;) {
        MemberInfo m = with_archive_values({});
        // A false result is ignored: a member without a usable header is still listed, so the
        // indexes keep to archive order.
        read_header(guard.h, m);
        std::int32_t memberNumber = 0;
        // Fetched before archive_position moves on to another header, so that the number can be
        // matched with this member's trailer.
        check(archive_get_value(guard.h, kMembersSeenRequest, &memberNumber));
        std::int32_t type = -1, method = 0;
        std::int32_t rc = archive_next_element(guard.h, &type, &method);
        // PasswordQuestion is no failure here, because the method byte is enough and no block gets
        // decoded.
        if (rc == 0 || rc == Flow::PasswordQuestion) {
            if (type == 0) {
                m.method = method & 0x0F;
                m.encryption = method & 0xF0;
            }
        } else if (rc != Flow::EndOfData) {
            throw EngineError(rc);
        }
        // Worked out now, because rc is overwritten by archive_position below.
        const bool hasData = rc != Flow::EndOfData && type == 0;
        if (hasData) {
            rc = archive_position(guard.h, kSkipMember);
            if (rc != Flow::EndOfData)
                check(rc);
            take_trailer_counts(guard.h, memberNumber, m);
        } else {
            m.counted = true;  // a header without data: no records
        }
        // Stored before the end test, so the last member is kept whichever of the two calls
        // reported EndOfData.
        members.push_back(m);
        if (rc == Flow::EndOfData)
            return members;
    }
}

// Opens the archive twice: once without a key for the headers, then with the credentials to
// decode. Counts taken from trailers are replaced by counts of the decoded records.
std::vector<MemberInfo> count_members(const std::string& path, const Credentials& credentials, std::int32_t threads)
{
    std::vector<MemberInfo> members = list_members(path);
    RecordCursor cursor(path, credentials, {}, {}, threads);
    // Starting from a known zero lets a member without records report 0 instead of unknown.
    for (MemberInfo& m : members) {
        m.counted = true;
        m.records = 0;
        m.bytes = 0;
    }
    constexpr std::size_t kBudget = 1 << 20;
    while (!cursor.finished()) {
        RecordBatch batch = cursor.next_batch(kBudget);
        std::uint32_t start = 0;
        for (std::size_t i = 0; i < batch.ends.size(); ++i) {
            auto index = static_cast<std::size_t>(batch.members[i]);
            if (index < members.size()) {
                members[index].records += 1;
                // ends holds running offsets: ends {10, 25} mean records of 10 and 15 bytes.
                members[index].bytes += batch.ends[i] - start;
            }
            start = batch.ends[i];
        }
    }
    return members;
}

RecordCursor::RecordCursor(const std::string& path, const Credentials& credentials, const Selection& selection,
                           const Translation& translation, std::int32_t threads)
    : translation_(translation)
{
    open(path, credentials, threads);
    // The destructor does not run when a constructor throws, so a failed select has to close the
    // handle here. Its shared lock is already released when the catch block starts.
    try {
        select(selection);
    } catch (...) {
        close_handle(handle_);
        throw;
    }
}

RecordCursor::~RecordCursor() { close(); }

void RecordCursor::close()
{
    // use_ is taken before the engine lock, in the same order as in next_batch. Setting finished_
    // afterwards keeps a later next_batch away from the closed handle.
    std::lock_guard use(use_);
    close_handle(handle_);
    finished_ = true;
}

void RecordCursor::open(const std::string& path, const Credentials& credentials, std::int32_t threads)
{
    ArchiveOpenInfo info{};
    handle_ = open_archive(path, &credentials, info, threads);
    headerless_ = info.elementType != 1;
    finished_ = info.info == 0;  // an empty archive
}

std::uint32_t RecordCursor::members_seen()
{
    std::int32_t seen = 0;
    check(archive_get_value(handle_, kMembersSeenRequest, &seen));
    return static_cast<std::uint32_t>(seen);
}

// Needs the engine lock held by the caller. Starting at index 3 gives names_ four entries, the
// first three empty because those headers were skipped unread.
void RecordCursor::enter_member(std::int32_t index)
{
    member_ = index;
    MemberInfo m;
    if (!headerless_)
        read_header(handle_, m);
    names_.resize(static_cast<std::size_t>(index) + 1);
    names_[static_cast<std::size_t>(index)] = m.name;
    headersAtMember_ = members_seen();
}

void RecordCursor::select(const Selection& selection)
{
    if (finished_)
        return;
    std::shared_lock lock(engine_lock());
    allMembers_ = selection.index < 0;
    // Index -1 starts at the first member and reads them all; index 3 skips three members, and
    // meeting the end on the way is out_of_range.
    std::int32_t target = std::max(selection.index, 0);
    if (target > 0 && headerless_)
        throw std::out_of_range("member index out of range");
    for (std::int32_t i = 0; i < target; ++i) {
        std::int32_t rc = archive_position(handle_, kSkipMember);
        if (rc == Flow::EndOfData)
            throw std::out_of_range("member index out of range");
        check(rc);
    }
    enter_member(target);
}

// Has to run before enter_member, because it takes the name through member_. A failed query or a
// count of 0 adds no entry.
void RecordCursor::note_skipped()
{
    MemberSkippedElements s;
    if (archive_take_skipped(handle_, &s.notice) != 0 || s.notice.count == 0)
        return;
    s.name = names_[static_cast<std::size_t>(member_)];
    s.message = msg_text(Msg::UnknownElements, s.name.c_str(), static_cast<unsigned>(s.notice.count),
                         static_cast<unsigned>(s.notice.type), static_cast<unsigned long long>(s.notice.record),
                         static_cast<unsigned long long>(s.notice.offset));
    skipped_.push_back(std::move(s));
}

std::vector<MemberSkippedElements> RecordCursor::take_skipped()
{
    std::lock_guard use(use_);
    return std::exchange(skipped_, {});
}

// Loops until one record is appended or the selection ends, dealing with the flow codes in
// between. The caller holds the engine lock.
bool RecordCursor::read_one(RecordBatch& batch)
{
    for (;;) {
        std::int32_t length = 0;
        unsigned char* record = nullptr;
        std::int32_t rc = archive_get_record(handle_, &length, &record);
        if (rc == 0) {
            // Marks where the new record begins, so the in-place translation leaves earlier
            // records alone and does not touch the engine's buffer.
            std::size_t start = batch.bytes.size();
            batch.bytes.append(reinterpret_cast<const char*>(record), static_cast<std::size_t>(length));
            if (translation_.enabled)
                translate_record({reinterpret_cast<std::uint8_t*>(batch.bytes.data()) + start,
                                  static_cast<std::size_t>(length)},
                                 translation_.table.data());
            batch.ends.push_back(static_cast<std::uint32_t>(batch.bytes.size()));
            batch.members.push_back(member_);
            return true;
        }
        if (rc == Flow::SkipRecord)
            continue;
        if (rc == Flow::NextMember) {
            // The header count noted by enter_member tells a new member from a mere change of
            // attributes.
            if (members_seen() == headersAtMember_)
                continue;  // the same member goes on with other block attributes
            note_skipped();
            if (!allMembers_)
                return false;
            enter_member(member_ + 1);
            continue;
        }
        note_skipped();
        if (rc == Flow::EndOfData)
            return false;
        // A password question at this point means the key did not fit or was not given; other
        // codes are thrown unchanged.
        throw EngineError(rc == Flow::PasswordQuestion ? code(Msg::WrongPassword) : rc);
    }
}

RecordBatch RecordCursor::next_batch(std::size_t byteBudget)
{
    std::lock_guard use(use_);
    RecordBatch batch;
    if (finished_)
        return batch;
    {
        std::shared_lock lock(engine_lock());
        // The budget is tested before each record and records are not split: with a budget of 100
        // and records of 60 bytes the batch ends at 120. A budget of 0 reads nothing.
        while (!finished_ && batch.bytes.size() < byteBudget)
            finished_ = !read_one(batch);
    }
    // Placed after the locked block because close_handle takes the engine lock itself.
    if (finished_)
        close_handle(handle_);  // the file goes back as soon as the last record is read
    return batch;
}

}  // namespace pyzolt
