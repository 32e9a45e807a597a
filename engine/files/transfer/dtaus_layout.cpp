#include "files/transfer/dtaus_layout.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "files/code_tables.h"

namespace dtaus {

namespace {

// ------------------------------------------------------------ field tables

enum class Kind : std::uint8_t {
    Text,     // characters: through the table
    Digits,   // unpacked decimal digits of the record's code
    Packed,   // packed decimal, positive sign nibble last
    PackedU,  // packed decimal without sign nibble
};

struct Place {
    std::uint16_t off;
    std::uint8_t len;
    Kind kind;
};

constexpr Place text(int off, int len) { return {static_cast<std::uint16_t>(off), static_cast<std::uint8_t>(len), Kind::Text}; }
constexpr Place digits(int off, int len) { return {static_cast<std::uint16_t>(off), static_cast<std::uint8_t>(len), Kind::Digits}; }
constexpr Place packed(int off, int len) { return {static_cast<std::uint16_t>(off), static_cast<std::uint8_t>(len), Kind::Packed}; }
constexpr Place packedU(int off, int len) { return {static_cast<std::uint16_t>(off), static_cast<std::uint8_t>(len), Kind::PackedU}; }

// A numeric field that may be blank: the optional ones. A blank stays
// blanks in an unpacked field and becomes zero in a packed one.
enum class Blank : std::uint8_t { Refused, Allowed };

// Value checks of the banks on a single field.
enum class Rule : std::uint8_t {
    None,
    NonZero,   // C5, C11, C12
    BankCode,  // C4, C10: the first of the eight digits is not 0 or 9
    NotBlank,  // C14, C15 (text)
    One,       // A12, C17a (text): the currency 1 = euro
};

// Where a control-total input or field goes.
enum class Total : std::uint8_t { None, BankCode, Account, Amount, Count, SumAccounts, SumBankCodes, SumAmounts };

struct Field {
    const char* name;
    Place disk;
    Place tape;  // offset in the tape view (without the length field)
    Blank blank;
    Rule rule;
    Total total;
};

constexpr Blank kReq = Blank::Refused;
constexpr Blank kOpt = Blank::Allowed;

// Fields that both layouts carry. Fields of one layout only, fillers and
// bank-internal text fields are regenerated, not converted.
constexpr Field kFieldsA[] = {
    {"A3", text(5, 2), text(1, 2), kReq, Rule::None, Total::None},
    {"A4", digits(7, 8), packed(3, 5), kReq, Rule::None, Total::None},
    {"A5", digits(15, 8), packed(8, 5), kReq, Rule::None, Total::None},
    {"A6", text(23, 27), text(13, 27), kReq, Rule::None, Total::None},
    {"A7", digits(50, 6), packed(40, 4), kOpt, Rule::None, Total::None},
    {"A9", digits(60, 10), packed(48, 6), kReq, Rule::None, Total::None},
    {"A10", digits(70, 10), digits(54, 10), kOpt, Rule::None, Total::None},
    {"A11b", text(95, 8), text(79, 8), kOpt, Rule::None, Total::None},
    {"A12", text(127, 1), text(145, 1), kReq, Rule::One, Total::None},
};

constexpr Field kFieldsC[] = {
    {"C3", digits(5, 8), packed(1, 5), kOpt, Rule::None, Total::None},
    {"C4", digits(13, 8), packed(6, 5), kReq, Rule::BankCode, Total::BankCode},
    {"C5", digits(21, 10), packed(11, 6), kReq, Rule::NonZero, Total::Account},
    // Disk C6 has 13 digits; its first 12 are the 12 nibbles of tape C6a.
    {"C6", digits(31, 12), packedU(17, 6), kReq, Rule::None, Total::None},
    {"C7a", digits(44, 2), packedU(30, 1), kReq, Rule::None, Total::None},
    {"C7b", digits(46, 3), packed(31, 2), kReq, Rule::None, Total::None},
    {"C9", digits(50, 11), packed(34, 6), kReq, Rule::None, Total::None},
    {"C10", digits(61, 8), packed(40, 5), kReq, Rule::BankCode, Total::None},
    {"C11", digits(69, 10), packed(45, 6), kReq, Rule::NonZero, Total::None},
    {"C12", digits(79, 11), packed(51, 6), kReq, Rule::NonZero, Total::Amount},
    {"C14", text(93, 27), text(60, 27), kReq, Rule::NotBlank, Total::None},
    {"C15", text(128, 27), text(87, 27), kReq, Rule::NotBlank, Total::None},
    {"C16", text(155, 27), text(114, 27), kReq, Rule::None, Total::None},
    {"C17a", text(182, 1), text(141, 1), kReq, Rule::One, Total::None},
};

constexpr Field kFieldsE[] = {
    {"E4", digits(10, 7), packed(6, 4), kReq, Rule::None, Total::Count},
    {"E6", digits(30, 17), packed(17, 9), kReq, Rule::None, Total::SumAccounts},
    {"E7", digits(47, 17), packed(26, 9), kReq, Rule::None, Total::SumBankCodes},
    {"E8", digits(64, 13), packed(35, 7), kReq, Rule::None, Total::SumAmounts},
};

// The last digit of disk C6 has no tape counterpart: a disk-to-disk copy
// keeps it, a record that comes from tape gets 0.
constexpr Place kDiskC6Last = digits(43, 1);

// Numeric fields written as zero whatever the input holds: tape C6b
// (bank-internal) and E5 (reserved, not compared).
struct ZeroField {
    char type;
    bool tape;
    Place place;
};
constexpr ZeroField kZeroFields[] = {
    {'C', true, packed(23, 7)},
    {'E', false, digits(17, 13)},
    {'E', true, packed(10, 7)},
};

// Text keys (C7a) by file kind. Files made by a bank (A3 GB or LB) may
// carry the further keys of bank-delivered files.
struct TextKey {
    std::uint8_t key;
    char kind;      // G credits, L debits
    bool bankOnly;
};
constexpr TextKey kTextKeys[] = {
    {4, 'L', false},  {5, 'L', false},  {9, 'L', true},   {51, 'G', false}, {53, 'G', false}, {54, 'G', false},
    {56, 'G', false}, {59, 'G', true},  {67, 'G', true},  {68, 'G', true},  {69, 'G', true},
};

// The execution date A11b lies from the creation date A7 up to this many
// days after it.
constexpr int kMaxExecutionDelay = 15;

constexpr Place kDiskLength = digits(0, 4);
constexpr Place kDiskCount = digits(185, 2);
constexpr Place kTapeCount = packed(144, 2);
constexpr int kDiskLetter = 4;
constexpr int kTapeLetter = 0;

std::span<const Field> fields_of(char type)
{
    switch (type) {
    case 'A': return kFieldsA;
    case 'C': return kFieldsC;
    default: return kFieldsE;
    }
}

int disk_extension_offset(int k)  // k = 1 .. 15
{
    if (k <= 2)
        return kDiskCBase + kExtensionSize * (k - 1);
    return 2 * kBlock + kBlock * ((k - 3) / 4) + kExtensionSize * ((k - 3) % 4);
}

int tape_extension_offset(int k) { return kTapeBase + kExtensionSize * (k - 1); }

// Extension slot positions in the blocks of a disk C record. Blocks 2 to
// 5 end with slots of their own; block 6 holds only the 15th part and is
// blank after it.
int disk_slot_positions(int blocks) { return std::min(2 + 4 * (blocks - 2), kMaxExtensions); }

// ------------------------------------------------------------- characters

struct Code {
    std::uint8_t zero;
    std::uint8_t blank;
    std::uint8_t letters[3];  // A, C, E
};
constexpr Code kAscii{0x30, 0x20, {0x41, 0x43, 0x45}};
constexpr Code kEbcdic{0xF0, 0x40, {0xC1, 0xC3, 0xC5}};

const Code& code_of(bool ebcdic) { return ebcdic ? kEbcdic : kAscii; }

std::uint8_t letter_of(char type, const Code& code)
{
    return code.letters[type == 'A' ? 0 : type == 'C' ? 1 : 2];
}

// The DTAUS character set in ASCII: upper-case letters, digits, the
// specials, and the German letters in their 7-bit (DIN 66003) and 8-bit
// positions. Its EBCDIC form is its image through the DTAUS table.
constexpr char kAsciiSet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,&-/+*$%[\\]~\x8E\x99\x9A\xE1";

struct CharacterSet {
    bool ascii[256];
    bool ebcdic[256];
};

CharacterSet make_character_set()
{
    CharacterSet set{};
    for (const char* c = kAsciiSet; *c; ++c) {
        const auto a = static_cast<std::uint8_t>(*c);
        set.ascii[a] = true;
        set.ebcdic[codetab::kDtausAsciiToEbcdic[a]] = true;
    }
    return set;
}

bool in_character_set(std::uint8_t byte, bool ebcdic)
{
    static const CharacterSet set = make_character_set();
    return ebcdic ? set.ebcdic[byte] : set.ascii[byte];
}

// --------------------------------------------------------------- numbers

constexpr int kMaxDigits = 20;

struct Number {
    std::uint8_t digit[kMaxDigits];
    int count;
    bool blank;
};

bool is_sign(int nibble) { return nibble == 0xA || nibble == 0xC || nibble == 0xE || nibble == 0xF; }

int capacity(const Place& p)
{
    switch (p.kind) {
    case Kind::Packed: return 2 * p.len - 1;
    case Kind::PackedU: return 2 * p.len;
    default: return p.len;
    }
}

// Reads a numeric field. An unpacked field of blanks only is "blank"; a
// packed field never is (blanks there are no valid packed number).
bool decode(const Place& p, const std::uint8_t* record, const Code& code, Number& n)
{
    const std::uint8_t* b = record + p.off;
    n.count = 0;
    n.blank = false;
    if (p.kind == Kind::Digits && std::all_of(b, b + p.len, [&](std::uint8_t c) { return c == code.blank; })) {
        n.blank = true;
        return true;
    }
    for (int i = 0; i < p.len; ++i) {
        if (p.kind == Kind::Digits) {
            const int v = b[i] - code.zero;
            if (v < 0 || v > 9)
                return false;
            n.digit[n.count++] = static_cast<std::uint8_t>(v);
            continue;
        }
        const int hi = b[i] >> 4;
        const int lo = b[i] & 0x0F;
        if (hi > 9)
            return false;
        n.digit[n.count++] = static_cast<std::uint8_t>(hi);
        if (p.kind == Kind::Packed && i == p.len - 1) {
            if (!is_sign(lo))
                return false;
        } else {
            if (lo > 9)
                return false;
            n.digit[n.count++] = static_cast<std::uint8_t>(lo);
        }
    }
    return true;
}

Number number_of(std::uint64_t value, int count)
{
    Number n{};
    n.count = count;
    for (int i = count - 1; i >= 0; --i, value /= 10)
        n.digit[i] = static_cast<std::uint8_t>(value % 10);
    return n;
}

std::uint64_t value_of(const Number& n)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n.count; ++i)
        v = v * 10 + n.digit[i];
    return v;
}

