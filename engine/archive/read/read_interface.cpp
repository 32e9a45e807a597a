// The record-level archive read interface: the handle, its call order, the
// member calls and the record loop over elements and blocks.
#include "archive/read/read_interface.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "archive/read/archive_keys.h"
#include "archive/read/parallel_blocks.h"
#include "archive/read/read_handle.h"
#include "files/plain_file.h"
#include "files/record_formats.h"
#include "support/codes.h"
#include "support/progress.h"
#include "support/secrets.h"
#include "support/ebcdic.h"
#include "support/startup.h"

namespace {

using namespace call_state;
using read_detail::attributes_of;
using read_detail::block_run_changes;
using read_detail::note_block_checks;
using read_detail::prepare_decoder;
using read_detail::read_element;

// archive_position answers this value, the next one and negative positions with Msg::BadPosition;
// the one position it acts on is kSkipMember.
constexpr std::int32_t kPositionEnd = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kPositionNext = 99999999;
constexpr std::size_t kHeaderNameMin = archive::kHeaderFixedSize;  // 32 bytes / 61 characters
constexpr std::size_t kHeaderAttributesMin = archive::kHeaderFixedSize + 1;
constexpr std::size_t kEbcdicToAsciiOffset = 2544;  // in the definitions record
// Counts too large for 32 bits are reported as a pair, high * 2,000,000,000 + low, so that the low
// part is at most 1,999,999,999 and fits a signed 32-bit integer.
constexpr std::uint64_t kPairUnit = 2000000000;

// self is set by archive_begin once the handle is complete and cleared by archive_close. The test
// reads the handle, so h must be null or point to readable memory.
bool valid(const ArchiveHandle* h) { return h != nullptr && h->self == h; }

// The call needs the bits of `needs` and no bit above `highest`.
bool call_allowed(const ArchiveHandle* h, std::uint16_t needs, std::uint16_t highest)
{
    if (!valid(h))
        return false;
    // For highest = kOpen (0x0010) the shift gives 0x20, minus one 0x1F, and the mask becomes
    // 0xFFE0. The bit of highest itself is not in the mask, so a call is not barred by having been
    // made before. The widening to 32 bits keeps the top bit from being lost when highest is
    // 0x8000.
    std::uint32_t above = ~((std::uint32_t{highest} << 1) - 1) & 0xFFFF;
    return (h->callState & needs) == needs && (h->callState & above) == 0;
}

bool archive_open_now(const ArchiveHandle* h)
{
    // The kOpen bit alone is not enough: archive_open sets it before it does its work and leaves
    // it set when it fails, so the control block has to be checked as well.
    return valid(h) && (h->callState & kOpen) && archive::archive_control_valid(h->control);
}

// The counts that the trailers' original values are compared with.
void hand_counts_to_trailers(ArchiveHandle& h)
{
    // The next element may be a trailer, so callers run this before every read_element; without it
    // the trailer would be compared with the totals of an earlier moment.
    h.control->tr_origrec = h.recordsDelivered;
    h.control->tr_origbyt = h.bytesDelivered;
}

void load_translation(ArchiveHandle& h)
{
    const std::uint8_t* defs = definitions_record();
    // The table in the definitions record takes precedence, and the built-in one serves when there
    // is no such record. Either way 256 bytes are copied into the handle.
    const std::uint8_t* table = defs != nullptr ? defs + kEbcdicToAsciiOffset : builtin_ebcdic_to_ascii();
    std::memcpy(h.ebcdicToAscii, table, sizeof h.ebcdicToAscii);
}

// Closes the control block, the decoder and the file of a handle.
std::int32_t close_archive_parts(ArchiveHandle& h)
{
    // The order matters: the workers stop first, and the control block is closed while the source
    // it reads from still exists. The source only borrows the file, so the file goes last.
    h.parallel.reset();  // stops its threads
    archive::archive_control_close(h.control);
    h.decoder.release();
    h.inOrderContext.release();
    h.source.reset();
    std::int32_t rc = 0;
    if (h.file != nullptr) {
        rc = archive::with_archive_flag(close_plain_file(h.file));
        // Cleared so that a second pass does not close the file again: after a failed archive_open
        // has been through here, archive_close comes through once more.
        h.file = nullptr;
    }
    return rc;
}

// A first block whose method differs from the header's: the low four bits
// differ and either the old method is not CX8 or the new one is method 9.
bool first_method_differs(int told, int now)
{
    told &= 0x0F;
    now &= 0x0F;
    return told != now && (told != archive::kMethodCX8 || now == archive::kMethodDC8Variant);
}

std::int32_t report_change(ArchiveHandle& h, const BlockAttributes& a)
{
    // The segment has been read but its block has not. Saving its attributes and marking it
    // pending lets the next next_block take it up without reading another element. As pending is
    // then no longer kPendingHeader, the same change is not reported twice.
    h.attrs = a;
    h.saved = a;
    h.blocksInMember = 0;
    h.pending = kPendingElement + archive::kElementSegment;
    return code(Flow::NextMember);
}

// A count of the last member trailer (8 bytes big-endian at offset), low or high part.
std::int32_t trailer_count_part(const archive::ArchiveControl& c, std::size_t offset, bool high)
{
    CountPair pair = count_pair(archive::be64(c.memberTrailer + offset));
    return high ? pair.high : pair.low;
}

// Steps from the next element to a decoded block: 0 when a block was decoded
// (it may hold no records), or the code to return.
std::int32_t next_block(ArchiveHandle& h)
{
    BlockAttributes a;
    // A pending value of 0x80 or more means that an earlier call already read the element and
    // returned a code in place of its records. Reading again here would skip that element's block.
    bool fromPending = h.pending >= kPendingElement;
    if (!fromPending) {
        hand_counts_to_trailers(h);
        int rc = read_element(h);
        if (rc == Flow::PasswordQuestion) {
            // The element is already read when the question comes up, so it is kept as pending.
            // The caller can install a password and call again, and the same segment is then
            // decoded.
            h.saved = attributes_of(*h.control);
            h.pending = kPendingElement + h.saved.elementType;
            return rc;
        }
        if (rc != 0)
            return rc;
        a = attributes_of(*h.control);
    } else {
        // Asks when the data turns from clear to encrypted and no password is set. Noting the
        // state in lastEncrypted before returning means that the next call goes on with the
        // pending segment even if the caller still gave no password.
        if (h.saved.encrypted && h.saved.encrypted != h.lastEncrypted && !h.passwordSet) {
            h.lastEncrypted = h.saved.encrypted;
            return code(Flow::PasswordQuestion);
        }
        a = h.saved;
    }
    h.lastEncrypted = a.encrypted;

    if (a.elementType == archive::kElementHeader) {
        // The header's attributes become the reference for the member's first block, which the
        // next call reads and compares with them.
        h.pending = kPendingHeader;
        h.blocksInMember = 0;
        h.attrs = a;
        return code(Flow::NextMember);
    }
    if (a.elementType != archive::kElementSegment)
        return code(Msg::FormatError);

    // The first block after a header is compared with the header; later blocks are compared with
    // the block before them, which needs blocksInMember > 0. A pending segment skips the second
    // comparison, because its attributes were reported when it was put aside and comparing again
    // would report it for ever.
    if (h.pending == kPendingHeader) {
        if (a.charset != h.attrs.charset || a.info != h.attrs.info || first_method_differs(h.attrs.method, a.method))
            return report_change(h, a);
    } else if (!fromPending && h.blocksInMember > 0 && block_run_changes(h.attrs, a)) {
        return report_change(h, a);
    }
    // attrs and pending change only after the decoder has been made to fit. When that fails for a
    // pending segment, it stays pending and the next call tries the same one again.
    int rc = prepare_decoder(h, a);
    if (rc != 0)
        return rc;
    note_block_checks(h, a);
    h.attrs = a;
    h.pending = kPendingNone;
    return read_detail::read_and_decode_block(h);
}

void copy_name(char* out, std::int32_t* length, const std::uint8_t* text, std::size_t size, const std::uint8_t* table)
{
    // On entry *length is the room without the terminator, so out needs *length + 1 bytes: with a
    // room of 44 the zero byte may land in out[44]. A room of zero or less still writes the
    // terminator. Longer names are cut, and *length returns the number of characters copied.
    std::size_t room = *length > 0 ? static_cast<std::size_t>(*length) : 0;
    std::size_t n = std::min(size, room);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>(table != nullptr ? table[text[i]] : text[i]);
    out[n] = '\0';
    *length = static_cast<std::int32_t>(n);
}

}  // namespace

