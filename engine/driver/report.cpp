// The run report and the defaults listing.
#include "driver/report.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "archive/read/read_interface.h"
#include "driver/run_context.h"
#include "messages/log.h"
#include "params/definitions_record.h"
#include "params/secret_mask.h"
#include "support/codes.h"
#include "support/platform.h"

#ifndef ZOLT_VERSION_TEXT
// Used only when the build defines no ZOLT_VERSION_TEXT of its own; program_version() and the
// version line of report_text(0) then show this placeholder.
#define ZOLT_VERSION_TEXT "?.?.?.?"
#endif

// The codes 0, 1 and 17 are not stored as such in the definitions record: show_defaults derives
// them from two of its fields.
const NameEntry kAttributeNames[] = {{0, "none"}, {1, "common"}, {17, "all"}, {-1, nullptr}};
// Code 0 has a name here, but the member and output blocks print a close disposition only when it
// is above 0, so "rewind" appears only in the defaults listing.
const NameEntry kCloseNames[] = {{0, "rewind"}, {1, "unload"}, {2, "norewind"}, {-1, nullptr}};
const NameEntry kCharacterSetNames[] = {{0, "ebcdic"}, {1, "ascii"}, {-1, nullptr}};
// The codes are values of the high four bits left in place (0x10 = 16, 0x20 = 32), so a caller
// masks the method word with 0xF0 and must not shift it.
const NameEntry kEncryptionNames[] = {{0, "none"}, {16, "zolt"}, {32, "aes"}, {-1, nullptr}};
const NameEntry kDeviceNames[] = {{0, "disk"}, {1, "tape"}, {2, "diskette"}, {3, "streamer"},
                                  {6, "$RECEIVE"}, {7, "userio"}, {-1, nullptr}};
const NameEntry kOrganizationNames[] = {{0, "sequential"}, {1, "indexed-sequential"}, {2, "relative"},
                                        {4, "unstructured"}, {12, "odd unstructured"}, {-1, nullptr}};
const NameEntry kDirectionNames[] = {{0, "decompress"}, {1, "compress"}, {-1, nullptr}};
// Codes 0 to 15 are the ones that can be reached from a member, because show_member keeps only the
// low four bits. Both 8 and 9 are shown as "DC8".
const NameEntry kMethodNames[] = {{0, "CX8"}, {1, "CX7"}, {2, "VR8"}, {3, "ADC"}, {8, "DC8"},
                                  {4, "NDC"}, {5, "AES"}, {9, "DC8"}, {-1, nullptr}};
const NameEntry kOptionNames[] = {{4, "add"}, {3, "append"}, {0, "cut"}, {2, "nopath"}, {1, "suppress"}, {-1, nullptr}};
const NameEntry kShowNames[] = {{0, "none"}, {1, "all"}, {2, "attributes"}, {3, "statistic"}, {4, "error"}, {-1, nullptr}};
const NameEntry kTranslateNames[] = {{0, "none"}, {1, "a/e"}, {2, "e/a"}, {3, "tab1"}, {4, "tab2"}, {-1, nullptr}};
const NameEntry kYesNoNames[] = {{0, "no"}, {1, "yes"}, {-1, nullptr}};
// The codes are not sorted, and 0 stands twice: a walk from the front that stops at the first
// match gives "variable", so the order of those two entries matters. Several codes share one name,
// such as 1 and 9 for "fix".
const NameEntry kRecordFormatNames[] = {
    {1, "fix"}, {9, "fix"}, {2, "undefined"}, {24, "vfc"}, {3, "text"}, {11, "text"}, {12, "dtext"},
    {0, "variable"}, {8, "variable"}, {16, "var2b_data"}, {0, "var_2b"}, {32, "var_4b"}, {40, "var_ascii"},
    {48, "var_ebcdic"}, {56, "var_intel"}, {64, "var_2b_in"}, {72, "var_4b_in"}, {96, "dtaus_d"},
    {104, "dtaus_d_ae"}, {112, "dtaus_d_ea0"}, {120, "dtaus_d_ea1"}, {128, "dtaus_dt"}, {88, "dtaus_dt_ae"},
    {136, "dtaus_dt_ea0"}, {144, "dtaus_dt_ea1"}, {152, "dtaus_t"}, {160, "dtaus_t_ae"}, {168, "dtaus_t_ea0"},
    {184, "dtaus_t_ea1"}, {192, "dtaus_td"}, {200, "dtaus_td_ae"}, {208, "asn1"}, {216, "asn1_blk"},
    {224, "asn1_stream"}, {80, "dtaus_td_ea0"}, {176, "dtaus_td_ea1"}, {18, "eaf"}, {-1, nullptr}};