// Writes a numeric field; false when its digits do not fit, or for a
// blank packed field: packed fields never hold blanks.
bool encode(const Place& p, std::uint8_t* record, const Code& code, const Number& n)
{
    std::uint8_t* b = record + p.off;
    if (n.blank) {
        if (p.kind != Kind::Digits)
            return false;
        std::memset(b, code.blank, p.len);
        return true;
    }
    const int cap = capacity(p);
    for (int i = 0; i < n.count - cap; ++i)
        if (n.digit[i] != 0)
            return false;
    std::uint8_t d[kMaxDigits] = {};
    for (int i = 0; i < std::min(n.count, cap); ++i)
        d[cap - 1 - i] = n.digit[n.count - 1 - i];
    for (int i = 0; i < p.len; ++i) {
        switch (p.kind) {
        case Kind::Digits:
            b[i] = static_cast<std::uint8_t>(code.zero + d[i]);
            break;
        case Kind::Packed:
            b[i] = static_cast<std::uint8_t>(d[2 * i] << 4 | (i == p.len - 1 ? 0x0C : d[2 * i + 1]));
            break;
        default:
            b[i] = static_cast<std::uint8_t>(d[2 * i] << 4 | d[2 * i + 1]);
            break;
        }
    }
    return true;
}

// Value of a numeric field that must hold digits; -1 when it does not.
std::int64_t field_value(const Place& p, std::span<const std::uint8_t> record, bool ebcdic)
{
    Number n;
    if (record.size() < static_cast<std::size_t>(p.off + p.len) || !decode(p, record.data(), code_of(ebcdic), n) ||
        n.blank)
        return -1;
    return static_cast<std::int64_t>(value_of(n));
}

