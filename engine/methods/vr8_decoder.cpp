// VR8 piece decoder. A piece is a bit string of run codes (literal runs and
// fills) followed, from the next whole byte, by the literal bytes the runs
// take: stored as they are when there are fewer than 16, otherwise coded as
// differences of their values in a fixed byte ordering, in groups of four.
#include "methods/cx_decoders.h"
#include "methods/vr8_bits.h"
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

// Reads one run code; false at the end code.
bool read_run(Vr8Bits& bits, unsigned& count, bool& fill)
{
    const unsigned k = bits.read(4);
    fill = false;
    if (k < 4) {
        count = k + 1;
    } else if (k < 8) {
        count = k - 1;
        fill = true;
    } else {
        switch (k) {
        case 8: count = bits.read(3) + 5; break;
        case 9: count = bits.read(3) + 13; break;
        case 10: count = bits.read(3) + 7; fill = true; break;
        case 11: count = bits.read(3) + 15; fill = true; break;
        case 12: count = bits.read(6) + 21; break;
        case 13: count = bits.read(6) + 23; fill = true; break;
        case 14:
            fill = bits.read(1) == 1;
            count = bits.read(11) + (fill ? 87 : 85);
            break;
        default: return false;
        }
    }
    return true;
}

int read_runs(Vr8Bits& bits, RunList& runs)
{
    if (bits.read(1) != 1)
        return static_cast<int>(Msg::BadData);
    bits.read(3);
    for (;;) {
        unsigned count = 0;
        bool fill = false;
        const bool more = read_run(bits, count, fill);
        if (bits.overrun())  // the bit string runs past the piece
            return static_cast<int>(Msg::BadData);
        if (!more)
            return zc::kOk;
        if (runs.count == kMaxRuns)
            return static_cast<int>(Msg::Vr8BadData);
        runs.run[runs.count++] = static_cast<std::uint16_t>(count | (fill ? kFillFlag : 0));
        runs.literals += fill ? 1 : count;
        runs.output += count;
    }
}

void expand_runs(const RunList& runs, const std::uint8_t* literal, std::uint8_t* out)
{
    for (unsigned i = 0; i < runs.count; ++i) {
        const unsigned count = runs.run[i] & ~kFillFlag;
        if (runs.run[i] & kFillFlag) {
            std::memset(out, *literal++, count);
        } else if (count <= 4) {  // short literal runs are the common case
            for (unsigned k = 0; k < count; ++k)
                out[k] = literal[k];
            literal += count;
        } else {
            std::memcpy(out, literal, count);
            literal += count;
        }
        out += count;
    }
}

// Values of the coded literal section, written with a bound: values past the
// room are counted but dropped (the final count check rejects them anyway).
class ValueSink {
public:
    ValueSink(std::uint8_t* out, std::size_t room, long wanted) : out_(out), room_(room), rest_(wanted) {}
    void put(unsigned v)
    {
        if (pos_ < room_)
            out_[pos_] = static_cast<std::uint8_t>(v);
        ++pos_;
        --rest_;
    }
    void put4(unsigned a, unsigned b, unsigned c, unsigned d)
    {
        if (pos_ + 4 <= room_) {
            out_[pos_] = static_cast<std::uint8_t>(a);
            out_[pos_ + 1] = static_cast<std::uint8_t>(b);
            out_[pos_ + 2] = static_cast<std::uint8_t>(c);
            out_[pos_ + 3] = static_cast<std::uint8_t>(d);
            pos_ += 4;
            rest_ -= 4;
            return;
        }
        put(a), put(b), put(c), put(d);
    }
    long rest() const { return rest_; }

private:
    std::uint8_t* out_;
    std::size_t room_;
    long rest_;
    std::size_t pos_ = 1;  // value 0 is read before the groups
};

// Number of 0 bits before a 1 bit (the 1 is taken), at most limit zeros.
unsigned read_unary(Vr8Bits& bits, unsigned limit)
{
    unsigned zeros = 0;
    while (zeros < limit && bits.read(1) == 0)
        ++zeros;
    return zeros;
}

// How a group code carries its four values. Scaled groups: a first field
// of first_width bits added to base, then three fields of width bits, each
// value shifted left by shift. Table groups: the fields index table2 or, for
// table3, one field of 7 bits names all four values.
enum class GroupKind : std::uint8_t { Stored, StoredRun, Table3, Scaled, Table2, Zeros, FourZeros };
struct GroupCode {
    GroupKind kind;
    std::uint8_t first_width;
    std::uint8_t width;
    std::uint8_t shift;
    std::uint16_t base;
};

