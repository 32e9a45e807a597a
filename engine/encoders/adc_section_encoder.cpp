#include "encoders/adc_section_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "encoders/adc_encoder.h"
#include "support/byte_words.h"

namespace {

using namespace adc;

// Writes bits most significant first. The bits gather in a 64-bit word and
// leave four bytes at a time; the last ones leave in finish().
class BitWriter {
public:
    BitWriter(std::uint8_t* out, std::uint32_t capacity) : out_(out), capacity_(capacity) {}

    // n from 1 to 32.
    void put(std::uint32_t value, int n)
    {
        acc_ = (acc_ << n) | (value & (0xFFFFFFFFu >> (32 - n)));
        pending_ += n;
        if (pending_ >= 32) {
            pending_ -= 32;
            emit_word(std::uint32_t(acc_ >> pending_));
        }
    }
    void put_bit(std::uint32_t bit) { put(bit, 1); }
    // Writes the bits still held, the last byte filled up with 0 bits.
    void finish()
    {
        while (pending_ >= 8) {
            pending_ -= 8;
            emit(std::uint8_t(acc_ >> pending_));
        }
        if (pending_ > 0) {
            emit(std::uint8_t(acc_ << (8 - pending_)));
            pending_ = 0;
        }
    }
    bool overflow() const { return overflow_ || size_ + std::uint64_t(pending_ + 7) / 8 > capacity_; }
    std::uint32_t bytes() const { return std::uint32_t(size_ + std::uint64_t(pending_ + 7) / 8); }

private:
    void emit_word(std::uint32_t word)
    {
        if (size_ + 4 <= capacity_) {
            out_[size_] = std::uint8_t(word >> 24);
            out_[size_ + 1] = std::uint8_t(word >> 16);
            out_[size_ + 2] = std::uint8_t(word >> 8);
            out_[size_ + 3] = std::uint8_t(word);
            size_ += 4;
            return;
        }
        for (int shift = 24; shift >= 0; shift -= 8)
            emit(std::uint8_t(word >> shift));
    }
    void emit(std::uint8_t byte)
    {
        if (size_ < capacity_)
            out_[size_] = byte;
        else
            overflow_ = true;
        ++size_;
    }

    std::uint8_t* out_;
    std::uint32_t capacity_;
    std::uint64_t size_ = 0;
    std::uint64_t acc_ = 0;
    int pending_ = 0;
    bool overflow_ = false;
};

constexpr std::uint32_t kMaxAnnounced = 1024;   // keeps stale pending entries harmless
constexpr std::uint32_t kMaxDistance = 1023;    // ten distance bits
constexpr std::uint32_t kNiceLength = 16;       // a code this long ends the search for explicit distances
constexpr std::uint32_t kRunFullSearch = 8;     // literals of a run looked at one by one
constexpr std::uint32_t kRunSkipMaxMask = 3;    // then every second, then every fourth position
constexpr std::uint32_t kPhraseSearch = 4096;   // ring entries that stay linked
// Phrase lists: phrases of 2 to kHashedLength - 1 bytes are filed by their
// length and a hash of all their bytes, longer ones under kHashedLength by
// the hash of their first kHashedLength bytes.
constexpr std::uint32_t kHashedLength = 16;
constexpr int kHashBits = 12;
constexpr std::uint32_t kExactVisits = 2;      // entries looked at per list of one length
constexpr std::uint32_t kLongVisits = 4;       // of the list of the longest phrases

// Running hash of a phrase's bytes, and its list key for a phrase length.
std::uint32_t hash_step(std::uint32_t h, std::uint8_t byte) { return (h ^ byte) * 0x01000193u; }
std::uint32_t exact_key(std::uint32_t h, std::uint32_t length)
{
    return (std::min(length, kHashedLength) - 2) << kHashBits | (h * 0x9E3779B1u) >> (32 - kHashBits);
}
static_assert(((kHashedLength - 1) << kHashBits) < AdcSlotLists::kUnfiled);
constexpr std::uint32_t kRunScan = 64;          // bytes a run-completion search looks ahead
constexpr std::uint32_t kHashMask = (1u << 14) - 1;
// A position so far back that no explicit distance reaches it: the entry
// of a hash not yet seen in the section.
constexpr std::int32_t kNoPosition = -(1 << 20);
// What a literal is taken to cost when a code is weighed against the bytes
// it replaces, with its share of the run's start and end codes. One figure
// for all: costs by the literals' ranks chose no better codes.
constexpr long kLiteralBits = 10;

// Longest announcement limit for marked positions `reach` bytes ahead of the
// writer: they must stay within 1024 of it, so that no slot of the pending
// table is shared by two positions the decoder has still to pass.
std::uint32_t reach_limit(std::uint64_t reach)
{
    if (reach >= kMaxAnnounced)
        return 0;
    if (reach + kMarkedPositions > kMaxAnnounced)
        return std::uint32_t(kMaxAnnounced - reach);
    return kMaxAnnounced;
}

void file_slot(AdcSlotLists& lists, std::uint32_t slot, std::uint32_t key, AdcPhrase entry)
{
    const auto link = std::int16_t(slot);
    AdcSlotLists::Node& node = lists.node[slot];
    node.key = std::uint16_t(key);
    node.entry = entry;
    node.prev = -1;
    node.next = lists.head[key];
    if (node.next >= 0)
        lists.node[node.next].prev = link;
    else
        lists.filled[key >> 6] |= 1ull << (key & 63);
    lists.head[key] = link;
}

void unfile_slot(AdcSlotLists& lists, std::uint32_t slot)
{
    AdcSlotLists::Node& node = lists.node[slot];
    if (node.key == AdcSlotLists::kUnfiled)
        return;
    if (node.prev >= 0)
        lists.node[node.prev].next = node.next;
    else if ((lists.head[node.key] = node.next) < 0)
        lists.filled[node.key >> 6] &= ~(1ull << (node.key & 63));
    if (node.next >= 0)
        lists.node[node.next].prev = node.prev;
    node.key = AdcSlotLists::kUnfiled;
}

enum class Kind { None, Phrase, Match, ShortMatch };

struct Choice {
    Kind kind = Kind::None;
    std::uint32_t length = 0;   // bytes the item produces
    int bits = 0;               // cost of the item
    long savings = -1000000;    // literal cost of the bytes minus bits
    // Phrase.
    std::uint32_t index = 0;
    std::int32_t adjust = 0;    // -1 run completion
    // Match.
    std::uint32_t distance = 0;
    bool periodCode = false;
    bool predicted = false;     // predicted byte in front of the match
};

// What the decoder state will be when the choice is read: the current state,
// or the state after the literal run that is under way ends.
struct Outlook {
    bool afterRun;
    bool predict;
    std::uint32_t indexShift;   // ring entries the run end will add
};

int length_extra_bits(std::uint32_t length)
{
    if (length <= 8)
        return 0;
    if (length <= 16)
        return 1;
    return length <= 48 ? 4 : 9;
}

int adjust_bits(std::uint32_t coded)
{
    if (coded <= 3)
        return 2;
    if (coded <= 7)
        return 4;
    if (coded <= 15)
        return 6;
    if (coded <= 47)
        return 9;
    return coded <= 175 ? 12 : 21;
}

class SectionEncoder {
public:
    SectionEncoder(AdcSectionModel& model, const std::uint8_t* data, std::uint32_t length, BitWriter& bits,
                   std::uint32_t* counts)
        : m_(model), data_(data), n_(length), bits_(bits), counts_(counts)
    {
        std::memcpy(m_.rankTable, kInitialRanking, 256);
        std::memset(m_.pendingEnd, 0, sizeof m_.pendingEnd);
        std::memset(m_.pendingDistance, 0, sizeof m_.pendingDistance);
        std::memset(m_.pendingLength, 0, sizeof m_.pendingLength);
        for (int g = 0; g < 8; ++g) {
            groupSize_[g] = kInitialGroupSize;
            groupWidth_[g] = kInitialGroupWidth[g];
        }
        update_group_bases();
        index_runs();
        index_matches();
    }