// ------------------------------------------------------------ conversion

struct Job {
    const Conversion& c;
    const Code& inCode;
    const Code& outCode;
    const std::uint8_t* in;
    std::uint8_t* out;
    Converted result;
};

bool fail(Job& job, const char* fault, const char* field, int byte = -1)
{
    job.result.fault = fault;
    job.result.field = field;
    job.result.byte = byte;
    return false;
}

// Text goes through the table; a byte outside the character set is
// refused rather than changed.
bool convert_text(Job& job, const Place& from, const Place& to, const char* name)
{
    for (int i = 0; i < from.len; ++i) {
        const std::uint8_t b = job.in[from.off + i];
        if (!in_character_set(b, job.c.in.ebcdic))
            return fail(job, "character outside the DTAUS character set", name, b);
        job.out[to.off + i] = job.c.table[b];
    }
    return true;
}

bool all_blank(const Job& job, const Place& p)
{
    return std::all_of(job.in + p.off, job.in + p.off + p.len, [&](std::uint8_t b) { return b == job.inCode.blank; });
}

// A blank number: blanks in an unpacked field, zero in a packed one.
Number written_blank(const Place& to)
{
    if (to.kind == Kind::Digits)
        return Number{{}, 0, true};
    return number_of(0, 1);
}

bool convert_number(Job& job, const Place& from, const Place& to, const char* name, Blank blank, Number& n)
{
    if (!decode(from, job.in, job.inCode, n))
        return fail(job, from.kind == Kind::Digits ? "numeric field holds other characters than digits"
                                                   : "packed field holds a bad digit or sign",
                    name);
    if (n.blank && blank == Blank::Refused)
        return fail(job, "numeric field is blank", name);
    if (!encode(to, job.out, job.outCode, n.blank ? written_blank(to) : n))
        return fail(job, "number does not fit the field", name);
    return true;
}