constexpr std::array<GroupCode, 32> make_group_codes()
{
    std::array<GroupCode, 32> t{};
    t[0] = {GroupKind::Stored, 0, 0, 0, 0};
    t[1] = {GroupKind::StoredRun, 6, 0, 0, 0};
    for (unsigned g = 2; g < 4; ++g)
        t[g] = {GroupKind::Table3, 7, 0, 0, static_cast<std::uint16_t>((g - 2) * 128)};
    for (unsigned g = 4; g < 8; ++g)
        t[g] = {GroupKind::Scaled, 4, 6, 2, static_cast<std::uint16_t>((g - 4) * 16)};
    for (unsigned g = 8; g < 16; ++g)
        t[g] = {GroupKind::Scaled, 1, 4, 4, static_cast<std::uint16_t>((g - 8) * 2)};
    for (unsigned g = 16; g < 24; ++g)
        t[g] = {GroupKind::Table2, 2, 5, 0, static_cast<std::uint16_t>((g - 16) * 4)};
    for (unsigned g = 24; g < 26; ++g)
        t[g] = {GroupKind::Scaled, 4, 5, 3, static_cast<std::uint16_t>((g - 24) * 16)};
    t[26] = {GroupKind::Zeros, 0, 0, 0, 0};
    t[27] = {GroupKind::FourZeros, 0, 0, 0, 0};
    for (unsigned g = 28; g < 30; ++g)
        t[g] = {GroupKind::Scaled, 2, 3, 5, static_cast<std::uint16_t>((g - 28) * 4)};
    for (unsigned g = 30; g < 32; ++g)
        t[g] = {GroupKind::Scaled, 6, 7, 1, static_cast<std::uint16_t>((g - 30) * 64)};
    return t;
}
constexpr std::array<GroupCode, 32> kGroupCodes = make_group_codes();

// Copies n bytes from the bit stream, four at a time where possible.
void copy_stored(Vr8Bits& bits, ValueSink& sink, long n)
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

int read_stored_group(Vr8Bits& bits, ValueSink& sink)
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
int read_zero_group(Vr8Bits& bits, ValueSink& sink)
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

// Decodes the group codes; ends with the end code or a final short group.
int read_groups(Vr8Bits& bits, const CxTables& tables, ValueSink& sink)
{
    for (;;) {
        const GroupCode group = kGroupCodes[bits.read(5)];
        int rc = zc::kOk;
        switch (group.kind) {
        case GroupKind::Scaled: {
            const unsigned w = group.width;
            const std::uint32_t v = bits.read(group.first_width + 3 * w);
            const std::uint32_t mask = (1u << w) - 1;
            sink.put4((group.base + (v >> (3 * w))) << group.shift, ((v >> (2 * w)) & mask) << group.shift,
                      ((v >> w) & mask) << group.shift, (v & mask) << group.shift);
            break;
        }
        case GroupKind::Table2: {
            const std::uint32_t v = bits.read(2 + 15);
            const std::uint8_t* t = tables.table2;
            sink.put4(t[group.base + (v >> 15)], t[(v >> 10) & 31], t[(v >> 5) & 31], t[v & 31]);
            break;
        }
        case GroupKind::Table3: {
            const std::uint8_t* v = tables.table3[group.base + bits.read(7)];
            sink.put4(v[0], v[1], v[2], v[3]);
            break;
        }
        case GroupKind::FourZeros:
            sink.put4(0, 0, 0, 0);
            break;
        case GroupKind::Zeros:
            rc = read_zero_group(bits, sink);
            break;
        case GroupKind::Stored:
            rc = read_stored_group(bits, sink);
            break;
        case GroupKind::StoredRun: {
            const long n = bits.read(6);
            if (n == 0 || 4 * n > sink.rest())
                return static_cast<int>(Msg::SizeMismatch);
            copy_stored(bits, sink, 4 * n);
            break;
        }
        }
        if (rc != zc::kOk)
            return rc == kEnded ? zc::kOk : rc;
    }
}

// Each value is the XOR of the differences so far; the output byte is its
// place in the byte ordering.
void undo_differences(const std::uint8_t (&order)[256], std::uint8_t* d, std::size_t count)
{
    std::uint8_t table[256];
    std::memcpy(table, order, sizeof table);  // a local copy: no aliasing with d
    unsigned x = 0;
    for (std::size_t k = 0; k < count; ++k) {
        x ^= d[k];
        d[k] = table[x];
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
    Vr8Bits bits(section);
    if (bits.read(3) != 0) {
        *rc = static_cast<int>(Msg::Vr8LiteralStart);
        return;
    }
    std::uint8_t* d = out.data();
    d[0] = static_cast<std::uint8_t>(bits.read(8));
    const unsigned check = bits.read(8);
    ValueSink sink(d, out.size(), static_cast<long>(value_count) - 1);
    if (int fault = read_groups(bits, tables, sink)) {
        *rc = fault;
        return;
    }
    if (sink.rest() < -3 || sink.rest() > 0) {
        *rc = static_cast<int>(Msg::SizeMismatch);
        return;
    }
    // Undo the differences in place: each value is the XOR of the previous
    // ones, mapped through the byte ordering.
    undo_differences(tables.table1, d, value_count);
    *rc = d[value_count - 1] == check ? zc::kOk : static_cast<int>(Msg::Vr8CheckByte);
}

void vr8_decode_piece(std::span<const std::uint8_t> piece, std::uint32_t, std::uint32_t, const CxTables& tables,
                      std::span<std::uint8_t> out, int* rc, std::size_t* produced)
{
    *produced = 0;
    Vr8Bits bits(piece);
    RunList runs;
    if ((*rc = read_runs(bits, runs)) != zc::kOk)
        return;
    if (runs.output > out.size()) {
        *rc = static_cast<int>(Msg::BadData);
        return;
    }
    const std::span<const std::uint8_t> section = piece.subspan(bits.byte_position());
    const std::uint8_t* literal = section.data();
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
        literal = scratch;
    }
    expand_runs(runs, literal, out.data());
    *produced = runs.output;
}