namespace {

// Keys are the full 16-bit origin, system code in the high byte and hardware code in the low byte:
// 0x0601 is system 6 on hardware 1. origin_name tries this table first.
const NameEntry kSystemNames[] = {
    {0x0000, "unknown"}, {0x8000, "MS-DOS"}, {0xC000, "OS/2"}, {0xD000, "WINDOWS 3.x"},
    {0xE000, "WINDOWS 9x/NT/200x/XP"}, {0x0101, "IBM OS-MVS"}, {0x0201, "IBM VSE/ESA"}, {0x0301, "IBM VM"},
    {0x0401, "IBM DPPX/8100"}, {0x0501, "IBM DPPX/370"}, {0x0601, "IBM AIX"}, {0x0701, "IBM OS/400"},
    {0x0102, "UNISYS OS1100"}, {0x0103, "DEC VMS"}, {0x0203, "DEC ULTRIX"}, {0x0303, "DEC OSF/1"},
    {0x0403, "DEC UNIX"}, {0x0104, "SIEMENS BS2000"}, {0x0204, "SIEMENS SINIX"}, {0x0304, "SIEMENS SYSTEM V"},
    {0x0105, "NIXDORF 886X"}, {0x0205, "NIXDORF TARGON"}, {0x0106, "WANG XENIX"}, {0x0206, "WANG SYSTEM V"},
    {0x0306, "WANG OSF"}, {0x0406, "WANG UNIX"}, {0x0107, "PHILIPS XENIX"}, {0x0207, "PHILIPS SYSTEM V"},
    {0x0307, "PHILIPS OSF"}, {0x0407, "PHILIPS UNIX"}, {0x0108, "OLIVETTI XENIX"}, {0x0208, "OLIVETTI SYSTEM V"},
    {0x0308, "OLIVETTI OSF"}, {0x0408, "OLIVETTI UNIX"}, {0x0109, "TANDEM GUARDIAN"}, {0x0209, "TANDEM UNIX"},
    {0x010A, "PRIME XENIX"}, {0x020A, "PRIME SYSTEM V"}, {0x030A, "PRIME OSF"}, {0x040A, "PRIME UNIX"},
    {0x010B, "STRATUS VOS"}, {0x020B, "STRATUS FTX"}, {0x010C, "Hewlett Packard HP-UX"},
    {0x020C, "Hewlett Packard MPE"}, {0x010D, "BULL GCOS6"}, {0x020D, "BULL GCOS7"}, {0x030D, "BULL AIX"},
    {0x040D, "BULL B.O.S."}, {0x020E, "APPLE A-UX"}, {0x010F, "SUN OS"}, {0x020F, "SUN SOLARIS"},
    {0x0111, "INTEL 80286 XENIX"}, {0x0211, "INTEL 80286 SYSTEM V"}, {0x0311, "INTEL 80286 OSF"},
    {0x0411, "INTEL 80286 UNIX"}, {0x0112, "INTEL 80386 XENIX"}, {0x0212, "INTEL 80386 SYSTEM V"},
    {0x0312, "INTEL 80386 OSF"}, {0x0412, "INTEL 80386 UNIX"}, {0x0113, "INTEL 80486 XENIX"},
    {0x0213, "INTEL 80486 SYSTEM V"}, {0x0313, "INTEL 80486 OSF"}, {0x0413, "INTEL 80486 UNIX"},
    {0x0114, "INTEL Pentium XENIX"}, {0x0214, "INTEL Pentium SYSTEM V"}, {0x0314, "INTEL Pentium OSF"},
    {0x0414, "INTEL Pentium UNIX"}, {0x0115, "MOTOROLA 68000 XENIX"}, {0x0215, "MOTOROLA 68000 SYSTEM V"},
    {0x0315, "MOTOROLA 68000 OSF"}, {0x0415, "MOTOROLA 68000 UNIX"}, {0x0116, "MOTOROLA 88000 XENIX"},
    {0x0216, "MOTOROLA 88000 SYSTEM V"}, {0x0316, "MOTOROLA 88000 OSF"}, {0x0416, "MOTOROLA 88000 UNIX"},
    {0x0121, "ICL VME"}, {0x0221, "ICL UNIX (SPARC)"}, {0x1031, "SEQUENT DYNIX/ptx"}, {-1, nullptr}};

// Keys are the low byte of an origin alone. The table is reached only when the full code is not in
// kSystemNames, so it gives the maker when the system is not known.
const NameEntry kHardwareNames[] = {
    {0, "unknown"}, {1, "IBM"}, {2, "UNISYS"}, {3, "DEC"}, {4, "Siemens"}, {5, "NIXDORF"}, {6, "WANG"},
    {7, "PHILIPS"}, {8, "OLIVETTI"}, {9, "TANDEM"}, {10, "PRIME"}, {11, "STRATUS"}, {12, "Hewlett Packard"},
    {13, "BULL"}, {14, "Apple"}, {15, "SUN"}, {16, "10"}, {17, "INTEL 286"}, {18, "INTEL 386"},
    {19, "INTEL 486"}, {21, "INTEL Pentium"}, {22, "MOTOROLA 68000"}, {33, "ICL"}, {49, "SYQUENT"}, {-1, nullptr}};

// Finds a code without the catalogue's "***unknown***" fallback.
const char* find_name(const NameEntry* table, int code)
{
    // Either -1 or 0xFFFF ends the walk, and the end is tested before the code is compared. An
    // origin of 0xFFFF therefore never matches an entry and comes back as not found.
    for (const NameEntry* e = table; e->code != -1 && e->code != 0xFFFF; ++e)
        if (e->code == code) return e->name;
    // Null, rather than a fallback text, is what lets origin_name go on to its next table.
    return nullptr;
}

// The result points into `name` or is the fallback itself, so it holds only while the string lives
// unchanged. The fallback is a parameter because the output block passes "STDOUT$" here.
const char* name_or_stdin(const LName& name, const char* fallback) { return name.empty() ? fallback : name.c_str(); }

// Copies text, cut to room - 1 characters.
void copy_text(char* out, std::size_t room, const char* text)
{
    std::size_t n = std::strlen(text);
    // The size is unsigned, so room must be at least 1. With room 160, a text of 200 characters is
    // cut to 159 and the terminator takes the last place.
    if (n > room - 1) n = room - 1;
    std::memcpy(out, text, n);
    out[n] = 0;
}

// The compiler fills in both macros when it translates this source file, so the stamp changes only
// when this file is compiled again, not when other parts of the program are.
const char* build_stamp() { return __DATE__ " " __TIME__; }

// The running program's file name without its directory.
const char* program_file_name()
{
    // An empty first character means "not worked out yet"; later calls return the stored name
    // without asking the platform again.
    static char name[256];
    if (name[0] == 0) {
        const std::string path = platform::running_program_file();
        const std::size_t slash = path.rfind('/');
        // Without a slash the whole path is the name, and an empty path gives "zolt". For example
        // "/opt/bin/zolt" has its last slash at 8, so copying starts at 9.
        copy_text(name, sizeof name, path.empty() ? "zolt" : path.c_str() + (slash == std::string::npos ? 0 : slash + 1));
    }
    return name;
}

// A plain log line (with the line prefix) and a line without prefix.
void plain_line(const char* text) { log_text("%s\n", text); }
// The text goes in as an argument of "%s", so a percent sign in it is printed and not taken as a
// format.
void raw_line(const char* text) { log_raw("%s\n", text); }

// Reads one value of /etc/os-release (quotes removed).
bool os_release_value(const char* key, char* out, std::size_t room)
{
    std::FILE* f = std::fopen("/etc/os-release", "r");
    // A system without this file is a normal case: the caller gets false and `out` stays as it
    // was, so it must be set beforehand.
    if (f == nullptr) return false;
    char line[512];
    const std::size_t keyLength = std::strlen(key);
    bool found = false;
    // The first matching line ends the loop. A line longer than the buffer arrives in pieces, each
    // tested as if it were a line of its own.
    while (!found && std::fgets(line, sizeof line, f) != nullptr) {
        // The key must start the line and be followed directly by '=', so a search for "VERSION"
        // does not stop at "VERSION_ID=". Equal prefixes guarantee that line[keyLength] is still
        // inside the string or its terminator.
        if (std::strncmp(line, key, keyLength) != 0 || line[keyLength] != '=') continue;
        char* v = line + keyLength + 1;
        // When the line has no line end, strcspn returns its full length and this only rewrites
        // the terminator.
        v[std::strcspn(v, "\r\n")] = 0;
        std::size_t n = std::strlen(v);
        // At least two characters are needed, or a lone quote would count as both the opening and
        // the closing one. Quotes are removed only as a matching pair; escapes inside them are
        // left as they are.
        if (n >= 2 && (v[0] == '"' || v[0] == '\'') && v[n - 1] == v[0]) {
            v[n - 1] = 0;
            ++v;
        }
        copy_text(out, room, v);
        found = true;
    }
    std::fclose(f);
    return found;
}

// Digits of a non-negative 64-bit value grouped in threes with '.'.
void group_digits(unsigned long long v, char* out, std::size_t room)
{
    // The largest 64-bit value has 20 digits, so it fits here, and with its six separators it
    // takes 26 characters of the output.
    char digits[32];
    const int n = std::snprintf(digits, sizeof digits, "%llu", v);
    std::size_t o = 0;
    for (int i = 0; i < n && o + 1 < room; ++i) {
        // A separator goes before a digit when the number of digits still to come, this one
        // included, is a multiple of three. 1234567 has n = 7, so they fall at i = 1 and i = 4:
        // "1.234.567". The test i > 0 keeps "123" from starting with one.
        if (i > 0 && (n - i) % 3 == 0 && o + 1 < room) out[o++] = '.';
        if (o + 1 < room) out[o++] = digits[i];
    }
    out[o] = 0;
}

// Counts are kept as two 32-bit halves with base 2000000000, not 2^32: high 1 and low 5 give
// 2000000005. The cast comes before the multiplication so that it is done in 64 bits, where even
// the extreme values of both halves fit.
long long pair_value(std::int32_t high, std::int32_t low) { return static_cast<long long>(high) * 2000000000LL + low; }

}  // namespace