void store_total(Totals& totals, Total slot, std::uint64_t value)
{
    switch (slot) {
    case Total::BankCode: totals.bankCode = value; break;
    case Total::Account: totals.account = value; break;
    case Total::Amount: totals.amount = value; break;
    case Total::Count: totals.count = value; break;
    case Total::SumAccounts: totals.sumAccounts = value; break;
    case Total::SumBankCodes: totals.sumBankCodes = value; break;
    case Total::SumAmounts: totals.sumAmounts = value; break;
    case Total::None: break;
    }
}

constexpr std::uint64_t kBankCodeFirstDigit = 10000000;

// The banks' check of one field's value.
bool check_rule(Job& job, const Field& f, const Place& from, const Number& n)
{
    switch (f.rule) {
    case Rule::NonZero:
        return value_of(n) != 0 || fail(job, "value is zero", f.name);
    case Rule::BankCode: {
        const std::uint64_t first = value_of(n) / kBankCodeFirstDigit;  // 8 digits; packed ones have 9
        return (first != 0 && first < 9) || fail(job, "bank code does not begin with a digit from 1 to 8", f.name);
    }
    case Rule::NotBlank:
        return !all_blank(job, from) || fail(job, "name is blank", f.name);
    case Rule::One:
        return job.in[from.off] == job.inCode.zero + 1 || fail(job, "currency is not 1 (euro)", f.name);
    case Rule::None:
        break;
    }
    return true;
}

