#include "compress/compress_run.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "archive/write/archive_packer.h"
#include "compress/archive_target.h"
#include "compress/compress.h"
#include "compress/compress_inputs.h"
#include "compress/compress_report.h"
#include "compress/existing_archive.h"
#include "compress/member_form.h"
#include "driver/compress_hook.h"
#include "driver/key_exit.h"
#include "driver/run_context.h"
#include "files/code_tables.h"
#include "files/plain_file.h"
#include "files/record_formats.h"
#include "messages/log.h"
#include "params/names.h"
#include "support/codes.h"
#include "support/platform.h"
#include "support/progress.h"
#include "support/secrets.h"

namespace {

constexpr std::size_t kDefaultRecordLength = 2048;
constexpr std::size_t kCharRecordFrame = 4;   // a character-form record: three length digits and a check character
constexpr std::size_t kMinFixedRecord = 64;   // the writer's range of fixed record lengths
constexpr std::size_t kMaxFixedRecord = 32760;
constexpr std::size_t kMaxMemberName = 255;   // a member header gives the name's length in one byte
constexpr std::uint64_t kProgressStep = 1 << 20;

std::int32_t flagged(std::int32_t c, std::uint32_t flag)
{
    if (c == 0 || c == zc::kNoMemory)
        return c;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(c) | flag);
}
std::int32_t input_fault(std::int32_t c) { return flagged(c, zc::kFlagInput); }
std::int32_t output_fault(std::int32_t c) { return flagged(c, zc::kFlagOutput); }

// A field the parser leaves unset, or stores negated as a default.
std::int32_t given_value(std::int32_t v, std::int32_t unset)
{
    if (v == zc::kUnset)
        return unset;
    return v < 0 ? -v : v;
}

std::int32_t refuse(Msg m)
{
    msg_report_bare(kMsgError, code(m));
    return code(m);
}

std::array<std::uint8_t, 7> creation_time()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return archive::pack_timestamp(local.tm_year + 1900, local.tm_yday + 1, local.tm_hour, local.tm_min, local.tm_sec);
}

// The archive a run writes, and how.
struct Plan {
    archive::PackOptions pack;
    std::string archiveName;
    bool adding = false;      // add members behind those of an existing archive
    ArchiveShape existing;
    std::vector<std::uint8_t> userData;  // of every member header: the exit's data or the comment
};

std::int32_t plan_method(const RunSettings& s, Plan& plan)
{
    switch (s.compMethod) {
    case archive::kMethodCX8: case archive::kMethodCX7: case archive::kMethodVR8:
    case archive::kMethodADC: case archive::kMethodNDC: case archive::kMethodDC8:
        plan.pack.method = s.compMethod;
        break;
    default:
        return refuse(Msg::UnknownMethod);
    }
    if (s.zoltCode != archive::kCharsetAscii && s.zoltCode != archive::kCharsetEbcdic)
        return refuse(Msg::BadCharset);
    plan.pack.charset = s.zoltCode;
    plan.pack.threads = s.threads;  // 0: one per core
    switch (s.cryptMode) {
    case 0: plan.pack.encryption = archive::kEncryptNone; break;
    case 16: plan.pack.encryption = archive::kEncryptOwn; break;
    case 32: plan.pack.encryption = archive::kEncryptAes; break;
    default: return refuse(Msg::UnknownMethod);
    }
    return 0;
}

// Trailers with the original counts wherever the format has them: AES
// always, and ADC and NDC members unless the request says secureinfo=no.
// Added members cannot have them: the archive's file trailer would no
// longer stand last.
std::int32_t plan_trailers(const RunSettings& s, Plan& plan)
{
    const bool adc = plan.pack.method == archive::kMethodADC || plan.pack.method == archive::kMethodNDC;
    const bool byDefault = s.secureInfo == zc::kUnset && adc && !plan.adding;
    plan.pack.security = plan.pack.encryption == archive::kEncryptAes || s.secureInfo == 1 || byDefault;
    if (plan.pack.security && plan.adding)
        return refuse(Msg::SecureWithAdd);
    return 0;
}