const char* record_format_name(int code) { return lookup_name(kRecordFormatNames, code); }

const char* origin_name(std::uint16_t origin)
{
    // The most exact answer comes first. 0x0901 is not a known system, so its low byte 1 gives
    // "IBM"; 0x0117 fails in both tables and is returned as "0117".
    if (const char* name = find_name(kSystemNames, origin)) return name;
    if (const char* name = find_name(kHardwareNames, origin & 0xFF)) return name;
    // Only the hex fallback uses this buffer, and the next origin without a name overwrites it;
    // the names from the tables are constant.
    static char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", origin);
    return hex;
}

const char* program_version() { return ZOLT_VERSION_TEXT; }

const char* os_description()
{
    static char text[1024];
    // The text is built once, since neither the system nor its release file needs to be read again
    // for later report lines.
    if (text[0] != 0) return text;
    utsname u{};
    char pretty[160] = "";
    const bool named = os_release_value("PRETTY_NAME", pretty, sizeof pretty);
    // The name from the release file is added in brackets only when it was found; otherwise the
    // three last arguments are empty and no empty brackets appear. If uname fails, that name
    // stands alone, or a fixed text if there is none.
    if (uname(&u) == 0)
        std::snprintf(text, sizeof text, "%s %s %s%s%s%s", u.sysname, u.release, u.machine, named ? " (" : "",
                      named ? pretty : "", named ? ")" : "");
    else
        std::snprintf(text, sizeof text, "%s", named ? pretty : "POSIX ??.??");
    return text;
}