bool convert_fields(Job& job, char type, Totals& totals)
{
    for (const Field& f : fields_of(type)) {
        const Place& from = job.c.in.tape ? f.tape : f.disk;
        const Place& to = job.c.out.tape ? f.tape : f.disk;
        Number n{};
        if (from.kind == Kind::Text) {
            if (!convert_text(job, from, to, f.name))
                return false;
        } else {
            if (!convert_number(job, from, to, f.name, f.blank, n))
                return false;
            store_total(totals, f.total, n.blank ? 0 : value_of(n));
        }
        if (!check_rule(job, f, from, n))
            return false;
    }
    return true;
}

const Place& place_of(const Job& job, const Field& f) { return job.c.in.tape ? f.tape : f.disk; }

const Field& field_named(std::span<const Field> fields, std::string_view name)
{
    for (const Field& f : fields)
        if (name == f.name)
            return f;
    return fields.front();
}

// Two letters of a text field, seen as ASCII.
void ascii_letters(const Job& job, const Place& p, char out[2])
{
    for (int i = 0; i < 2; ++i) {
        const std::uint8_t b = job.in[p.off + i];
        out[i] = static_cast<char>(job.c.in.ebcdic ? codetab::kDtausEbcdicToAscii[b] : b);
    }
}

// A3: GK, LK, GB or LB.
bool check_file_kind(Job& job, Totals& totals)
{
    ascii_letters(job, place_of(job, field_named(kFieldsA, "A3")), totals.kind);
    const char* k = totals.kind;
    if ((k[0] == 'G' || k[0] == 'L') && (k[1] == 'K' || k[1] == 'B'))
        return true;
    return fail(job, "file kind is not GK, LK, GB or LB", "A3");
}

// C7a against the file kind: debit keys in an L file, credit keys in a G
// file.
bool check_text_key(Job& job)
{
    Number key;
    decode(place_of(job, field_named(kFieldsC, "C7a")), job.in, job.inCode, key);  // converted before
    const auto value = value_of(key);
    for (const TextKey& k : kTextKeys)
        if (k.key == value && k.kind == job.c.fileKind[0] && (!k.bankOnly || job.c.fileKind[1] == 'B'))
            return true;
    return fail(job,
                job.c.fileKind[0] == 'G' ? "text key is not a credit key of this file kind"
                                         : "text key is not a debit key of this file kind",
                "C7a");
}

// Days since 1 March of year 0 of a calendar date, or -1 when the date
// does not exist.
long day_number(int day, int month, int year)
{
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap))
        return -1;
    const int y = month <= 2 ? year - 1 : year;
    const int m = month <= 2 ? month + 9 : month - 3;
    return 365L * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + day - 1;
}

// The day number of digits DDMMYY (years up to 79 are 20YY) or DDMMYYYY;
// -1 when they are no date.
long date_of(const Number& n)
{
    const int day = n.digit[0] * 10 + n.digit[1];
    const int month = n.digit[2] * 10 + n.digit[3];
    int year = n.digit[4] * 10 + n.digit[5];
    if (n.count == 8)
        year = year * 100 + n.digit[6] * 10 + n.digit[7];
    else
        year += year <= 79 ? 2000 : 1900;
    return day_number(day, month, year);
}

// A11b, when given, is a date from A7 up to 15 days after it.
bool check_execution_date(Job& job)
{
    const Place& text = place_of(job, field_named(kFieldsA, "A11b"));
    Number executionDigits;
    if (!decode(Place{text.off, text.len, Kind::Digits}, job.in, job.inCode, executionDigits))
        return fail(job, "execution date is not a date DDMMYYYY", "A11b");
    if (executionDigits.blank)
        return true;
    const long execution = date_of(executionDigits);
    if (execution < 0)
        return fail(job, "execution date is not a date DDMMYYYY", "A11b");
    Number created;
    decode(place_of(job, field_named(kFieldsA, "A7")), job.in, job.inCode, created);  // converted before
    if (created.blank || value_of(created) == 0)  // no creation date: blanks on disk, packed zero on tape
        return true;
    constexpr std::uint64_t kSixDigits = 1000000;
    const long creation = value_of(created) < kSixDigits ? date_of(number_of(value_of(created), 6)) : -1;  // tape: 0DDMMYY
    if (creation < 0)
        return fail(job, "creation date is not a date DDMMYY", "A7");
    if (execution < creation || execution > creation + kMaxExecutionDelay)
        return fail(job, "execution date is before the creation date or more than 15 days after it", "A11b");
    return true;
}