    // Leaves the search tables empty for the next section: only the
    // entries this section filed are cleared.
    ~SectionEncoder()
    {
        const std::uint32_t slots = std::min<std::uint32_t>(head_ + 1, kRingSize);
        for (std::uint32_t slot = 0; slot < slots; ++slot)
            if (const std::uint32_t key = m_.exact.node[slot].key; key != AdcSlotLists::kUnfiled) {
                m_.exact.head[key] = -1;
                m_.exact.filled[key >> 6] = 0;
                m_.exact.node[slot].key = AdcSlotLists::kUnfiled;
            }
        const std::uint32_t indexed = n_ > 2 ? n_ - 2 : 0;
        if (indexed * 4 > std::size(m_.lastAt))
            std::fill(std::begin(m_.lastAt), std::end(m_.lastAt), kNoPosition);
        else
            for (std::uint32_t p = 0; p < indexed; ++p)
                m_.lastAt[chain_key(p)] = kNoPosition;
        std::fill(std::begin(m_.longest), std::end(m_.longest), std::uint8_t(0));
    }
    SectionEncoder(const SectionEncoder&) = delete;
    SectionEncoder& operator=(const SectionEncoder&) = delete;

    bool run();

private:
    // --- decoder model -------------------------------------------------
    std::uint32_t pair_at(std::uint32_t p) const { return std::uint32_t(data_[p]) << 8 | data_[p + 1]; }
    bool covered(std::uint32_t p) const { return p < m_.pendingEnd[p & kPendingMask]; }
    // Key of the three bytes at p in the explicit-distance table.
    std::uint32_t chain_key(std::uint32_t p) const
    {
        return (pair_at(p) << 8 | data_[p + 2]) * 2654435761u >> 18 & kHashMask;
    }
    std::uint32_t rank_of(std::uint8_t byte) const
    {
        const auto* at = static_cast<const std::uint8_t*>(std::memchr(m_.rankTable, byte, 256));
        return 255u - std::uint32_t(at - m_.rankTable);
    }
    void count(int family) { ++counts_[family]; }
    // The index group an index falls in: the groups whose base it reaches,
    // counted without a branch.
    int group_of(std::uint32_t index) const
    {
        int g = 0;
        for (int i = 1; i < 8; ++i)
            g += index >= groupBase_[i] ? 1 : 0;
        return g;
    }
    void update_group_bases()
    {
        std::uint32_t sum = 0;
        for (int g = 0; g < 8; ++g) {
            groupBase_[g] = sum;
            sum += groupSize_[g];
        }
        groupTotal_ = sum;
    }
    // Length of the common prefix of data_ at `from` and at `at`, up to
    // limit.
    std::uint32_t common(std::uint32_t from, std::uint32_t at, std::uint32_t limit) const
    {
        return common_prefix(data_ + from, data_ + at, limit);
    }
    // Bytes from `at` that equal those one distance back (forward copy).
    bool copy_is_exact(std::uint32_t at, std::uint32_t distance, std::uint32_t count) const
    {
        if (distance == 0 || distance > at || at + count > n_)
            return false;
        return common(at - distance, at, count) == count;
    }
    void index_runs()
    {
        m_.runEnd[n_] = n_;
        m_.nextTriple[n_] = n_;
        std::uint32_t next = n_;
        for (std::uint32_t p = n_; p-- > 0;) {
            m_.runEnd[p] = (p + 1 < n_ && data_[p + 1] == data_[p]) ? m_.runEnd[p + 1] : p + 1;
            if (m_.runEnd[p] - p >= 3)
                next = p;
            m_.nextTriple[p] = next;
        }
    }
    void announce(std::uint64_t start, std::int64_t length, std::uint32_t distance);
    void replay(std::uint32_t slot);
    void predicted_byte();
    void record_run(std::uint32_t runStart, std::uint32_t runEnd);
    void set_ring(std::uint32_t slot, AdcPhrase entry);
    void move_ring(std::uint32_t from, std::uint32_t to);
    void unlink(std::uint32_t slot);