const char* report_text(int code, int number)
{
    // One buffer serves nearly all codes, so a result must be printed before the next call; two
    // calls in one argument list would show the same text twice. Code 3 is the exception and
    // returns the buffer of os_description.
    static char text[320];
    switch (code) {
    case 0: std::snprintf(text, sizeof text, "ZOLT Version %s", program_version()); break;
    case 1: std::snprintf(text, sizeof text, "%-15s: %s", program_file_name(), build_stamp()); break;
    case 3: return os_description();
    // The temporary string lives until the end of the whole statement, so its c_str() is valid
    // while snprintf copies it.
    case 4: std::snprintf(text, sizeof text, "%s", std::string(70, '+').c_str()); break;
    case 5: std::snprintf(text, sizeof text, "%s", std::string(70, '-').c_str()); break;
    case 6: std::snprintf(text, sizeof text, "%s", std::string(70, '=').c_str()); break;
    case 7:
        // The number is filled with zeros to four digits, so 7 becomes "#0007". Numbers above 9999
        // are not cut but make the line longer.
        std::snprintf(text, sizeof text, "---------------------------- Member #%04d ----------------------------", number);
        break;
    case 8: std::snprintf(text, sizeof text, "------------- Member #%04d --------------", number); break;
    case 9: std::snprintf(text, sizeof text, "%s", std::string(41, '-').c_str()); break;
    case 10: std::snprintf(text, sizeof text, "%s", std::string(41, '+').c_str()); break;
    case 11: std::snprintf(text, sizeof text, "%s", std::string(41, '=').c_str()); break;
    // Code 2 and any code outside the list land here. Unlike code 1, this line carries a fixed
    // name instead of the program's file name.
    default: std::snprintf(text, sizeof text, "%-15s: %s", "ZoltSys", build_stamp()); break;
    }
    return text;
}