// C6 begins with 0 in a customer's file; a file made by a bank (A3 GB or
// LB) carries the origin of the payment in that digit.
bool check_customer_number(Job& job)
{
    if (job.c.fileKind[1] == 'B')
        return true;
    Number c6;
    decode(place_of(job, field_named(kFieldsC, "C6")), job.in, job.inCode, c6);  // converted before
    return c6.digit[0] == 0 || fail(job, "first digit is not 0 in a customer's file", "C6");
}

bool check_record(Job& job, char type, Totals& totals)
{
    switch (type) {
    case 'A': return check_file_kind(job, totals) && check_execution_date(job);
    case 'C': return check_text_key(job) && check_customer_number(job);
    default: return true;
    }
}

// Disk C6: 13 digits, of which tape keeps the first 12.
bool convert_c6_last(Job& job)
{
    if (job.c.out.tape)
        return true;
    Number n = number_of(0, 1);
    if (!job.c.in.tape && !decode(kDiskC6Last, job.in, job.inCode, n))
        return fail(job, "numeric field holds other characters than digits", "C6");
    if (n.blank)
        return fail(job, "numeric field is blank", "C6");
    encode(kDiskC6Last, job.out, job.outCode, n);
    return true;
}

// Extension parts 1..n: types 01, 02, 03 in ascending order with at most
// one 01, thirteen 02 and one 03.
bool convert_extensions(Job& job, int n)
{
    int seen[4] = {};
    int last = 0;
    for (int k = 1; k <= n; ++k) {
        const int inOff = job.c.in.tape ? tape_extension_offset(k) : disk_extension_offset(k);
        const int outOff = job.c.out.tape ? tape_extension_offset(k) : disk_extension_offset(k);
        Number type;
        if (!convert_number(job, digits(inOff, 2), digits(outOff, 2), "extension type", Blank::Refused, type))
            return false;
        if (!convert_text(job, text(inOff + 2, 27), text(outOff + 2, 27), "extension text"))
            return false;
        const int t = static_cast<int>(value_of(type));
        constexpr int kMostOfType[4] = {0, 1, 13, 1};
        if (t < 1 || t > 3 || t < last || ++seen[t] > kMostOfType[t])
            return fail(job, "extension types are not 01, 02, 03 in ascending order", "extension type");
        last = t;
    }
    return true;
}

}  // namespace

int disk_blocks(int extensions) { return extensions <= 2 ? 2 : 3 + (extensions - 3) / 4; }

char record_type(std::uint8_t letter, bool ebcdic)
{
    const Code& code = code_of(ebcdic);
    if (letter == code.letters[0])
        return 'A';
    if (letter == code.letters[1])
        return 'C';
    if (letter == code.letters[2])
        return 'E';
    return 0;
}

Framed frame_disk_head(std::span<const std::uint8_t> block, bool ebcdic)
{
    Framed f{0, 0, 0, nullptr};
    if (block.size() < static_cast<std::size_t>(kBlock)) {
        f.fault = "record shorter than a 128-byte block";
        return f;
    }
    f.type = record_type(block[kDiskLetter], ebcdic);
    if (!f.type) {
        f.fault = "no record type letter A, C or E";
        return f;
    }
    const std::int64_t length = field_value(kDiskLength, block, ebcdic);
    if (length < 0) {
        f.fault = "length field is not four digits";
        return f;
    }
    if (f.type != 'C') {
        if (length != kBlock)
            f.fault = "length field of an A or E record is not 0128";
        f.size = kBlock;
        return f;
    }
    const std::int64_t extra = length - kDiskCBase;
    if (extra < 0 || extra % kExtensionSize != 0 || extra / kExtensionSize > kMaxExtensions) {
        f.fault = "length field of a C record is not 187 + 29n";
        return f;
    }
    f.extensions = static_cast<int>(extra / kExtensionSize);
    f.size = disk_blocks(f.extensions) * kBlock;
    return f;
}