// Storage form and record length of the archive file; blocks of the method.
std::int32_t plan_storage(const RunSettings& s, Plan& plan)
{
    if (given_value(s.organization, 0) != 0)
        return refuse(Msg::BadOrganization);
    const std::int32_t size = given_value(s.recSize, 0);
    if (plan.pack.method == archive::kMethodCX7) {
        plan.pack.storage = archive::StorageForm::CharacterLines;
        plan.pack.recordLength = size > static_cast<std::int32_t>(kCharRecordFrame)
                                     ? static_cast<std::size_t>(size) - kCharRecordFrame
                                     : kDefaultRecordLength;
    } else {
        switch (given_value(s.recFormat, recfmt::kVariable)) {
        case recfmt::kVariable: case recfmt::kVariableAlt: case recfmt::kVfc:
            plan.pack.storage = archive::StorageForm::LengthPrefixed;
            break;
        case recfmt::kFix: case recfmt::kFixAlt: case recfmt::kFixAlt2: case recfmt::kFixAlt3:
            if (size == 0)
                return refuse(Msg::NoRecordSize);
            plan.pack.storage = archive::StorageForm::FixedRecords;
            break;
        default:  // the character form holds CX7 blocks only
            return refuse(Msg::BadRecordFormat);
        }
        plan.pack.recordLength = size > 0 ? static_cast<std::size_t>(size) : kDefaultRecordLength;
    }
    plan.pack.checkWords = true;
    plan.pack.blockBytes = static_cast<std::size_t>(given_value(s.blockSize, 0));
    plan.pack.blockRecords = static_cast<std::size_t>(given_value(s.maxRecords, 0));
    plan.pack.timestamp = creation_time();
    return 0;
}

bool file_exists_with_data(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && st.st_size > 0;
}

void report_archive(const Plan& plan, std::int32_t rc)
{
    msg_info(Echo::ZoltFile, plan.archiveName.c_str());
    msg_error_code(static_cast<std::uint32_t>(rc));
}

// With add: the existing archive's form, which the new members take.
std::int32_t plan_adding(Plan& plan)
{
    if (!plan.adding)
        return 0;
    if (plan.archiveName.empty())
        return refuse(Msg::BadDirection);  // the standard output cannot be added to
    if (!file_exists_with_data(plan.archiveName)) {
        plan.adding = false;  // a new archive
        return 0;
    }
    if (std::int32_t rc = examine_archive(plan.archiveName, plan.existing); rc != 0) {
        if (rc == Msg::SecureWithAdd)
            return refuse(Msg::SecureWithAdd);
        report_archive(plan, rc);
        return rc;
    }
    // A reader takes one password for the whole archive, installed when it
    // opens an archive that starts with ADC: the members added must be
    // encrypted as those before them.
    const ArchiveShape& e = plan.existing;
    const bool charForm = e.storage == archive::StorageForm::CharacterLines;
    const bool encrypting = plan.pack.encryption != archive::kEncryptNone;
    const bool fits = charForm == (plan.pack.method == archive::kMethodCX7) &&
                      (!charForm || e.charset == plan.pack.charset) &&
                      (e.storage != archive::StorageForm::FixedRecords ||
                       (e.recordLength >= kMinFixedRecord && e.recordLength <= kMaxFixedRecord)) &&
                      (e.members == 0 || (e.encryption == plan.pack.encryption && (!encrypting || e.firstAdc)));
    if (!fits) {
        msg_report(kMsgError, Msg::AddFormMismatch, plan.archiveName.c_str());
        return code(Msg::AddFormMismatch);
    }
    plan.pack.storage = e.storage;
    if (e.storage == archive::StorageForm::FixedRecords)
        plan.pack.recordLength = e.recordLength;
    return 0;
}