void mask_parameter_echo(char* text) { mask_secret_values(text, true); }

void show_parameter_echo(RunContext* ctx)
{
    raw_line(report_text(0));
    raw_line(report_text(3));
    raw_line(report_text(5));
    // Masking must come before the text is logged, or passwords and keys would be printed. It
    // changes the request's own copy for good, so whatever needs the real values must have read
    // them before this call.
    mask_parameter_echo(ctx->request.parmText);
    // A null pointer is replaced by an empty text, because "%s" must not be given null.
    log_raw("Parameter:%s\n", ctx->request.parmText != nullptr ? ctx->request.parmText : "");
    raw_line(report_text(5));
}

void show_decompress_parameters(RunContext* ctx)
{
    // The direction is fixed to code 0, "decompress", since this block belongs to decompression
    // runs only.
    msg_info(Echo::Direction, lookup_name(kDirectionNames, 0));
    if (!ctx->settings.outPath.empty()) msg_info(Echo::OutPath, ctx->settings.outPath.c_str());
    msg_info(Echo::Show, lookup_name(kShowNames, ctx->settings.show));
    msg_info(Echo::Translate, lookup_name(kTranslateNames, ctx->settings.translate));
    if (!ctx->settings.codeTableName.empty()) {
        msg_info(Echo::CodeTable, ctx->settings.codeTableName.c_str());
        const std::uint8_t* t = ctx->settings.codeTable;
        // A table name can be set while no table is present; the name is still shown, but the
        // check of its direction is left out.
        if (t != nullptr) {
            // The letter A is 0x41 in ASCII and 0xC1 in EBCDIC, so this one entry tells which way
            // a table translates. With translate 2 (e/a) and a table that turns 0x41 into 0xC1,
            // the line "*WARN* ASCII:EBCDIC" is logged. It is only a notice: the settings stay
            // unchanged and the run goes on.
            if (t[0x41] == 0xC1 && ctx->settings.translate != 1) log_text("*WARN* ASCII:EBCDIC\n");
            else if (t[0xC1] == 0x41 && ctx->settings.translate != 2) log_text("*WARN* EBCDIC:ASCII\n");
        }
    }
    plain_line(report_text(11));
}