const char* check_disk_count(std::span<const std::uint8_t> record, int extensions, bool ebcdic)
{
    const std::int64_t count = field_value(kDiskCount, record, ebcdic);
    if (count < 0)
        return "extension count C18 is not two digits";
    if (count != extensions)
        return "extension count C18 does not match the length field";
    return nullptr;
}

Framed frame_tape(std::span<const std::uint8_t> body, bool ebcdic)
{
    Framed f{0, 0, static_cast<int>(body.size()), nullptr};
    if (body.empty()) {
        f.fault = "empty record";
        return f;
    }
    f.type = record_type(body[kTapeLetter], ebcdic);
    if (!f.type) {
        f.fault = "no record type letter A, C or E";
        return f;
    }
    if (f.type != 'C') {
        if (body.size() != static_cast<std::size_t>(kTapeBase))
            f.fault = "A or E record is not 146 bytes long";
        return f;
    }
    if (body.size() < static_cast<std::size_t>(kTapeBase)) {
        f.fault = "C record shorter than 146 bytes";
        return f;
    }
    const std::int64_t count = field_value(kTapeCount, body, ebcdic);
    if (count < 0 || count > kMaxExtensions) {
        f.fault = "extension count C18 is not a packed number from 0 to 15";
        return f;
    }
    f.extensions = static_cast<int>(count);
    if (body.size() != static_cast<std::size_t>(kTapeBase + kExtensionSize * f.extensions))
        f.fault = "C record length does not match its extension count C18";
    return f;
}

Converted convert_record(const Conversion& conversion, const Framed& framed, std::span<const std::uint8_t> in,
                         std::span<std::uint8_t> out, Totals& totals)
{
    Job job{conversion, code_of(conversion.in.ebcdic), code_of(conversion.out.ebcdic), in.data(), out.data(),
            {0, nullptr, nullptr, -1}};
    const int n = framed.type == 'C' ? framed.extensions : 0;
    const int blocks = framed.type == 'C' ? disk_blocks(n) : 1;
    const std::size_t size = conversion.out.tape ? static_cast<std::size_t>(kTapeBase + kExtensionSize * n)
                                                 : static_cast<std::size_t>(blocks * kBlock);
    if (out.size() < size || in.size() < static_cast<std::size_t>(framed.size)) {
        job.result.fault = "record does not fit the conversion buffer";
        return job.result;
    }
    std::memset(job.out, job.outCode.blank, size);
    job.out[conversion.out.tape ? kTapeLetter : kDiskLetter] = letter_of(framed.type, job.outCode);
    if (!conversion.out.tape) {
        const int length = framed.type == 'C' ? kDiskCBase + kExtensionSize * n : kBlock;
        encode(kDiskLength, job.out, job.outCode, number_of(static_cast<std::uint64_t>(length), 4));
    }
    if (!convert_fields(job, framed.type, totals) || !check_record(job, framed.type, totals))
        return job.result;
    for (const ZeroField& z : kZeroFields)
        if (z.type == framed.type && z.tape == conversion.out.tape)
            encode(z.place, job.out, job.outCode, number_of(0, 1));
    if (framed.type == 'C') {
        if (!convert_c6_last(job))
            return job.result;
        encode(conversion.out.tape ? kTapeCount : kDiskCount, job.out, job.outCode,
               number_of(static_cast<std::uint64_t>(n), 2));
        if (!convert_extensions(job, n))
            return job.result;
        if (!conversion.out.tape)  // unused slots of the last block: type 00, text blank
            for (int k = n + 1; k <= disk_slot_positions(blocks); ++k)
                encode(digits(disk_extension_offset(k), 2), job.out, job.outCode, number_of(0, 2));
    }
    job.result.size = size;
    return job.result;
}

}  // namespace dtaus
