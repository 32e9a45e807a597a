// VR8 piece decoder. A piece is a bit string of run codes (literal runs and
// fills) followed, from the next whole byte, by the literal bytes the runs
// take: stored as they are when there are fewer than 16, otherwise coded as
// differences of their values in a fixed byte ordering, in groups of four.
#include "methods/cx_decoders.h"
#include "methods/piece_copy.h"
#include "methods/msb_bit_reader.h"
#include "support/codes.h"

#include <array>
#include <cstring>

namespace {

constexpr unsigned kMaxRuns = 1024;
constexpr std::size_t kStoredLiteralLimit = 16;  // from this many literal bytes on they are coded
constexpr std::uint16_t kFillFlag = 0x8000;

struct RunList {
    std::uint16_t run[kMaxRuns];  // count, kFillFlag for a fill
    unsigned count = 0;
    std::size_t literals = 0;     // literal bytes the runs take
    std::size_t output = 0;       // bytes the runs produce
};

// The run codes by their first four bits: extra bits and the count they
// add to, and whether the run is a fill. Code 14 reads one fill bit and 11
// count bits as one 12-bit field; a fill adds 2 to its count. Code 15 ends
// the runs.
struct RunCode {
    std::uint8_t extra;
    std::uint8_t base;
    bool fill;
};
constexpr RunCode kRunCodes[16] = {
    {0, 1, false}, {0, 2, false},  {0, 3, false},  {0, 4, false},  {0, 3, true},   {0, 4, true},
    {0, 5, true},  {0, 6, true},   {3, 5, false},  {3, 13, false}, {3, 7, true},   {3, 15, true},
    {6, 21, false}, {6, 23, true}, {12, 85, false}, {0, 0, false},
};
constexpr unsigned kEndRunCode = 15;

int read_runs(MsbBitReader& bits, RunList& runs)
{
    if (bits.read(1) != 1)
        return static_cast<int>(Msg::BadData);
    bits.read(3);
    for (;;) {
        bits.refill();  // a run code takes at most 16 bits
        const unsigned k = bits.read(4);
        const RunCode code = kRunCodes[k];
        const unsigned v = bits.read(code.extra);
        const unsigned fillBit = v >> 11;  // only code 14 has a field this wide
        const unsigned count = code.base + (v & 0x7FF) + 2 * fillBit;
        const bool fill = code.fill || fillBit != 0;
        if (bits.overrun())  // the bit string runs past the piece
            return static_cast<int>(Msg::BadData);
        if (k == kEndRunCode)
            return zc::kOk;
        if (runs.count == kMaxRuns)
            return static_cast<int>(Msg::Vr8BadData);
        runs.run[runs.count++] = static_cast<std::uint16_t>(count | (fill ? kFillFlag : 0));
        runs.literals += fill ? 1 : count;
        runs.output += count;
    }
}

// Writes the runs. The literal bytes lie in literal[0..literalRoom) and the
// output has outRoom bytes.
void expand_runs(const RunList& runs, const std::uint8_t* literal, std::size_t literalRoom, std::uint8_t* out,
                 std::size_t outRoom)
{
    const std::uint8_t* const literalEnd = literal + literalRoom;
    const std::uint8_t* const outEnd = out + outRoom;
    for (unsigned i = 0; i < runs.count; ++i) {
        const unsigned count = runs.run[i] & ~kFillFlag;
        const std::size_t outLeft = std::size_t(outEnd - out);
        if (runs.run[i] & kFillFlag) {
            fill_bytes(out, outLeft, *literal, count);
            literal += 1;
        } else {
            copy_bytes(out, outLeft, literal, std::size_t(literalEnd - literal), count);
            literal += count;
        }
        out += count;
    }
}

// Values of the coded literal section, written with a bound: values past the
// room are counted but dropped (the final count check rejects them anyway).
// Each value is a difference: the byte written is the place of the XOR of
// all values so far in the byte ordering.
class ValueSink {
public:
    ValueSink(const std::uint8_t (&order)[256], std::uint8_t* out, std::size_t room, long wanted)
        : order_(order), out_(out), room_(room), rest_(wanted)
    {
    }
    void put(unsigned v)
    {
        x_ ^= v;
        if (pos_ < room_)
            out_[pos_] = order_[x_];
        ++pos_;
        --rest_;
    }
    void put4(unsigned a, unsigned b, unsigned c, unsigned d)
    {
        if (pos_ + 4 <= room_) {
            const unsigned xa = x_ ^ a, xb = xa ^ b, xc = xb ^ c, xd = xc ^ d;
            out_[pos_] = order_[xa];
            out_[pos_ + 1] = order_[xb];
            out_[pos_ + 2] = order_[xc];
            out_[pos_ + 3] = order_[xd];
            x_ = xd;
            pos_ += 4;
            rest_ -= 4;
            return;
        }
        put(a), put(b), put(c), put(d);
    }
    long rest() const { return rest_; }

private:
    const std::uint8_t (&order_)[256];
    std::uint8_t* out_;
    std::size_t room_;
    long rest_;
    std::size_t pos_ = 0;
    unsigned x_ = 0;
};

// Number of 0 bits before a 1 bit (the 1 is taken), at most limit zeros.
unsigned read_unary(MsbBitReader& bits, unsigned limit)
{
    unsigned zeros = 0;
    while (zeros < limit && bits.read(1) == 0)
        ++zeros;
    return zeros;
}

// How a group code carries its four values. Field groups: a first field of
// first_width bits added to base, then three fields of width bits, each
// value shifted left by shift; for the table-2 groups the four numbers
// index table2 instead. Four zeros are the field group without fields.
// Table3 groups: one field of 7 bits (added to base) names all four values.
enum class GroupKind : std::uint8_t { Fields, Table3, Stored, StoredRun, Zeros };
struct GroupCode {
    GroupKind kind;
    std::uint8_t first_width;
    std::uint8_t width;
    std::uint8_t shift;
    std::uint16_t base;
    bool table2 = false;
};

constexpr std::array<GroupCode, 32> make_group_codes()
{
    std::array<GroupCode, 32> t{};
    t[0] = {GroupKind::Stored, 0, 0, 0, 0};
    t[1] = {GroupKind::StoredRun, 6, 0, 0, 0};
    for (unsigned g = 2; g < 4; ++g)
        t[g] = {GroupKind::Table3, 7, 0, 0, static_cast<std::uint16_t>((g - 2) * 128)};
    for (unsigned g = 4; g < 8; ++g)
        t[g] = {GroupKind::Fields, 4, 6, 2, static_cast<std::uint16_t>((g - 4) * 16)};
    for (unsigned g = 8; g < 16; ++g)
        t[g] = {GroupKind::Fields, 1, 4, 4, static_cast<std::uint16_t>((g - 8) * 2)};
    for (unsigned g = 16; g < 24; ++g)
        t[g] = {GroupKind::Fields, 2, 5, 0, static_cast<std::uint16_t>((g - 16) * 4), true};
    for (unsigned g = 24; g < 26; ++g)
        t[g] = {GroupKind::Fields, 4, 5, 3, static_cast<std::uint16_t>((g - 24) * 16)};
    t[26] = {GroupKind::Zeros, 0, 0, 0, 0};
    t[27] = {GroupKind::Fields, 0, 0, 0, 0};
    for (unsigned g = 28; g < 30; ++g)
        t[g] = {GroupKind::Fields, 2, 3, 5, static_cast<std::uint16_t>((g - 28) * 4)};
    for (unsigned g = 30; g < 32; ++g)
        t[g] = {GroupKind::Fields, 6, 7, 1, static_cast<std::uint16_t>((g - 30) * 64)};
    return t;
}
constexpr std::array<GroupCode, 32> kGroupCodes = make_group_codes();

// Every value a field group can give stays a byte, so table 2 is indexed
// within its 256 entries.
constexpr bool field_values_are_bytes()
{
    for (const GroupCode& g : kGroupCodes) {
        if (g.kind != GroupKind::Fields)
            continue;
        const unsigned first = (g.base + (1u << g.first_width) - 1) << g.shift;
        const unsigned other = ((1u << g.width) - 1) << g.shift;
        if (first > 255 || other > 255)
            return false;
    }
    return true;
}
static_assert(field_values_are_bytes());

// Copies n bytes from the bit stream, four at a time where possible.
void copy_stored(MsbBitReader& bits, ValueSink& sink, long n)
{
    for (; n >= 4; n -= 4) {
        const std::uint32_t v = bits.read(32);
        sink.put4(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    for (; n > 0; --n)
        sink.put(bits.read(8));
}

// Group 0: stored bytes in 4·(k + 1), or the end code. Returns 0 to go on,
// kEnded when the section ends, or an error code.
constexpr int kEnded = -2;

int read_stored_group(MsbBitReader& bits, ValueSink& sink)
{
    const unsigned k = read_unary(bits, 6);
    if (k == 6)
        return sink.rest() > 0 ? static_cast<int>(Msg::Vr8EarlyEnd) : kEnded;
    const long count = 4 * (static_cast<long>(k) + 1);
    if (sink.rest() <= count) {
        if (sink.rest() <= 4 * static_cast<long>(k))
            return static_cast<int>(Msg::SizeMismatch);
        copy_stored(bits, sink, sink.rest());
        return kEnded;
    }
    copy_stored(bits, sink, count);
    return zc::kOk;
}

// Group 26: 4·(k + 2) zeros, fewer when they complete the section.
int read_zero_group(MsbBitReader& bits, ValueSink& sink)
{
    const unsigned k = read_unary(bits, 5);
    if (k == 5)
        return static_cast<int>(Msg::Vr8ZeroGroup);
    const long count = 4 * (static_cast<long>(k) + 2);
    const bool last = sink.rest() <= count;
    for (long i = last ? sink.rest() : count; i > 0; --i)
        sink.put(0);
    return last ? kEnded : zc::kOk;
}

// The groups other than field groups; 0 to go on, or what ends the section.
int read_other_group(MsbBitReader& bits, const CxTables& tables, const GroupCode& group, ValueSink& sink)
{
    switch (group.kind) {
    case GroupKind::Table3: {
        const std::uint8_t* v = tables.table3[group.base + bits.read(7)];
        sink.put4(v[0], v[1], v[2], v[3]);
        return zc::kOk;
    }
    case GroupKind::Zeros:
        return read_zero_group(bits, sink);
    case GroupKind::Stored:
        return read_stored_group(bits, sink);
    case GroupKind::StoredRun: {
        const long n = bits.read(6);
        if (n == 0 || 4 * n > sink.rest())
            return static_cast<int>(Msg::SizeMismatch);
        copy_stored(bits, sink, 4 * n);
        return zc::kOk;
    }
    case GroupKind::Fields:
        break;
    }
    return static_cast<int>(Msg::BadData);  // not reached: field groups are read by read_groups
}

// Every byte mapped to itself: the field groups' numbers that are not looked
// up in table 2 go through it, so that the two take the same path.
constexpr std::array<std::uint8_t, 256> make_same_bytes()
{
    std::array<std::uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i)
        t[i] = static_cast<std::uint8_t>(i);
    return t;
}
constexpr std::array<std::uint8_t, 256> kSameByte = make_same_bytes();

// Decodes the group codes; ends with the end code or a final short group.
// Field groups, most of the groups of text, take no branch on their kind:
// the numbers are read as one field and looked up, in table 2 or in the
// table that keeps them.
int read_groups(MsbBitReader& bits, const CxTables& tables, ValueSink& sink)
{
    for (;;) {
        bits.refill();  // a field or table group takes at most 32 bits
        const GroupCode group = kGroupCodes[bits.read(5)];
        if (group.kind == GroupKind::Fields) [[likely]] {
            const unsigned w = group.width;
            const std::uint32_t v = bits.read(group.first_width + 3 * w);
            const std::uint32_t mask = (1u << w) - 1;
            const unsigned shift = group.shift;
            const unsigned a = (group.base + (v >> (3 * w))) << shift;
            const unsigned b = ((v >> (2 * w)) & mask) << shift;
            const unsigned c = ((v >> w) & mask) << shift;
            const unsigned d = (v & mask) << shift;
            const std::uint8_t* map = group.table2 ? tables.table2 : kSameByte.data();
            sink.put4(map[a], map[b], map[c], map[d]);
            continue;
        }
        const int rc = read_other_group(bits, tables, group, sink);
        if (rc != zc::kOk)
            return rc == kEnded ? zc::kOk : rc;
    }
}

}  // namespace

void vr8_literals(int* rc, const CxTables& tables, std::span<const std::uint8_t> section, std::span<std::uint8_t> out,
                  std::size_t value_count)
{
    if (value_count == 0 || out.size() < value_count) {
        *rc = static_cast<int>(Msg::BadData);
        return;
    }
    MsbBitReader bits(section);
    if (bits.read(3) != 0) {
        *rc = static_cast<int>(Msg::Vr8LiteralStart);
        return;
    }
    const unsigned first = bits.read(8);
    const unsigned check = bits.read(8);
    ValueSink sink(tables.table1, out.data(), out.size(), static_cast<long>(value_count));
    sink.put(first);
    if (int fault = read_groups(bits, tables, sink)) {
        *rc = fault;
        return;
    }
    if (sink.rest() < -3 || sink.rest() > 0) {
        *rc = static_cast<int>(Msg::SizeMismatch);
        return;
    }
    *rc = out[value_count - 1] == check ? zc::kOk : static_cast<int>(Msg::Vr8CheckByte);
}

void vr8_decode_piece(std::span<const std::uint8_t> piece, std::uint32_t, std::uint32_t, const CxTables& tables,
                      std::span<std::uint8_t> out, int* rc, std::size_t* produced)
{
    *produced = 0;
    MsbBitReader bits(piece);
    RunList runs;
    if ((*rc = read_runs(bits, runs)) != zc::kOk)
        return;
    if (runs.output > out.size()) {
        *rc = static_cast<int>(Msg::BadData);
        return;
    }
    const std::span<const std::uint8_t> section = piece.subspan(bits.finish());
    std::span<const std::uint8_t> literals = section;
    std::uint8_t scratch[kPieceScratchSize + 3];
    if (runs.literals < kStoredLiteralLimit) {
        if (section.size() < runs.literals) {
            *rc = static_cast<int>(Msg::BadData);
            return;
        }
    } else {
        if (runs.literals > kPieceScratchSize) {
            *rc = static_cast<int>(Msg::BadData);
            return;
        }
        vr8_literals(rc, tables, section, std::span<std::uint8_t>(scratch, runs.literals + 3), runs.literals);
        if (*rc != zc::kOk)
            return;
        literals = std::span<const std::uint8_t>(scratch, runs.literals);
    }
    expand_runs(runs, literals.data(), literals.size(), out.data(), out.size());
    *produced = runs.output;
}