void show_member(RunContext* ctx)
{
    // The archive block is printed once, ahead of the first member. The flag lives in the context,
    // so it has to be zero again before another archive can get its own block.
    if (ctx->archive.archiveInfoShown == 0) {
        ctx->archive.archiveInfoShown = 1;
        msg_info(Echo::ZoltFile, name_or_stdin(ctx->archive.archiveName, "STDIN$"));
        if (ctx->settings.closeDisp > 0) msg_info(Echo::CloseDisposition, lookup_name(kCloseNames, ctx->settings.closeDisp));
        if (ctx->settings.inDelete == 1) msg_info(Echo::InDelete, "yes");
        if (ctx->settings.userIo == 1) msg_info(Echo::UserIo, "yes");
        // A first byte other than zero says that an exit is set; its name is read as a C string
        // from the second byte on.
        if (ctx->settings.exitD20[0] != 0) msg_info(Echo::ExitD20, reinterpret_cast<const char*>(ctx->settings.exitD20 + 1));
        // Negative means not given. Zero is a real code here ("sequential"), so the test must be
        // >= 0 and not > 0; the same holds for the record format.
        if (ctx->settings.organization >= 0) msg_info(Echo::Organization, lookup_name(kOrganizationNames, ctx->settings.organization));
        if (ctx->settings.recFormat >= 0) msg_info(Echo::RecFormat, record_format_name(ctx->settings.recFormat));
        if (ctx->settings.recSize >= 0) msg_info(Echo::RecSize, ctx->settings.recSize);
    }
    plain_line(report_text(8, ctx->member.memberNumber));
    if (ctx->archive.commentLen != 0) {
        // At most 50 bytes of the comment are dumped; a longer one is cut in the report.
        log_dump(ctx->archive.commentText, ctx->archive.commentLen < 50 ? ctx->archive.commentLen : 50);
        // Clearing the length marks the comment as shown. Without it the same comment would be
        // repeated under each later member.
        ctx->archive.commentLen = 0;
        plain_line(report_text(9));
    }
    msg_info(Msg::ReportMember, ctx->member.memberName.c_str());
    // The origin is stored low byte first: bytes 03 01 give 1 * 256 + 3 = 0x0103. Swapping them
    // would exchange the system and hardware codes that origin_name relies on.
    msg_info(Msg::WrittenOn, origin_name(static_cast<std::uint16_t>(ctx->member.memberOrigin[1] * 256 + ctx->member.memberOrigin[0])));
    msg_info(Echo::ZoltCode, lookup_name(kCharacterSetNames, ctx->archive.zoltCode));
    // With show=attributes the method word of the member's first data segment
    // carries the encryption kind in its high four bits.
    msg_info(Echo::Mode, lookup_name(kMethodNames, ctx->archive.compMethod & 0x0F));
    // The high bits are looked up without a shift, as kEncryptionNames expects. A method word of
    // 0x23 shows mode 3, "ADC", and encryption 0x20 = 32, "aes"; with high bits of zero the line
    // is left out.
    if ((ctx->archive.compMethod & 0xF0) != 0) msg_info(Echo::CryptMode, lookup_name(kEncryptionNames, ctx->archive.compMethod & 0xF0));
    if (ctx->member.memberOrganization >= 0) msg_info(Echo::InOrganization, lookup_name(kOrganizationNames, ctx->member.memberOrganization));
    if (ctx->member.memberRecFormat >= 0) msg_info(Echo::InRecFormat, record_format_name(ctx->member.memberRecFormat));
    // Unlike the two codes before it, a size of 0 carries no information, so only positive values
    // are shown.
    if (ctx->member.memberRecSize > 0) msg_info(Echo::InRecSize, ctx->member.memberRecSize);
}

void show_output_attributes(RunContext* ctx)
{
    // The report uses outPattern rather than outTarget; an empty one stands for the standard
    // output.
    msg_info(Echo::ZoltOut, name_or_stdin(ctx->output.outPattern, "STDOUT$"));
    // With show 3, "statistic", only the output name is wanted, so none of the attributes below
    // are printed.
    if (ctx->settings.show == 3) return;
    msg_info(Echo::OutOrganization, lookup_name(kOrganizationNames, ctx->output.outOrganization));
    msg_info(Echo::OutRecFormat, record_format_name(ctx->output.outRecFormat));
    // The delimiter is shown only for codes 3 (text), 12 (dtext) and 224 (asn1_stream).
    if (ctx->output.outRecFormat == 3 || ctx->output.outRecFormat == 12 || ctx->output.outRecFormat == 224)
        msg_delim(Echo::OutRecDelim, static_cast<std::uint32_t>(ctx->output.outRecDelim));
    // Each option that is set gets its own line, so several can appear one after the other. The
    // trim character is shown only together with "suppress".
    if (ctx->settings.optAppend == 1) msg_info(Echo::Options, "append");
    if (ctx->settings.optCut == 1) msg_info(Echo::Options, "cut");
    if (ctx->settings.optSuppress == 1) {
        msg_info(Echo::Options, "suppress");
        msg_info(Echo::TrimChar, ctx->settings.trimChar);
    }
    if (ctx->settings.translate != 0) msg_info(Echo::Translate, lookup_name(kTranslateNames, ctx->settings.translate));
    if (ctx->output.outBlockSize > 0) msg_info(Echo::OutBlockSize, ctx->output.outBlockSize);
    if (ctx->output.outRecSize > 0) msg_info(Echo::OutRecSize, ctx->output.outRecSize);
    const std::int32_t f = ctx->output.outRecFormat;
    // The pad character is shown only for codes 0 (variable), 1 (fix), 32 (var_4b) and 216
    // (asn1_blk).
    if (f == 0 || f == 1 || f == 32 || f == 216) msg_info(Echo::PadChar, ctx->output.padChar);
    if (ctx->output.outCloseDisp > 0) msg_info(Echo::OutCloseDisposition, lookup_name(kCloseNames, ctx->output.outCloseDisp));
    if (ctx->output.outUserIo == 1) msg_info(Echo::OutUserIo, "yes");
    if (ctx->settings.exitD10[0] != 0) msg_info(Echo::ExitD10, reinterpret_cast<const char*>(ctx->settings.exitD10 + 1));
}

