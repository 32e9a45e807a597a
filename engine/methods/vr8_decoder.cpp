// VR8 piece decoder. A piece is a bit string of run codes (literal runs and
// fills) followed, from the next whole byte, by the literal bytes the runs
// take: stored as they are when there are fewer than 16, otherwise coded as
// differences of their values in a fixed byte ordering, in groups of four.
#include "methods/cx_codecs.h"
#include "methods/vr8_bits.h"
#include "support/codes.h"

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
        return cxc::kBadData;
    bits.read(3);
    for (;;) {
        unsigned count = 0;
        bool fill = false;
        const bool more = read_run(bits, count, fill);
        if (bits.overrun())  // the bit string runs past the piece
            return cxc::kBadData;
        if (!more)
            return zc::kOk;
        if (runs.count == kMaxRuns)
            return cxc::kTooManyRuns;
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
    void put4(unsigned a, unsigned b, unsigned c, unsigned d) { put(a), put(b), put(c), put(d); }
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

// One group whose four values are a first value and three scaled numbers.
void put_scaled(Vr8Bits& bits, ValueSink& sink, unsigned first, unsigned width, unsigned scale)
{
    const unsigned a = bits.read(width), b = bits.read(width), c = bits.read(width);
    sink.put4(first, a * scale, b * scale, c * scale);
}

// Decodes the group codes; ends with the end code or a final short group.
int read_groups(Vr8Bits& bits, const CxTables& tables, ValueSink& sink)
{
    for (;;) {
        const unsigned g = bits.read(5);
        if (g == 0) {
            const unsigned k = read_unary(bits, 6);
            if (k == 6)
                return sink.rest() > 0 ? cxc::kEarlyEnd : zc::kOk;
            const long count = 4 * (static_cast<long>(k) + 1);
            if (sink.rest() <= count) {
                if (sink.rest() <= 4 * static_cast<long>(k))
                    return cxc::kLiteralCount;
                for (long i = sink.rest(); i > 0; --i)
                    sink.put(bits.read(8));
                return zc::kOk;
            }
            for (long i = 0; i < count; ++i)
                sink.put(bits.read(8));
        } else if (g == 1) {
            const long n = bits.read(6);
            if (n == 0 || 4 * n > sink.rest())
                return cxc::kLiteralCount;
            for (long i = 0; i < 4 * n; ++i)
                sink.put(bits.read(8));
        } else if (g < 4) {
            const std::uint8_t* v = tables.table3[(g - 2) * 128 + bits.read(7)];
            sink.put4(v[0], v[1], v[2], v[3]);
        } else if (g < 8) {
            put_scaled(bits, sink, ((g - 4) * 16 + bits.read(4)) * 4, 6, 4);
        } else if (g < 16) {
            put_scaled(bits, sink, ((g - 8) * 2 + bits.read(1)) * 16, 4, 16);
        } else if (g < 24) {
            const unsigned first = tables.table2[(g - 16) * 4 + bits.read(2)];
            const unsigned a = bits.read(5), b = bits.read(5), c = bits.read(5);
            sink.put4(first, tables.table2[a], tables.table2[b], tables.table2[c]);
        } else if (g < 26) {
            put_scaled(bits, sink, ((g - 24) * 16 + bits.read(4)) * 8, 5, 8);
        } else if (g == 26) {
            const unsigned k = read_unary(bits, 5);
            if (k == 5)
                return cxc::kZeroGroup;
            const long count = 4 * (static_cast<long>(k) + 2);
            if (sink.rest() <= count) {
                for (long i = sink.rest(); i > 0; --i)
                    sink.put(0);
                return zc::kOk;
            }
            for (long i = 0; i < count; ++i)
                sink.put(0);
        } else if (g == 27) {
            sink.put4(0, 0, 0, 0);
        } else if (g < 30) {
            put_scaled(bits, sink, ((g - 28) * 4 + bits.read(2)) * 32, 3, 32);
        } else {
            put_scaled(bits, sink, ((g - 30) * 64 + bits.read(6)) * 2, 7, 2);
        }
    }
}

}  // namespace

void vr8_literals(int* rc, const CxTables& tables, std::span<const std::uint8_t> section, std::span<std::uint8_t> out,
                  std::size_t value_count)
{
    if (value_count == 0 || out.size() < value_count) {
        *rc = cxc::kBadData;
        return;
    }
    Vr8Bits bits(section);
    if (bits.read(3) != 0) {
        *rc = cxc::kLiteralStart;
        return;
    }
    std::uint8_t* d = out.data();
    d[0] = static_cast<std::uint8_t>(bits.read(8));
    const unsigned check = bits.read(8);
    ValueSink sink(d, out.size(), static_cast<long>(value_count) - 1);
    if (int code = read_groups(bits, tables, sink)) {
        *rc = code;
        return;
    }
    if (sink.rest() < -3 || sink.rest() > 0) {
        *rc = cxc::kLiteralCount;
        return;
    }
    // Undo the differences in place: each value is the XOR of the previous
    // ones, mapped through the byte ordering.
    unsigned x = d[0];
    for (std::size_t k = 0; k + 1 < value_count; ++k) {
        const unsigned next = d[k + 1];
        d[k] = tables.table1[x];
        x ^= next;
    }
    d[value_count - 1] = tables.table1[x];
    *rc = d[value_count - 1] == check ? zc::kOk : cxc::kCheckByte;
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
        *rc = cxc::kBadData;
        return;
    }
    const std::span<const std::uint8_t> section = piece.subspan(bits.byte_position());
    const std::uint8_t* literal = section.data();
    std::uint8_t scratch[kPieceScratchSize + 3];
    if (runs.literals < kStoredLiteralLimit) {
        if (section.size() < runs.literals) {
            *rc = cxc::kBadData;
            return;
        }
    } else {
        if (runs.literals > kPieceScratchSize) {
            *rc = cxc::kBadData;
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