std::int32_t plan_archive(const RunSettings& s, Plan& plan)
{
    if (s.header == 0) {  // every member is written with its header
        msg_report(kMsgError, Msg::ValueTooLong, "noheader");
        return code(Msg::ValueTooLong);
    }
    if (s.inNameCount >= 2 || has_wildcard(s.archiveName.view())) {
        msg_report(kMsgError, Msg::BadValue, s.archiveName.c_str());  // one archive is written
        return code(Msg::BadValue);
    }
    plan.archiveName = std::string(s.archiveName.view());
    plan.adding = s.optAdd == 1 || s.optAppend == 1;
    std::int32_t rc = plan_method(s, plan);
    if (rc == 0)
        rc = plan_trailers(s, plan);
    if (rc == 0)
        rc = plan_storage(s, plan);
    if (rc == 0)
        rc = plan_adding(plan);
    return rc;
}

// The key of an encrypted archive: the request's password, else the
// key-management exit's key for writing, with the user data it gives.
std::int32_t take_key(RunContext* ctx, Plan& plan)
{
    const RunSettings& s = ctx->settings;
    if (s.commentLen > 0)
        plan.userData.assign(s.commentText, s.commentText + s.commentLen);
    if (plan.pack.encryption == archive::kEncryptNone)
        return 0;
    if (s.passwordLen > 0) {
        plan.pack.password.assign(reinterpret_cast<const char*>(s.password), static_cast<std::size_t>(s.passwordLen));
        return 0;
    }
    KeyExitState& exit = ctx->keyExit;
    if (exit.kmProc == nullptr)
        return refuse(Msg::WrongPassword);
    if (std::int32_t rc = km_call(exit, kKmWrite, nullptr, 0); rc != 0)
        return rc;
    if (exit.keyLen <= 0)
        return refuse(Msg::WrongPassword);
    plan.pack.password.assign(reinterpret_cast<const char*>(exit.key), static_cast<std::size_t>(exit.keyLen));
    if (exit.kmKeyLen > 0 && exit.kmKeyLen <= exit.kmKeyCap)
        plan.userData.assign(exit.kmKeyBuf, exit.kmKeyBuf + exit.kmKeyLen);
    return 0;
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

const char* shown_input(const InputFile& in) { return in.path.empty() ? "STDIN$" : in.path.c_str(); }

// The packing of the run: the archive target, the packer, the counts.
struct Packing {
    RunContext* ctx;
    Plan& plan;
    ArchiveTarget target;
    archive::ArchivePacker packer;
    std::int32_t members = 0;

    Packing(RunContext* c, Plan& p) : ctx(c), plan(p), packer(p.pack, &target) {}

    // A packer call's code: a failed write of the archive is the output's.
    std::int32_t packed(std::int32_t rc)
    {
        if (rc != 0 && zc::is_system_error(static_cast<std::uint32_t>(rc)))
            return output_fault(rc);
        return rc;
    }

    // Asked before the run stops on a fault of an input: a block handed to
    // the encoders before it that failed (or whose writing did) is the
    // run's fault, as it would have been with one thread.
    std::int32_t earlier_fault() { return packed(packer.settle()); }
};

std::int32_t open_input(Packing& p, const InputFile& in, PlainAttributes& attrs, PlainFile*& file)
{
    const RunSettings& s = p.ctx->settings;
    attrs = {s.inOrganization, s.inRecFormat, s.inRecSize, s.inRecDelim, s.inBlockSize};
    const std::int32_t device = s.cmpUserIo == 1 ? plain::kDeviceUserIo : given_value(s.inDevice, 0);
    std::int32_t rc = 0;
    file = open_plain_file(nullptr, rc, plain::kModeRead, s.padChar, s.padCharGiven == 1 ? 1 : 0, "=ZOLTIN",
                           in.path.c_str(), attrs, device, 0, {});
    if (file != nullptr)
        return 0;
    if (std::int32_t earlier = p.earlier_fault(); earlier != 0)
        return earlier;
    msg_info(Echo::ZoltIn, shown_input(in));
    msg_error_code(static_cast<std::uint32_t>(rc != 0 ? rc : zc::kNoMemory));
    return input_fault(rc != 0 ? rc : zc::kNoMemory);
}

// Reads the input's records into the member.
std::int32_t copy_records(Packing& p, const InputFile& in, PlainFile* file, bool translate, std::uint64_t& records,
                          std::uint64_t& bytes)
{
    const RunSettings& s = p.ctx->settings;
    std::vector<std::uint8_t> buffer(archive::kMaxPackedRecord + 1);
    const std::span<std::uint8_t> room(buffer.data(), archive::kMaxPackedRecord);
    std::uint64_t shownAt = 0;
    for (;;) {
        std::int32_t length = 0;
        std::int32_t r = read_record(file, length, room);
        if (r == Flow::EndOfData)
            return 0;
        if (r != 0)
            if (std::int32_t rc = p.earlier_fault(); rc != 0)
                return rc;
        // A record cut to the room is longer than any member record can
        // be; one cut shorter ends before its own length (the file ends).
        const bool full = static_cast<std::size_t>(length) == room.size();
        if (r == Msg::LineTooLong || (r == Msg::RecordCutToSize && full)) {
            msg_report(kMsgError, Msg::InputRecordTooLong, shown_input(in), static_cast<unsigned long long>(records + 1),
                       static_cast<int>(archive::kMaxPackedRecord));
            return input_fault(code(Msg::InputRecordTooLong));
        }
        if (r == Msg::RecordCutToSize) {
            msg_report(kMsgError, Msg::InputRecordBroken, shown_input(in), static_cast<unsigned long long>(records + 1));
            return input_fault(code(Msg::InputRecordBroken));
        }
        if (r != 0) {  // the transfer readers have named record and field
            msg_info(Echo::ZoltIn, shown_input(in));
            if (r != Msg::TransferLayout)
                msg_error_code(static_cast<std::uint32_t>(r));
            return input_fault(r);
        }
        std::span<std::uint8_t> record = room.first(static_cast<std::size_t>(length));
        if (translate)
            translate_record(record, s.codeTable);
        if (std::int32_t rc = p.packed(p.packer.add_record(record)); rc != 0)
            return rc;
        records += 1;
        bytes += record.size();
        if (bytes - shownAt >= kProgressStep) {
            shownAt = bytes;
            progress_bytes(bytes);
        }
    }
}

// One input as one member.
std::int32_t pack_input(Packing& p, const InputFile& in)
{
    const RunSettings& s = p.ctx->settings;
    const bool archiveItself = same_file(in.path, p.plan.archiveName);
    if (archiveItself || in.memberName.size() > kMaxMemberName)
        if (std::int32_t rc = p.earlier_fault(); rc != 0)
            return rc;
    if (archiveItself) {
        msg_report(kMsgError, Msg::InputIsArchive, in.path.c_str());
        return input_fault(code(Msg::InputIsArchive));
    }
    if (in.memberName.size() > kMaxMemberName) {
        msg_report(kMsgError, Msg::ValueTooLong, in.memberName.c_str());
        return input_fault(code(Msg::ValueTooLong));
    }
    PlainAttributes attrs{};
    PlainFile* file = nullptr;
    if (std::int32_t rc = open_input(p, in, attrs, file); rc != 0)
        return rc;
    const std::int32_t delivered = plain_record_form(file);
    const MemberForm form = member_form(delivered, attrs, s.padCharGiven == 1 ? s.padChar : 0x00);
    archive::PackMemberInfo info;
    info.name = in.memberName;
    info.recordFormat = form.recordFormat;
    info.recordSize = form.recordSize;
    info.blockSize = form.blockSize;
    if (s.fileInfo != 0)  // without it a member is described by its header alone
        info.attributes = form.attributes;
    info.userData = p.plan.userData;
    const platform::Origin origin = platform::local_origin();
    info.originHardware = origin.hardware;
    info.originSystem = origin.system;

    p.members += 1;
    show_input(s, p.members, in.memberName, in.path, delivered, attrs);
    const long long size = in.path.empty() ? -1 : platform::file_size(in.path.c_str());
    progress_archive_start(in.path.c_str(), size > 0 ? static_cast<std::uint64_t>(size) : 0);
    progress_member(in.memberName.c_str());
    // The DTAUS forms convert with their own tables; packed numbers must
    // reach the archive untranslated.
    const bool translate = s.translate != 0 && s.codeTable != nullptr && !recfmt::is_dtaus(delivered);
    std::uint64_t records = 0, bytes = 0;
    std::int32_t rc = p.packed(p.packer.begin_member(info));
    if (rc == 0)
        rc = copy_records(p, in, file, translate, records, bytes);
    std::int32_t closed = close_plain_file(file);
    if (rc == 0 && closed != 0)
        rc = p.earlier_fault();
    if (rc == 0 && closed != 0)
        rc = input_fault(closed);
    if (rc == 0)
        rc = p.packed(p.packer.end_member());
    progress_archive_end(bytes, rc == 0);
    if (rc == 0)
        show_input_statistics(s, records, bytes);
    return rc;
}

// Deletes the packed inputs (indelete), once the archive is in place. A
// file named twice is deleted once.
std::int32_t delete_inputs(const std::vector<InputFile>& inputs)
{
    std::int32_t rc = 0;
    std::set<std::string> deleted;
    for (const InputFile& in : inputs) {
        if (in.path.empty() || deleted.contains(in.path))
            continue;
        if (::unlink(in.path.c_str()) == 0) {
            deleted.insert(in.path);
            continue;
        }
        const int err = errno;
        msg_info(Echo::ZoltIn, in.path.c_str());
        msg_system(err);
        rc = input_fault(code(Msg::DeleteFailed));
    }
    return rc;
}

std::int32_t open_archive(Packing& p)
{
    const RunSettings& s = p.ctx->settings;
    std::int32_t rc = p.target.open(p.plan.archiveName, s.noReplace == 1);
    if (rc == zc::system_error(EEXIST) && s.noReplace == 1) {
        msg_report(kMsgError, Msg::OutputExists, p.plan.archiveName.c_str());
        return output_fault(code(Msg::OutputExists));
    }
    if (rc != 0) {
        report_archive(p.plan, rc);
        return output_fault(rc);
    }
    if (p.plan.adding)
        if (rc = copy_archive_records(p.plan.archiveName, p.plan.existing, p.target); rc != 0) {
            report_archive(p.plan, rc);
            return rc;
        }
    return p.packed(p.packer.start());
}

// Packs every input; the archive takes its name only when all are in.
std::int32_t pack_all(Packing& p, const std::vector<InputFile>& inputs)
{
    std::int32_t rc = open_archive(p);
    for (std::size_t i = 0; rc == 0 && i < inputs.size(); ++i)
        rc = pack_input(p, inputs[i]);
    if (rc == 0)
        rc = p.packed(p.packer.finish());
    if (rc != 0) {
        const bool direct = p.target.direct();
        p.target.abandon();
        if (!direct && !p.plan.archiveName.empty())
            file_exists_with_data(p.plan.archiveName)
                ? msg_report(kMsgWarn, Msg::OutputDropped, p.plan.archiveName.c_str())
                : msg_report(kMsgWarn, Msg::OutputNotWritten, p.plan.archiveName.c_str());
        return rc;
    }
    if (std::int32_t closed = p.target.commit(); closed != 0) {
        report_archive(p.plan, closed);
        return output_fault(closed);
    }
    return 0;
}

}  // namespace

std::int32_t compress_run(RunContext* ctx)
{
    const RunSettings& s = ctx->settings;
    ctx->archive.archiveName = s.archiveName;
    Plan plan;
    std::int32_t rc = plan_archive(s, plan);
    if (rc == 0)
        rc = take_key(ctx, plan);
    std::vector<InputFile> inputs;
    if (rc == 0)
        rc = list_inputs(s, inputs);
    if (rc == 0) {
        CompressSummary summary{plan.archiveName.c_str(), plan.pack.method, plan.pack.charset, s.cryptMode,
                                plan.pack.security, plan.adding};
        show_compress_parameters(s, summary);
        Packing packing(ctx, plan);
        rc = pack_all(packing, inputs);
        if (rc == 0)
            show_archive_written(s, plan.archiveName.c_str(), packing.packer.archive_records(),
                                 packing.packer.archive_bytes(), packing.packer.bytes_packed());
    }
    secure_wipe(plan.pack.password.data(), plan.pack.password.size());
    if (rc == 0 && s.cmpInDelete == 1)
        rc = delete_inputs(inputs);
    return rc;
}

void engine_enable_compress() { install_compress_runner(&compress_run); }