void show_output_statistics(RunContext* ctx)
{
    // Both counts are formatted into the same static buffer, so each needs its own message; one
    // call that took both would print one number twice.
    msg_info(Msg::ReportRecordsWritten, format_count64(ctx->counts.outRecords));
    msg_info(Msg::ReportBytesWritten, format_count64(ctx->counts.outBytes));
}

void show_archive_close(RunContext* ctx)
{
    plain_line(report_text(10));
    msg_info(Echo::ZoltFile, name_or_stdin(ctx->archive.archiveName, "STDIN$"));
}

void show_archive_statistics(RunContext* ctx)
{
    msg_info(Msg::ReportArchiveRecords, format_count64(ctx->counts.archiveRecords));
    msg_info(Msg::ReportArchiveBytes, format_count64(ctx->counts.archiveBytes));
}

int show_defaults()
{
    const DefinitionsRecord* d = definitions_loaded();
    // The test comes before any output, so a failed request leaves no half-printed listing.
    if (d == nullptr) return -1;
    // The heading is a rule, the version, the operating system and a rule again. Each text is
    // printed before the next is requested, as the shared buffer of report_text demands.
    for (int code : {5, 0, 3, 5}) raw_line(report_text(code));
    raw_line(report_text(1));
    raw_line("");
    log_table("Default Code Table ascii_ebcic:", d->asciiToEbcdic);
    raw_line("");
    log_table("Default Code Table ebcic_ ascii:", d->ebcdicToAscii);
    raw_line("");
    // Name fields hold their text from the second byte on. The first byte is not tested here, so
    // an unset field still gets its line, unlike the exits in show_member.
    const auto name = [](const unsigned char* field) { return reinterpret_cast<const char*>(field + 1); };
    // Two fields become one code: header 0 gives "none" whatever fileInfo says; otherwise fileInfo
    // 1 gives 17, "all", and any other value gives 1, "common".
    msg_plain(Echo::Attributes, lookup_name(kAttributeNames, d->header == 0 ? 0 : d->fileInfo == 1 ? 17 : 1));
    msg_plain(Echo::BlockSize, d->blockSize);
    msg_plain(Echo::CloseDisposition, lookup_name(kCloseNames, d->closeDisp));
    msg_plain(Echo::CryptMode, lookup_name(kEncryptionNames, d->cryptMode));
    msg_plain(Echo::Device, lookup_name(kDeviceNames, d->device));
    msg_plain(Echo::ExitD10, name(d->exitD10));
    msg_plain(Echo::ExitD20, name(d->exitD20));
    msg_plain(Echo::ExitK10, name(d->exitK10));
    msg_plain(Echo::ExitK20, name(d->exitK20));
    msg_plain(Echo::ZoltCode, lookup_name(kCharacterSetNames, d->zoltCode));
    msg_plain(Echo::ZoltFile, name(d->archiveName));
    msg_plain(Echo::ZoltIn, name(d->cmpInName));
    msg_plain(Echo::ZoltOut, name(d->outName));
    msg_plain(Echo::Direction, lookup_name(kDirectionNames, d->direction));
    msg_plain(Echo::InBlockSize, d->inBlockSize);
    msg_plain(Echo::InCloseDisposition, lookup_name(kCloseNames, d->inCloseDisp));
    msg_plain(Echo::InDelete, lookup_name(kYesNoNames, d->cmpInDelete));
    msg_plain(Echo::InDevice, lookup_name(kDeviceNames, d->inDevice));
    msg_plain(Echo::InOrganization, lookup_name(kOrganizationNames, d->inOrganization));
    msg_plain(Echo::InRecFormat, record_format_name(d->inRecFormat));
    msg_plain(Echo::InRecSize, d->inRecSize);
    msg_delim_raw(Echo::InRecDelim, static_cast<std::uint32_t>(d->inRecDelim));
    msg_plain(Echo::InUserIo, lookup_name(kYesNoNames, d->inUserIo));
    msg_plain(Echo::MaxBuffer, d->maxBuffer);
    msg_plain(Echo::MaxRecords, d->maxRecords);
    // No mask is used here, unlike in show_member: the record keeps the encryption in its own
    // field, cryptMode, which was listed above.
    msg_plain(Echo::Mode, lookup_name(kMethodNames, d->compMethod));
    msg_plain(Echo::Organization, lookup_name(kOrganizationNames, d->organization));
    msg_plain(Echo::OutCloseDisposition, lookup_name(kCloseNames, d->outCloseDisp));
    msg_plain(Echo::OutDevice, lookup_name(kDeviceNames, d->outDevice));
    msg_plain(Echo::OutOrganization, lookup_name(kOrganizationNames, d->outOrganization));
    msg_plain(Echo::OutRecFormat, record_format_name(d->outRecFormat));
    msg_plain(Echo::OutRecSize, d->outRecSize);
    msg_delim_raw(Echo::OutRecDelim, static_cast<std::uint32_t>(d->outRecDelim));
    msg_plain(Echo::OutUserIo, lookup_name(kYesNoNames, d->outUserIo));
    msg_plain(Echo::PadChar, d->padChar);
    msg_plain(Echo::ParamFile, name(d->parFileName));
    msg_delim_raw(Echo::RecDelim, static_cast<std::uint32_t>(d->recDelim));
    msg_plain(Echo::RecFormat, record_format_name(d->recFormat));
    msg_plain(Echo::RecSize, d->recSize);
    msg_plain(Echo::Show, lookup_name(kShowNames, d->show));
    return 0;
}