    // --- choosing ------------------------------------------------------
    std::uint32_t repeat_length(std::uint32_t at, std::uint32_t distance, std::uint32_t limit) const;
    std::uint32_t match_length(std::uint32_t at, std::uint32_t distance) const;
    int item_bits(Kind kind, std::int32_t adjust, bool afterRun) const;
    int index_bits(std::uint32_t index) const;
    void consider(Choice& best, Choice candidate, std::uint32_t at) const;
    Choice best_choice(const Outlook& outlook);
    void phrase_choices(Choice& best, const Outlook& outlook);
    void match_choices(Choice& best, const Outlook& outlook);
    void index_matches();
    bool code_possible(std::uint32_t at);

    // --- emitting ------------------------------------------------------
    void put_item(Kind kind, std::int32_t adjust);
    bool put_index(std::uint32_t index, std::int32_t adjust);
    void put_literal(std::uint32_t rank, std::uint32_t lengthBefore);
    void emit_match(const Choice& c);
    bool emit_phrase(const Choice& c);
    void emit_escape();
    void literal_run();
    void emit_end();

    AdcSectionModel& m_;
    const std::uint8_t* data_;
    std::uint32_t n_;
    BitWriter& bits_;
    std::uint32_t* counts_;
    bool failed_ = false;
    const RunTables runs_{m_.runEnd, m_.nextTriple};