CountPair count_pair(std::uint64_t value)
{
    // For example, 5,000,000,000 gives high 2 and low 1,000,000,000.
    std::uint64_t high = value / kPairUnit;
    // A value whose high part does not fit 32 bits is reported as the largest pair, 2,147,483,647
    // and 1,999,999,999, and does not wrap to a negative count.
    if (high > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return {std::numeric_limits<std::int32_t>::max(), static_cast<std::int32_t>(kPairUnit - 1)};
    return {static_cast<std::int32_t>(high), static_cast<std::int32_t>(value % kPairUnit)};
}

std::int32_t archive_begin(ArchiveHandle** handle, std::int32_t openMode, const char* name, std::int32_t show)
{
    if (handle == nullptr)
        return zc::kBadHandle;
    *handle = nullptr;
    // *handle is already null here, so on every failure the caller is left with a null handle; h
    // and the name free themselves.
    if (openMode != 0 && openMode != 1 && openMode != 2 && openMode != 9)
        return code(Msg::BadDirection);
    HeapObject<ArchiveHandle> h = heap_new<ArchiveHandle>();
    if (!h)
        return zc::kNoMemory;
    h->name.reset(heap_strdup(name != nullptr ? name : ""));
    if (!h->name)
        return zc::kNoMemory;
    h->self = h.get();
    h->callState = kBegin;
    h->nameLength = std::strlen(h->name.get());
    h->show = show;
    h->openMode = openMode;
    // Only mode 0 reads. The other modes give a valid handle, but archive_open_file and
    // archive_position refuse it because its direction is not 0.
    h->direction = openMode == 0 ? 0 : 1;
    load_translation(*h);
    *handle = h.release();
    return 0;
}

std::int32_t archive_set_threads(ArchiveHandle* h, std::int32_t threads)
{
    // Allowed before or after archive_open_file, but not once archive_open was called, since that
    // is where the threads count is used to start the parallel decoding. 0 asks for one thread per
    // core; 64 is the highest number accepted.
    if (!call_allowed(h, kBegin, kOpenFile) || threads < 0 || threads > kMaxDecodeThreads)
        return zc::kOutOfOrder;
    h->threads = threads;
    return 0;
}

std::int32_t archive_open_file(ArchiveHandle* h, ArchiveFileAttributes* attributes, char* nameOut,
                               std::int32_t* nameLength)
{
    if (!call_allowed(h, kBegin, kOpenFile) || h->file != nullptr || attributes == nullptr || nameOut == nullptr ||
        nameLength == nullptr || h->direction != 0)
        return zc::kOutOfOrder;
    // The bit is set before the attempt. When the open fails, h->file stays null, so this call may
    // be repeated while archive_open is still refused.
    h->callState |= kOpenFile;
    attributes->recFormat = recfmt::kArchiveDetect;
    // Values out of range are replaced by 0 and not refused, here and for the device.
    if (attributes->closeDisp < -3 || attributes->closeDisp > 3)
        attributes->closeDisp = 0;
    if (attributes->device < -4 || attributes->device > 7)
        attributes->device = 0;
    if (attributes->device == plain::kDeviceUserIo)
        return zc::kOutOfOrder;  // the plain-file layer has no user I/O: no call can open it
    std::int32_t rc = 0;
    PlainAttributes found{};
    h->file = archive::open_archive_file(h->name.get(), rc, found);
    // A null file must never come back as success, so a result of 0 is turned into the memory
    // code.
    if (h->file == nullptr)
        return rc != 0 ? rc : zc::kNoMemory;
    attributes->organization = found.organization;
    attributes->recFormat = found.recFormat;
    attributes->recSize = found.recSize;
    attributes->recDelim = found.delimiter;
    attributes->blockSize = found.blockSize;
    const char* fullName = h->file->name != nullptr ? h->file->name : h->name.get();
    copy_name(nameOut, nameLength, reinterpret_cast<const std::uint8_t*>(fullName), std::strlen(fullName), nullptr);
    return 0;
}

std::int32_t archive_open(ArchiveHandle* h, ArchiveOpenInfo* info)
{
    // Needs the file of archive_open_file and no control block yet. A failure further down closes
    // the file and leaves kOpen set, after which neither of the two open calls accepts the handle.
    if (!call_allowed(h, kOpenFile, kOpen) || h->control != nullptr || h->file == nullptr || info == nullptr)
        return zc::kOutOfOrder;
    h->callState |= kOpen;
    // The source lives in the handle because the control block goes on reading through it after
    // this call returns.
    h->source.emplace(h->file);
    std::int32_t rc = h->source->status();
    if (rc == 0)
        rc = archive::archive_control_open(h->control, *h->source, {.show = h->show});
    if (rc == 0)
        rc = read_detail::start_parallel(*h);
    if (rc == 0) {
        rc = archive::archive_read_element(h->control);
        // A password question does not fail the open, since archive_set_password needs an open
        // archive. The element stays pending, and next_block can ask again when it is taken up.
        if (rc == Flow::PasswordQuestion) {
            h->passwordNeeded = true;
            rc = 0;
        }
    }
    // An archive that ends before its first element opens successfully. It is described as a
    // segment with info 0, and no decoder is prepared because there is no block to choose a method
    // for.
    bool empty = rc == Flow::EndOfData;
    if (empty) {
        rc = 0;
        h->attrs = attributes_of(*h->control);
        h->attrs.info = 0;
        h->attrs.elementType = archive::kElementSegment;
    } else if (rc == 0) {
        h->attrs = attributes_of(*h->control);
        h->secure = h->control->secinf != archive::STAT_NONE;
    }
    if (rc == 0 && !empty)
        rc = prepare_decoder(*h, h->attrs);  // 22 for a method the read side does not decode
    if (rc != 0) {
        close_archive_parts(*h);
        return rc;
    }
    info->info = h->attrs.info;
    info->charset = h->attrs.charset;
    info->blockSize = static_cast<std::int32_t>(h->attrs.blockSize);
    info->method = h->attrs.method_word();
    info->elementType = h->attrs.elementType;
    // This sets what the first archive_get_record does. After a header it reads the next element
    // and compares it with the header; with a segment it decodes the block of the element already
    // read; for an empty archive it simply reads on.
    if (empty) {
        h->pending = kPendingNone;
    } else if (h->attrs.elementType == archive::kElementHeader) {
        h->pending = kPendingHeader;
    } else {
        h->saved = h->attrs;
        h->pending = kPendingElement + archive::kElementSegment;
    }
    return 0;
}

std::int32_t archive_get_user_data(ArchiveHandle* h, std::int32_t* length, unsigned char* buffer)
{
    if (!call_allowed(h, kOpen, kUserData) || length == nullptr || (buffer == nullptr && *length > 0))
        return zc::kOutOfOrder;
    h->callState |= kUserData;
    std::int32_t room = *length;
    *length = 0;
    const archive::ArchiveControl* c = h->control;
    // The control block is tested first because the kOpen bit also survives a failed archive_open.
    // Without a header as the current element there is no user data to give.
    if (!archive::archive_control_valid(c) || c->elementType != archive::kElementHeader || !c->hdr.hasUserData)
        return code(Flow::PassedOver);
    // The data is cut to the caller's room and *length returns what was copied. With a room of
    // zero or less nothing is copied, which is why a null buffer is accepted then.
    std::size_t n = std::min(c->hdr.userData.size(), room > 0 ? static_cast<std::size_t>(room) : 0);
    if (n > 0)
        std::memcpy(buffer, c->hdr.userData.data(), n);
    *length = static_cast<std::int32_t>(n);
    return 0;
}

std::int32_t archive_set_password(ArchiveHandle* h, std::int32_t length, const unsigned char* password)
{
    if (!archive_open_now(h))
        return zc::kOutOfOrder;
    // Only the ADC and NDC methods take a password; with another method in use the call is
    // answered like a wrong password.
    int method = h->attrs.method & 0x0F;
    if (method != archive::kMethodADC && method != archive::kMethodNDC)
        return code(Msg::WrongPassword);
    if (password == nullptr || length <= 0)
        return code(Msg::WrongPassword);
    // Taken before the keys are derived and kept even when the installation fails; archive_close
    // releases it after the keys are wiped.
    secret_hold(h->secretHeld);
    std::int32_t rc =
        archive::archive_install_password(h->control, {password, static_cast<std::size_t>(length)});
    // A failed attempt also clears the mark of an earlier successful one, so next_block may ask
    // for the password again.
    h->passwordSet = rc == 0;
    h->passwordLength = rc == 0 ? length : 0;
    return rc;
}

std::int32_t archive_get_header(ArchiveHandle* h, std::int32_t* nameLength, char* name, MemberHeaderInfo* header)
{
    if (!archive_open_now(h) || nameLength == nullptr || name == nullptr || header == nullptr)
        return zc::kOutOfOrder;
    // Drops the bits of the previous member's calls so that the sequence can start anew: 0x8055
    // becomes 0x0015, and with kHeader 0x0055. Without this, the record bit would bar
    // archive_get_attributes for every later member.
    h->callState = static_cast<std::uint16_t>((h->callState & kMemberBits) | kHeader);
    const archive::ArchiveControl& c = *h->control;
    const archive::MemberHeaderView& v = c.hdr;
    // With no usable header the name is empty and *header is left untouched.
    if (c.mem_cnt == 0 || !v.usable || c.headerLength < kHeaderNameMin) {
        *nameLength = 0;
        name[0] = '\0';
        return code(Flow::PassedOver);
    }
    // Only names in EBCDIC are translated; others are copied byte for byte.
    const std::uint8_t* table = v.charset == archive::kCharsetEbcdic ? h->ebcdicToAscii : nullptr;
    copy_name(name, nameLength, v.name.data(), v.name.size(), table);
    h->memberChecks = v.secure ? member_check::kTrailer : 0;
    // The starting point for the kMemberChecks request. It uses the counts the caller sees,
    // because the control block may already be ahead by the blocks read in advance.
    h->checkedRecordsAtHeader = read_detail::counts_seen(*h).checkedRecords;
    header->organization = v.organisation;
    // The caller's recFormat goes into the conversion along with the header's byte, so it must be
    // set before the call.
    header->recFormat = archive::record_format_code(v.recordFormatByte, header->recFormat);
    header->recSize = static_cast<std::int32_t>(v.recordSize);
    header->blockSize = static_cast<std::int32_t>(v.blockSize);
    header->origin[0] = v.originHardware;
    header->origin[1] = v.originSystem;
    return 0;
}

std::int32_t archive_get_attributes(ArchiveHandle* h, std::int32_t* length, unsigned char* buffer,
                                    std::int32_t room)
{
    // Needs archive_get_header first, and is refused once user data or a record was asked for, as
    // both set higher bits. The order for a member is therefore header, attributes, user data,
    // records.
    if (!call_allowed(h, kHeader, kAttributes) || !archive::archive_control_valid(h->control) || length == nullptr ||
        (buffer == nullptr && room > 0))
        return zc::kOutOfOrder;
    h->callState |= kAttributes;
    *length = 0;
    const archive::ArchiveControl& c = *h->control;
    if (c.elementType != archive::kElementHeader || !c.hdr.usable || c.headerLength < kHeaderAttributesMin)
        return code(Flow::PassedOver);
    // Attributes longer than the room are cut to it.
    std::size_t n = std::min(c.hdr.attributes.size(), room > 0 ? static_cast<std::size_t>(room) : 0);
    if (n > 0)
        std::memcpy(buffer, c.hdr.attributes.data(), n);
    *length = static_cast<std::int32_t>(n);
    return 0;
}

std::int32_t archive_get_record(ArchiveHandle* h, std::int32_t* length, unsigned char** record)
{
    if (!archive_open_now(h) || length == nullptr || record == nullptr)
        return zc::kOutOfOrder;
    h->callState |= kRecord;
    *length = 0;
    *record = nullptr;
    // A block may hold no records, so this loops until one has a record to give or a code ends the
    // search. Blocks read ahead come first, because they precede in the archive whatever
    // next_block would read.
    while (read_detail::block_exhausted(*h)) {
        std::int32_t rc = read_detail::blocks_ahead(*h) ? read_detail::next_block_read_ahead(*h) : next_block(*h);
        if (rc != 0)
            return rc;
    }
    return read_detail::deliver_record(*h, *length, *record);
}

std::int32_t archive_end_member(ArchiveHandle* h, ArchiveTotals* totals)
{
    if (!valid(h) || totals == nullptr)
        return zc::kBadHandle;
    // Also clears kHeader, so archive_get_attributes is refused until the next archive_get_header.
    // The delivered counts are reported but not reset here.
    h->callState &= kMemberBits;
    totals->records = static_cast<std::int32_t>(h->recordsDelivered);
    totals->bytes = count_pair(h->bytesDelivered);
    return 0;
}

void archive_query_method(ArchiveHandle* h, std::int32_t* method)
{
    if (!archive_open_now(h) || method == nullptr)
        return;
    // The caller's value is replaced only when it is 0 and a member header has been seen;
    // otherwise it stays as it was.
    if (*method == 0 && h->control->mem_cnt > 0)
        *method = h->attrs.method & 0x0F;
}

std::int32_t archive_next_element(ArchiveHandle* h, std::int32_t* elementType, std::int32_t* method)
{
    if (!archive_open_now(h) || elementType == nullptr || method == nullptr)
        return zc::kOutOfOrder;
    hand_counts_to_trailers(*h);
    // When blocks were read ahead, the archive is already past the element this call should
    // report, so the first waiting block stands in for it and nothing is read.
    if (read_detail::next_element_read_ahead(*h, *elementType, *method))
        return 0;
    std::int32_t rc = read_element(*h);
    // With a password question the element has been read too, so its type and method are filled in
    // although the code is passed on.
    if (rc == 0 || rc == Flow::PasswordQuestion) {
        *elementType = h->control->elementType;
        *method = h->control->method | h->control->encryption;
    }
    return rc;
}

std::int32_t archive_position(ArchiveHandle* h, std::int32_t position)
{
    if (!valid(h) || h->direction != 0)
        return zc::kBadHandle;
    if (position < 0 || position == kPositionEnd || position == kPositionNext)
        return code(Msg::BadPosition);
    // After the position values that are wrong in themselves, anything but skipping to the next
    // member counts as a call out of order.
    if (position != kSkipMember || !archive_open_now(h))
        return zc::kOutOfOrder;
    archive::ArchiveControl& c = *h->control;
    if (!c.characterForm)
        c.relaxed = 1;
    h->blocksInMember = 0;
    // The blocks read ahead belong to the member being skipped and have to go before the loop
    // reads on. A code met in passing over them ends the call.
    if (std::int32_t rc = read_detail::forget_blocks(*h); rc != 0)
        return rc;
    // Passes over segments until the next header. At the end of the data, pending is reset so that
    // a later read does not take up a segment of the skipped member.
    for (;;) {
        hand_counts_to_trailers(*h);
        std::int32_t rc = read_element(*h);
        if (rc == Flow::PasswordQuestion)
            continue;  // the segment's block is passed over with the next element
        if (rc == Flow::EndOfData)
            h->pending = kPendingNone;
        if (rc != 0)
            return rc;
        if (c.elementType == archive::kElementHeader) {
            // Leaves the same state as next_block does at a header, so the member's first block is
            // compared with this header.
            h->attrs = attributes_of(c);
            h->pending = kPendingHeader;
            c.skipped = {};  // unknown elements of the member passed over are not the next one's
            return 0;
        }
    }
}

std::int32_t archive_get_value(ArchiveHandle* h, std::int32_t request, std::int32_t* value)
{
    if (!archive_open_now(h) || value == nullptr)
        return zc::kOutOfOrder;
    const archive::ArchiveControl& c = *h->control;
    using namespace value_request;
    switch (request) {
    case code(Msg::MemberNumber):   // after these two codes the run reports
    case code(Msg::TrailerCounts):  // the member headers seen
        *value = static_cast<std::int32_t>(c.mem_cnt);
        return 0;
    case kMemberChecks:
        *value = h->memberChecks;
        // More checked records than at the header means that records of this member carried check
        // words. The count is the one seen by the caller, so blocks only read ahead do not set the
        // bit early.
        if (read_detail::counts_seen(*h).checkedRecords > h->checkedRecordsAtHeader)
            *value |= member_check::kRecordWords;
        return 0;
    case kTrailerMember:
        *value = static_cast<std::int32_t>(archive::be32(c.memberTrailer + archive::kTrailerMemberNumber));
        return 0;
    case kTrailerRecordsLow:
    case kTrailerRecordsLow + 1:
        *value = trailer_count_part(c, archive::kTrailerOrigRecords, request != kTrailerRecordsLow);
        return 0;
    // The first request of a pair returns the low part and the one after it the high part:
    // 4,500,000,000 bytes give 500,000,000 and 2.
    case kTrailerBytesLow:
    case kTrailerBytesLow + 1:
        *value = trailer_count_part(c, archive::kTrailerOrigBytes, request != kTrailerBytesLow);
        return 0;
    case kTrailerArchiveBytesLow:
    case kTrailerArchiveBytesLow + 1:
        *value = trailer_count_part(c, archive::kTrailerArchiveBytes, request != kTrailerArchiveBytesLow);
        return 0;
    default: return zc::kOutOfOrder;  // no such request
    }
}

std::int32_t archive_take_skipped(ArchiveHandle* h, SkippedElementNotice* notice)
{
    if (!archive_open_now(h) || notice == nullptr)
        return zc::kOutOfOrder;
    // A reference, so that the reset below clears the control block's own record: what was skipped
    // is reported once, and collecting starts afresh.
    archive::SkippedElements& s = h->control->skipped;
    *notice = {s.count, s.type, s.record, s.offset};
    s = {};
    return 0;
}

std::int32_t archive_close(ArchiveHandle** handle, ArchiveCloseCounts* counts)
{
    if (handle == nullptr || !valid(*handle))
        return zc::kBadHandle;
    ArchiveHandle* h = *handle;
    // Taken before the parts are closed, because the counts come from the control block and the
    // read-ahead state that closing takes down.
    const ControlCounts seen = read_detail::counts_seen(*h);
    const std::uint64_t zks = seen.zks, zkb = seen.zkb;
    std::int32_t rc = close_archive_parts(*h);  // wipes the keys
    secret_release(h->secretHeld);
    if (counts != nullptr) {
        counts->records = static_cast<std::int32_t>(h->recordsDelivered);
        counts->bytes = count_pair(h->bytesDelivered);
        counts->archiveRecords = static_cast<std::int32_t>(zks);
        counts->archiveBytes = count_pair(zkb);
    }
    // The handle is freed even when closing the file returned an error, so the caller cannot
    // repeat the close; *handle is set to null for that reason.
    HeapObject<ArchiveHandle> owned(h);
    owned->self = nullptr;
    *handle = nullptr;
    return rc;
}

std::int32_t archive_get_record_copy(ArchiveHandle* h, std::int32_t* length, unsigned char* buffer,
                                     std::int32_t room)
{
    if (length == nullptr || buffer == nullptr || room < 0)
        return zc::kBadHandle;
    unsigned char* record = nullptr;
    // A nonzero code, the placeholder's 3 included, returns before anything is written to buffer.
    std::int32_t rc = archive_get_record(h, length, &record);
    if (rc != 0)
        return rc;
    // A record of 100 bytes with a room of 80 copies 80, sets *length to 80 and returns
    // Msg::RecordCutToSize. The record counts as delivered, so the next call gives the following
    // one and not the remaining 20 bytes.
    std::int32_t n = std::min(*length, room);
    if (n > 0)
        std::memcpy(buffer, record, static_cast<std::size_t>(n));
    bool cut = *length > room;
    *length = n;
    return cut ? code(Msg::RecordCutToSize) : 0;
}