const char* format_count(std::int32_t value) { return format_count2(0, value); }

const char* format_count64(std::uint64_t value)
{
    // The pair is put together again by pair_value in format_count2, so count_pair has to split
    // with the same base, 2000000000.
    const CountPair pair = count_pair(value);
    return format_count2(pair.high, pair.low);
}

const char* format_count2(std::int32_t high, std::int32_t low)
{
    // format_count, format_count64 and this function all return this one buffer.
    static char text[40];
    const long long v = pair_value(high, low);
    if (v < 0) {
        // group_digits takes only non-negative values, so the sign is written first and the rest
        // of the buffer is handed on: -1234 becomes "-1.234". Negating cannot overflow, as two
        // 32-bit halves never reach the lowest 64-bit value.
        text[0] = '-';
        group_digits(static_cast<unsigned long long>(-v), text + 1, sizeof text - 1);
    } else {
        group_digits(static_cast<unsigned long long>(v), text, sizeof text);
    }
    return text;
}

const char* format_ratio(std::int32_t xHigh, std::int32_t xLow, std::int32_t yHigh, std::int32_t yLow)
{
    static char text[40];
    const long long x = pair_value(xHigh, xLow);
    const long long y = pair_value(yHigh, yLow);
    // No ratio is formed when either count is zero: y would be a zero divisor, and x = 0 gives an
    // empty text instead of "100.00".
    if (x == 0 || y == 0) {
        text[0] = 0;
        return text;
    }
    // This is the saving of x against y in percent: x = 25 and y = 100 give "75.00". When x is
    // larger than y the result is negative, so 150 against 100 gives "-50.00".
    std::snprintf(text, sizeof text, "%4.2f", 100.0 - 100.0 * static_cast<double>(x) / static_cast<double>(y));
    return text;
}

const char* report_separator(int code) { return report_text(code); }

const char* format_time(std::int64_t t)
{
    // A negative duration, such as one from a clock that was set back, is shown as zero; the
    // unsigned arithmetic below depends on this.
    if (t < 0) t = 0;
    static char text[40];
    // 10000 units of 100 nanoseconds make one millisecond, and what is left over is dropped. For t
    // = 37230050000, m is 3723005, which splits into 1 hour, 2 minutes, 3 seconds and 5 ms:
    // "1:02:03.005". The 32 bits hold about 49.7 days, so t must stay below that.
    const std::uint32_t m = static_cast<std::uint32_t>(t / 10000);
    const std::uint32_t h = m / 3600000;
    const std::uint32_t minutes = m / 60000 % 60;
    const std::uint32_t seconds = m / 1000 % 60;
    const std::uint32_t ms = m % 1000;
    // Below one hour the hour digit is left out but its colon stays, as in ":02:03.005".
    if (h != 0)
        std::snprintf(text, sizeof text, "%u:%2.2u:%2.2u.%03u", h, minutes, seconds, ms);
    else
        std::snprintf(text, sizeof text, ":%2.2u:%2.2u.%03u", minutes, seconds, ms);
    return text;
}