    std::uint32_t pos_ = 0;
    std::uint32_t head_ = 1;
    std::uint64_t horizon_ = 0;
    std::uint32_t period_ = 1;
    bool predict_ = false;
    bool afterRun_ = false;
    bool escape_ = false;
    int balance_ = 0;
    std::uint32_t wideCount_ = 0;
    bool narrow_ = false;
    std::uint32_t literalCount_ = 0;
    std::uint32_t groupSize_[8];
    std::uint32_t groupWidth_[8];
    std::uint32_t groupBase_[8];
    std::uint32_t groupTotal_ = 0;
    std::uint32_t growGroup_ = 1;
    int misses_ = 0;                // far phrases that would have paid
    bool wantGrowth_ = false;
    Choice afterRunChoice_;         // the code a literal run ended for
    bool haveAfterRunChoice_ = false;
};

// ---------------------------------------------------------------------------
// Decoder model

void SectionEncoder::announce(std::uint64_t start, std::int64_t length, std::uint32_t distance)
{
    afterRun_ = false;
    const std::int64_t signedEnd = std::int64_t(start) + length;
    if (signedEnd > 0)
        horizon_ = std::max(horizon_, std::uint64_t(signedEnd));
    if (length <= 0)
        return;  // marks no position
    const std::uint64_t end = std::uint64_t(signedEnd);
    const std::uint32_t storedEnd = std::uint32_t(std::min<std::uint64_t>(end, 0xFFFFFFFFu));
    const std::uint64_t marked = std::min<std::uint64_t>(std::uint64_t(length), kMarkedPositions);
    for (std::uint64_t q = start; q < start + marked && q <= kMaxSectionOutput; ++q) {
        const std::uint32_t slot = std::uint32_t(q) & kPendingMask;
        m_.pendingEnd[slot] = storedEnd;
        m_.pendingDistance[slot] = distance;
        m_.pendingLength[slot] = std::int32_t(length);
    }
}

// The decoder replays on its own; the encoder checks the bytes and decides
// how the repetition is announced for the next period.
void SectionEncoder::replay(std::uint32_t slot)
{
    afterRun_ = false;
    const std::uint32_t distance = m_.pendingDistance[slot];
    const std::int64_t length = m_.pendingLength[slot];
    const std::uint32_t copied = m_.pendingEnd[slot] - pos_;
    if (!copy_is_exact(pos_, distance, copied)) {
        failed_ = true;
        return;
    }
    pos_ += copied;
    const std::uint64_t start = std::uint64_t(std::int64_t(pos_) + distance - length);
    std::uint32_t next = 0;
    if (start > pos_ && distance >= 2 && distance <= kMaxDistance)
        next = repeat_length(std::uint32_t(start), distance,
                             std::min(distance - 1, reach_limit(start - pos_)));
    if (next > 0 && std::int64_t(next) > length + 1061)
        next = std::uint32_t(length + 1061);
    if (next > 0 && std::int64_t(next) < length - 1061)
        next = 0;
    if (next == 0) {
        bits_.put(0b00, 2);
        count(kAdcReplayStop);
    } else if (std::int64_t(next) == length) {
        bits_.put_bit(1);
        count(kAdcReplayAgain);
        announce(start, length, distance);
    } else {
        const std::int64_t delta = std::int64_t(next) - length;
        const std::uint32_t size = std::uint32_t(delta < 0 ? -delta : delta);
        bits_.put(0b01, 2);
        bits_.put_bit(delta < 0 ? 1 : 0);
        if (size == 1) {
            bits_.put_bit(0);
        } else {
            bits_.put_bit(1);
            if (size <= 5) {
                bits_.put(size - 2, 3);
            } else if (size <= 37) {
                bits_.put(4 + (size - 6) / 16, 3);
                bits_.put((size - 6) % 16, 4);
            } else {
                bits_.put(6 + (size - 38) / 512, 3);
                bits_.put((size - 38) % 512, 9);
            }
        }
        count(kAdcReplayDelta);
        announce(start, std::int64_t(next), distance);
    }
    predicted_byte();
}

void SectionEncoder::predicted_byte()
{
    predict_ = true;
    const std::uint32_t p = pos_;
    if (covered(p))
        return;
    const std::uint32_t slot = (p + 1) & kPendingMask;
    if (m_.pendingEnd[slot] <= p)
        return;
    const std::uint32_t distance = m_.pendingDistance[slot];
    if (p >= n_ || distance == 0 || distance > p) {
        failed_ = true;
        return;
    }
    const std::uint8_t base = data_[p - distance];
    const std::uint8_t value = data_[p];
    if (value == std::uint8_t(base + 1)) {
        bits_.put_bit(0);
    } else if ((value & 0xF0) == (base & 0xF0)) {
        bits_.put(0b10, 2);
        bits_.put(value & 0x0F, 4);
    } else {
        bits_.put(0b11, 2);
        bits_.put(value, 8);
    }
    count(kAdcPredictedByte);
    ++pos_;
}

void SectionEncoder::record_run(std::uint32_t runStart, std::uint32_t runEnd)
{
    for (std::uint32_t at = runStart; at < runEnd; ++at) {
        set_ring(head_ & kRingMask, AdcPhrase{std::uint16_t(at), 2});
        ++head_;
    }
    predict_ = false;
}

// Writes a ring entry and files its slot under the phrase's first byte, so
// that the phrase search only looks at entries that can match.
void SectionEncoder::set_ring(std::uint32_t slot, AdcPhrase entry)
{
    unlink(slot);
    m_.phraseRing[slot] = entry;
    if (entry.length < 2)
        return;
    const std::uint32_t hashed = std::min<std::uint32_t>(entry.length, kHashedLength);
    if (std::uint32_t(entry.offset) + hashed <= n_) {
        std::uint32_t h = 0;
        for (std::uint32_t i = 0; i < hashed; ++i)
            h = hash_step(h, data_[entry.offset + i]);
        file_slot(m_.exact, slot, exact_key(h, entry.length), entry);
        std::uint8_t& longest = m_.longest[pair_at(entry.offset)];
        longest = std::max(longest, std::uint8_t(hashed));
    }
}

// Moves a ring entry to another slot; it keeps its list keys.
void SectionEncoder::move_ring(std::uint32_t from, std::uint32_t to)
{
    unlink(to);
    const AdcPhrase entry = m_.phraseRing[from];
    m_.phraseRing[to] = entry;
    if (const std::uint32_t key = m_.exact.node[from].key; key != AdcSlotLists::kUnfiled) {
        unfile_slot(m_.exact, from);
        file_slot(m_.exact, to, key, entry);
    }
}

void SectionEncoder::unlink(std::uint32_t slot)
{
    unfile_slot(m_.exact, slot);
}

// ---------------------------------------------------------------------------
// Choosing

// Longest length (up to limit) that may be announced at `at` with this
// distance: it must replay correctly when reached, or lie wholly beyond the
// section and past the position the predicted-byte test looks at.
std::uint32_t SectionEncoder::repeat_length(std::uint32_t at, std::uint32_t distance, std::uint32_t limit) const
{
    if (std::uint64_t(at) >= std::uint64_t(n_) + 2)
        return limit;
    if (at >= n_ || at < distance || distance == 0)
        return 0;
    return common(at - distance, at, std::min(limit, n_ - at));
}

// Longest match at `at` from one distance back whose announcement one
// distance later replays correctly; shorter than the distance.
std::uint32_t SectionEncoder::match_length(std::uint32_t at, std::uint32_t distance) const
{
    if (distance < 2 || distance > kMaxDistance || distance > at || at >= n_)
        return 0;
    std::uint32_t limit = std::min({distance - 1, reach_limit(distance), n_ - at});
    limit = common(at - distance, at, limit);
    return repeat_length(at + distance, distance, limit);
}

int SectionEncoder::item_bits(Kind kind, std::int32_t adjust, bool afterRun) const
{
    if (kind == Kind::Match || kind == Kind::ShortMatch)
        return afterRun ? 3 : 4;
    if (adjust == 0)
        return 1;
    if (adjust == 1)
        return afterRun ? 3 : 4;
    return afterRun || balance_ > 0 ? 2 : 3;  // read adjust
}

int SectionEncoder::index_bits(std::uint32_t index) const
{
    return 4 + int(groupWidth_[group_of(index)]);
}

void SectionEncoder::consider(Choice& best, Choice candidate, std::uint32_t at) const
{
    candidate.savings = long(candidate.length) * kLiteralBits - candidate.bits;
    // A one-byte match announces its byte once more two bytes later, where it
    // replays for a bit or two.
    if (candidate.kind == Kind::ShortMatch) {
        const std::uint32_t copied = candidate.length - (candidate.predicted ? 1 : 0);
        const std::uint32_t again = at + candidate.length + candidate.distance - copied;
        if (again + copied <= n_)
            candidate.savings += long(copied) * kLiteralBits - 2;
    }
    if (candidate.savings > best.savings)
        best = candidate;
}

void SectionEncoder::phrase_choices(Choice& best, const Outlook& outlook)
{
    const std::uint32_t at = pos_;
    const std::uint32_t room = n_ - at;
    if (room < 2)
        return;
    const std::uint32_t entries = head_ - 1;  // ring entries made in this section
    const std::uint32_t reachable = std::min<std::uint32_t>(groupTotal_, kRingSize);
    const std::uint32_t searchEnd = std::min<std::uint32_t>({2 * groupTotal_, kPhraseSearch, entries + 1});
    // Without an entry of three bytes or more under the same first two
    // bytes only the two-byte phrases are looked at.
    const bool onlyPairs = room < 3 || m_.longest[pair_at(at)] < 3;
    const bool beforeHorizon = at < horizon_;
    const std::uint32_t horizonStep = beforeHorizon ? 1 : 0;
    // The lists to look at: one per phrase length that fits here, the
    // longest first; only the non-empty ones.
    std::int32_t heads[kHashedLength + 1];
    std::uint32_t allowed[kHashedLength + 1];
    int lists = 0;
    {
        // No list holds phrases longer than the longest filed under the
        // same two bytes.
        const std::uint32_t most = onlyPairs ? 2 : std::min({kHashedLength, room, std::uint32_t(m_.longest[pair_at(at)])});
        // The non-empty lists as bits by length, gathered without a branch.
        std::uint32_t byLength[kHashedLength + 1];
        std::uint32_t filled = 0;
        std::uint32_t h = hash_step(0, data_[at]);
        for (std::uint32_t length = 2; length <= most; ++length) {
            h = hash_step(h, data_[at + length - 1]);
            const std::uint32_t key = exact_key(h, length);
            byLength[length] = key;
            filled |= std::uint32_t(m_.exact.has(key)) << length;
        }
        while (filled != 0) {
            const auto length = std::uint32_t(31 - std::countl_zero(filled));
            filled &= ~(1u << length);
            heads[lists] = m_.exact.head[byLength[length]];
            allowed[lists] = length == kHashedLength ? kLongVisits : kExactVisits;
            ++lists;
        }
    }
    if (lists == 0)
        return;
    const auto literals = [](std::uint32_t length) { return long(length) * kLiteralBits; };
    const int adjustOneBits = item_bits(Kind::Phrase, 1, outlook.afterRun);
    const int readAdjustBits = item_bits(Kind::Phrase, 2, outlook.afterRun);
    long farBest = -1000000;
    for (int list = 0; list < lists; ++list) {
        std::int32_t next = heads[list];
        for (std::uint32_t visits = 0; next >= 0 && visits < allowed[list]; ++visits) {
            const auto slot = std::uint32_t(next);
            const AdcSlotLists::Node& node = m_.exact.node[slot];
            next = node.next;
            const std::uint32_t index = (head_ - slot) & kRingMask;
            if (index >= kPhraseSearch) {
                unlink(slot);  // it only gets older until it is written again
                continue;
            }
            const std::uint32_t coded = index + outlook.indexShift;
            const AdcPhrase e = node.entry;
            if (index == 0 || index >= searchEnd || coded >= kRingSize || e.offset >= at)
                continue;
            const std::uint32_t length = e.length;
            const std::uint32_t same = common(e.offset, at, std::min<std::uint32_t>(room, 0xFFFF));
            if (same < length)
                continue;  // every form copies the whole phrase first
            const int indexBits = index_bits(std::min(coded, groupTotal_ - 1));
            // Phrase as it is, one byte longer, or with a read length change.
            std::int32_t adjust = 0;
            std::uint32_t produced = length;
            int bits = 1 + indexBits;
            long savings = literals(length) - bits;
            if (same >= length + 1u) {
                const int b = adjustOneBits + indexBits;
                if (const long s1 = literals(length + 1) - b; s1 > savings)
                    adjust = 1, produced = length + 1, bits = b, savings = s1;
            }
            if (same >= length + 2u) {
                constexpr std::uint32_t kMaxCoded = 65711;
                const std::uint32_t more = std::min(same - length, kMaxCoded - horizonStep);
                const int b = readAdjustBits + adjust_bits(more + horizonStep) + indexBits;
                if (const long s2 = literals(length + more) - b; s2 > savings)
                    adjust = std::int32_t(more), produced = length + more, bits = b, savings = s2;
            }
            // Run completion: the phrase up to a run of three equal bytes,
            // then that byte up to where the run ends one period back. Its
            // copy must begin with the whole phrase and stay within `same`.
            if (beforeHorizon && m_.nextTriple[e.offset + length] - e.offset <= same) {
                RunCompletion plan;
                if (plan_run_completion(data_, at, e.offset, length, period_, plan, kRunScan, &runs_)) {
                    const std::uint64_t total = std::uint64_t(plan.copyLength) + plan.fillLength;
                    if (total > 0 && total <= room && plan.copyLength <= same) {
                        bool sameFill = true;
                        for (std::uint32_t i = 0; i < plan.fillLength && sameFill; ++i)
                            sameFill = data_[at + plan.copyLength + i] == plan.fillByte;
                        const int b = readAdjustBits + 2 + indexBits;
                        if (const long s3 = literals(std::uint32_t(total)) - b; sameFill && s3 > savings)
                            adjust = -1, produced = std::uint32_t(total), bits = b, savings = s3;
                    }
                }
            }
            if (coded >= reachable) {
                farBest = std::max(farBest, savings);
            } else if (savings > best.savings) {
                // Field by field: a whole new Choice stored here would be
                // read back in pieces at once.
                best.kind = Kind::Phrase;
                best.index = coded;
                best.adjust = adjust;
                best.length = produced;
                best.bits = bits;
                best.savings = savings;
                best.distance = 0;
                best.periodCode = false;
                best.predicted = false;
            }
        }
    }
    if (farBest > best.savings + 8 && ++misses_ >= 3 && groupTotal_ < kPhraseSearch)
        wantGrowth_ = true;
}

// A quick look whether any code but a literal can start at `at`: a phrase
// needs an entry with the same first two bytes, a match its first bytes one
// period, two bytes or a chained distance back.
bool SectionEncoder::code_possible(std::uint32_t at)
{
    if (at + 2 > n_)
        return at < n_ && at >= 2 && data_[at] == data_[at - 2];
    if ((at + 3 <= n_ && m_.longest[pair_at(at)] >= 3) ||
        m_.exact.has(exact_key(hash_step(hash_step(0, data_[at]), data_[at + 1]), 2)))
        return true;
    if (at >= 2 && data_[at] == data_[at - 2])
        return true;
    if (period_ >= 2 && period_ <= at && pair_at(at) == pair_at(at - period_))
        return true;
    return at + 2 < n_ && m_.nearest[at] != 0;
}

// For every position of three bytes: how far back the last position with
// the same three bytes (by their hash) lies, 0 when none lies within reach
// of an explicit distance. One pass before the section is coded.
void SectionEncoder::index_matches()
{
    const std::uint32_t end = n_ > 2 ? n_ - 2 : 0;
    for (std::uint32_t p = 0; p < end; ++p) {
        std::int32_t& last = m_.lastAt[chain_key(p)];
        const auto back = std::uint32_t(std::int32_t(p) - last);
        m_.nearest[p] = std::uint16_t(back <= kMaxDistance ? back : 0);
        last = std::int32_t(p);
    }
}

void SectionEncoder::match_choices(Choice& best, const Outlook& outlook)
{
    const std::uint32_t at = pos_;
    const int item = item_bits(Kind::Match, 0, outlook.afterRun);
    // Period match, possibly with a predicted byte in front (both need
    // their first two bytes to repeat).
    const auto repeats = [&](std::uint32_t p, std::uint32_t distance) {
        return distance <= p && p + 1 < n_ && data_[p] == data_[p - distance] && data_[p + 1] == data_[p + 1 - distance];
    };
    if (period_ >= 2) {
        const std::uint32_t length = repeats(at, period_) ? match_length(at, period_) : 0;
        if (length >= 2) {
            Choice c;
            c.kind = Kind::Match;
            c.distance = period_;
            c.periodCode = true;
            c.length = length;
            c.bits = item + 5 + length_extra_bits(length) + (outlook.predict ? 1 : 0);
            consider(best, c, at);
        }
        if (outlook.predict && at + 1 < n_ && period_ <= at) {
            const std::uint8_t base = data_[at - period_];
            const std::uint8_t value = data_[at];
            const int predictedBits = value == std::uint8_t(base + 1) ? 2 : ((value & 0xF0) == (base & 0xF0) ? 6 : 0);
            const std::uint32_t rest = predictedBits > 0 && repeats(at + 1, period_) ? match_length(at + 1, period_) : 0;
            if (predictedBits > 0 && rest >= 2) {
                Choice c;
                c.kind = Kind::Match;
                c.distance = period_;
                c.periodCode = true;
                c.predicted = true;
                c.length = rest + 1;
                c.bits = item + 5 + length_extra_bits(rest) + predictedBits;
                consider(best, c, at);
            }
        }
    }
    // One byte from two back.
    if (at >= 2 && data_[at] == data_[at - 2] && match_length(at, 2) >= 1) {
        Choice c;
        c.kind = Kind::ShortMatch;
        c.distance = 2;
        c.length = 1;
        c.bits = item + 5;
        consider(best, c, at);
    }
    // An explicit distance: the last position with the same three bytes
    // (they rarely pay against phrases, which cost less), unless a cheaper
    // code covers enough already.
    if (at + 2 >= n_)
        return;
    if (best.kind != Kind::None && best.length >= kNiceLength)
        return;
    const std::uint32_t distance = m_.nearest[at];
    const std::uint32_t candidate = at - distance;
    if (distance == 0 || distance == period_ || data_[at] != data_[candidate] ||
        data_[at + 1] != data_[candidate + 1] || data_[at + 2] != data_[candidate + 2])
        return;
    const std::uint32_t length = match_length(at, distance);
    if (length >= 3) {
        Choice c;
        c.kind = Kind::Match;
        c.distance = distance;
        c.length = length;
        c.bits = item + 2 + 10 + 4 + length_extra_bits(length);
        consider(best, c, at);
    }
}

Choice SectionEncoder::best_choice(const Outlook& outlook)
{
    Choice best;
    phrase_choices(best, outlook);
    match_choices(best, outlook);
    return best;
}

// ---------------------------------------------------------------------------
// Emitting

void SectionEncoder::put_item(Kind kind, std::int32_t adjust)
{
    if (kind == Kind::Phrase && adjust == 0) {
        bits_.put_bit(0);
    } else if (afterRun_) {
        if (kind == Kind::Match || kind == Kind::ShortMatch)
            bits_.put(0b110, 3);
        else if (adjust == 1)
            bits_.put(0b111, 3);
        else
            bits_.put(0b10, 2);
    } else if (kind == Kind::Match || kind == Kind::ShortMatch) {
        bits_.put(0b1110, 4);
    } else if (kind == Kind::None) {  // literal run
        bits_.put(balance_ <= 0 ? 0b10 : 0b110, balance_ <= 0 ? 2 : 3);
    } else if (adjust == 1) {
        bits_.put(0b1111, 4);
    } else {
        bits_.put(balance_ <= 0 ? 0b110 : 0b10, balance_ <= 0 ? 3 : 2);
    }
}

bool SectionEncoder::put_index(std::uint32_t index, std::int32_t adjust)
{
    const int w0 = int(groupWidth_[0]);
    const int w7 = int(groupWidth_[7]);
    if (escape_) {
        escape_ = false;
        if (adjust == 0 && index < (8u << w0)) {
            bits_.put(index >> w0, 4);
            bits_.put(index & ((1u << w0) - 1), w0);
            return true;
        }
        if (index < groupBase_[7] || index - groupBase_[7] >= groupSize_[7])
            return false;
        const std::uint32_t value = index - groupBase_[7];
        const int width = adjust == 0 ? w7 - 3 : w7 - 4;
        bits_.put((adjust == 0 ? 8 : 0) + (value >> width), 4);
        if (width > 0)
            bits_.put(value & ((1u << width) - 1), width);
        return true;
    }
    if (index >= groupTotal_)
        return false;
    const int g = group_of(index);
    const std::uint32_t value = index - groupBase_[g];
    const int width = int(groupWidth_[g]);
    bits_.put(kGroupFirstSelector[g] + (value >> width), 4);
    bits_.put(value & ((1u << width) - 1), width);
    return true;
}

void SectionEncoder::emit_escape()
{
    put_item(Kind::Phrase, 0);
    put_index(0, 0);
    predict_ = false;
    const std::uint32_t g = growGroup_;
    groupSize_[g] *= 2;
    groupWidth_[g] += 1;
    growGroup_ = kNextGroup[g];
    update_group_bases();
    escape_ = true;
    count(kAdcEscape);
}

bool SectionEncoder::emit_phrase(const Choice& c)
{
    // Grow the index groups first when far phrases keep paying and the
    // index can be coded in the escape layout afterwards.
    if (wantGrowth_ && c.adjust == 0 && groupSize_[growGroup_] <= 0x3FFF) {
        const std::uint32_t g = growGroup_;
        const int w0 = int(groupWidth_[0]) + (g == 0 ? 1 : 0);
        std::uint32_t sizes[8];
        std::memcpy(sizes, groupSize_, sizeof sizes);
        sizes[g] *= 2;
        std::uint32_t base7 = 0;
        for (int i = 0; i < 7; ++i)
            base7 += sizes[i];
        if (c.index < (8u << w0) || (c.index >= base7 && c.index - base7 < sizes[7])) {
            emit_escape();
            wantGrowth_ = false;
            misses_ = 0;
        }
    }
    const std::int32_t adjust = c.adjust;
    put_item(Kind::Phrase, adjust);
    if (adjust != 0 && adjust != 1) {
        const std::uint32_t coded = adjust < 0 ? 2 : std::uint32_t(adjust) + (pos_ < horizon_ ? 1 : 0);
        if (coded <= 3) {
            bits_.put(coded - 2, 2);
        } else if (coded <= 7) {
            bits_.put(2, 2);
            bits_.put(coded - 4, 2);
        } else {
            bits_.put(3, 2);
            if (coded <= 15) {
                bits_.put(coded - 8, 4);
            } else if (coded <= 47) {
                bits_.put(8 + (coded - 16) / 8, 4);
                bits_.put((coded - 16) % 8, 3);
            } else if (coded <= 175) {
                bits_.put(12 + (coded - 48) / 64, 4);
                bits_.put((coded - 48) % 64, 6);
            } else {
                bits_.put(14 + (coded - 176) / 32768, 4);
                bits_.put((coded - 176) % 32768, 15);
            }
        }
    }
    if (!put_index(c.index, adjust))
        return false;
    predict_ = false;
    afterRun_ = false;
    const std::uint32_t slot = (head_ - c.index) & kRingMask;
    const AdcPhrase entry = m_.phraseRing[slot];
    if (adjust < 0) {
        count(kAdcRunCompletion);
        pos_ += c.length;
    } else {
        count(adjust == 0 ? kAdcPhraseAdjust0 : adjust == 1 ? kAdcPhraseAdjust1 : kAdcPhraseReadAdjust);
        const std::uint32_t first = pos_;
        std::uint32_t length = entry.length + std::uint32_t(adjust);
        if (length != c.length)
            return false;
        pos_ += length;
        bool record = true;
        if (adjust == 0) {
            if (covered(pos_))
                record = false;
            else
                ++length;
        }
        if (record && length < first) {
            move_ring(slot, head_ & kRingMask);
            set_ring(slot, AdcPhrase{std::uint16_t(first), std::uint16_t(length)});
            ++head_;
        }
    }
    if (adjust != 0 && adjust != 1)
        ++balance_;
    return true;
}

void SectionEncoder::emit_match(const Choice& c)
{
    put_item(Kind::Match, 0);
    std::uint32_t length = c.kind == Kind::ShortMatch ? 1 : c.length - (c.predicted ? 1 : 0);
    std::uint32_t distance = c.distance;
    if (c.kind == Kind::ShortMatch || c.periodCode) {
        bits_.put_bit(0);
    } else {
        bits_.put(0b11, 2);
        bits_.put(distance, 10);
        predict_ = false;
    }
    if (length <= 8) {
        bits_.put(length - 1, 4);
    } else if (length <= 16) {
        bits_.put(8 + (length - 9) / 2, 4);
        bits_.put((length - 9) % 2, 1);
    } else if (length <= 48) {
        bits_.put(12 + (length - 17) / 16, 4);
        bits_.put((length - 17) % 16, 4);
    } else {
        bits_.put(14 + (length - 49) / 512, 4);
        bits_.put((length - 49) % 512, 9);
    }
    if (length == 1) {
        distance = 2;
        predict_ = false;
        count(kAdcMatchShort);
    } else {
        count(c.periodCode ? kAdcMatchPeriod : kAdcMatchDistance);
    }
    period_ = updated_period(period_, distance);
    if (predict_) {
        predict_ = false;
        if (c.predicted) {
            const std::uint8_t base = data_[pos_ - period_];
            const std::uint8_t value = data_[pos_];
            bits_.put_bit(0);
            if (value == std::uint8_t(base + 1)) {
                bits_.put_bit(0);
            } else {
                bits_.put_bit(1);
                bits_.put(value & 0x0F, 4);
            }
            count(kAdcMatchPredicted);
            ++pos_;
        } else {
            bits_.put_bit(1);
        }
    } else if (c.predicted) {
        failed_ = true;
        return;
    }
    announce(std::uint64_t(pos_) + distance, length, distance);
    if (!copy_is_exact(pos_, distance, length)) {
        failed_ = true;
        return;
    }
    pos_ += length;
    predicted_byte();
}

// Literal of rank r; lengthBefore is the number of literals of the run so far.
void SectionEncoder::put_literal(std::uint32_t r, std::uint32_t lengthBefore)
{
    if (r >= 128)
        count(kAdcLiteralWide);
    if (lengthBefore == 0) {
        if (wideCount_ < kWideLimit) {
            narrow_ = true;
            if (r < 16) {
                bits_.put(16 + r, 5);
            } else if (r < 32) {
                bits_.put(r / 2, 5), bits_.put(r % 2, 1);
            } else if (r < 64) {
                bits_.put(r / 8, 5), bits_.put(r % 8, 3);
            } else if (r < 96) {
                bits_.put(2, 5), bits_.put(r - 64, 5);
            } else {
                narrow_ = false;
                ++wideCount_;
                if (r < 128)
                    bits_.put(3, 5), bits_.put(r - 96, 5);
                else
                    bits_.put(r / 64 - 2, 5), bits_.put(r % 64, 6);
            }
        } else {
            narrow_ = false;
            if (r < 32)
                bits_.put(16 + r / 2, 5), bits_.put(r % 2, 1);
            else if (r < 64)
                bits_.put(r / 4, 5), bits_.put(r % 4, 2);
            else if (r < 128)
                bits_.put(r / 16, 5), bits_.put(r % 16, 4);
            else
                bits_.put(r / 32 - 4, 5), bits_.put(r % 32, 5);
        }
        return;
    }
    if (narrow_) {
        if (r < 16) {
            bits_.put(16 + r, 5);
        } else if (r < 32) {
            bits_.put(r / 2, 5), bits_.put(r % 2, 1);
        } else if (r < 64) {
            bits_.put(r / 8, 5), bits_.put(r % 8, 3);
        } else if (r < 96) {
            bits_.put(2, 5), bits_.put(r - 64, 5);
        } else {
            narrow_ = false;
            ++wideCount_;
            if (r < 128)
                bits_.put(3, 5), bits_.put(r - 96, 5);
            else if (lengthBefore >= 5)
                bits_.put(1, 5), bits_.put(r - 128, 7);
            else if (r >= 192)
                bits_.put(1, 5), bits_.put(r - 192, 6);
            else
                bits_.put(0, 5), bits_.put(r - 128, 6);
        }
        return;
    }
    if (r < 32)
        bits_.put(32 + r, 6);
    else if (r < 64)
        bits_.put(r / 2, 6), bits_.put(r % 2, 1);
    else if (r < 128)
        bits_.put(r / 8, 6), bits_.put(r % 8, 3);
    else if (lengthBefore < 5)
        bits_.put(r / 16 - 8, 6), bits_.put(r % 16, 4);
    else
        bits_.put(r / 32, 6), bits_.put(r % 32, 5);
}

void SectionEncoder::literal_run()
{
    put_item(Kind::None, 0);
    --balance_;
    count(kAdcLiteralRun);
    const std::uint32_t runStart = pos_;
    std::uint32_t length = 0;
    std::uint32_t misses = 0, skipMask = 0;
    for (;;) {
        const std::uint8_t byte = data_[pos_];
        const std::uint32_t rank = rank_of(byte);
        put_literal(rank, length);
        ++length;
        const std::uint32_t step = promotion_step(rank, length, literalCount_);
        if (step != 0)
            promote_literal(m_.rankTable, rank, step);
        literalCount_ = next_literal_count(literalCount_);
        ++pos_;
        if (covered(pos_)) {
            const std::uint32_t slot = pos_ & kPendingMask;
            period_ = updated_period(period_, m_.pendingDistance[slot]);
            record_run(runStart, pos_);
            --head_;
            count(kAdcRunEndCovered);
            replay(slot);
            return;
        }
        bool end = pos_ == n_;
        // In a long run of bytes that nothing else codes, look at fewer
        // positions: the run goes on where none is looked at.
        if (!end && (misses < kRunFullSearch || ((length - kRunFullSearch) & skipMask) == 0) && code_possible(pos_)) {
            const Choice next = best_choice(Outlook{true, false, length});
            end = next.kind != Kind::None && next.savings > 0;
            if (end) {
                afterRunChoice_ = next;
                haveAfterRunChoice_ = true;
            }
            if (!end && ++misses >= kRunFullSearch)
                skipMask = std::min<std::uint32_t>(skipMask * 2 + 1, kRunSkipMaxMask);
        }
        if (length < 6) {
            bits_.put_bit(end ? 1 : 0);
        } else if (end) {
            bits_.put(0, narrow_ ? 5 : 4);
            count(kAdcRunEndCode);
        }
        if (end) {
            afterRun_ = true;
            record_run(runStart, pos_);
            return;
        }
    }
}

void SectionEncoder::emit_end()
{
    put_item(Kind::Phrase, 1);
    put_index(0, 1);
    count(kAdcEndCode);
}

bool SectionEncoder::run()
{
    bits_.put(data_[0], 8);
    pos_ = 1;
    set_ring(head_ & kRingMask, AdcPhrase{0, 2});
    head_ = 2;
    while (!failed_ && !bits_.overflow()) {
        while (covered(pos_) && !failed_) {
            const std::uint32_t slot = pos_ & kPendingMask;
            period_ = updated_period(period_, m_.pendingDistance[slot]);
            replay(slot);
        }
        if (failed_ || pos_ > n_)
            return false;
        if (pos_ == n_) {
            emit_end();
            break;
        }
        Choice choice = best_choice(Outlook{afterRun_, predict_, 0});
        // After a run the code it ended for is still there, even when the
        // search does not find it again among the entries the run added.
        if (afterRun_ && haveAfterRunChoice_ && (choice.kind == Kind::None || choice.savings < afterRunChoice_.savings))
            choice = afterRunChoice_;
        haveAfterRunChoice_ = false;
        const bool literal = choice.kind == Kind::None || (choice.savings <= 0 && !afterRun_);
        if (literal) {
            if (afterRun_)
                return false;  // no code can follow a run here
            literal_run();
        } else if (choice.kind == Kind::Phrase) {
            if (!emit_phrase(choice))
                return false;
        } else {
            emit_match(choice);
        }
    }
    return !failed_ && !bits_.overflow() && pos_ == n_;
}

}  // namespace

void adc_section_model_init(AdcSectionModel& model)
{
    std::fill(std::begin(model.lastAt), std::end(model.lastAt), kNoPosition);
    std::fill(std::begin(model.longest), std::end(model.longest), std::uint8_t(0));
    std::fill(std::begin(model.exact.head), std::end(model.exact.head), -1);
    std::fill(std::begin(model.exact.filled), std::end(model.exact.filled), 0ull);
    for (auto& node : model.exact.node)
        node.key = AdcSlotLists::kUnfiled;
}

std::uint32_t adc_encode_section(AdcSectionModel& model, const std::uint8_t* data, std::uint32_t length,
                                 std::uint8_t* out, std::uint32_t capacity, std::uint32_t* counts,
                                 bool* modelFailed)
{
    if (length == 0 || length > kMaxSectionOutput)
        return 0;
    BitWriter bits(out, capacity);
    SectionEncoder encoder(model, data, length, bits, counts);
    const bool done = encoder.run();
    bits.finish();
    if (!done || bits.overflow()) {
        if (modelFailed != nullptr && !bits.overflow())
            *modelFailed = true;
        return 0;
    }
    return bits.bytes();
}
