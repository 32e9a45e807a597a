/*
 * Encrypts or decrypts one block in place and makes or compares its three tags. A mask taken from
 * frame[0..21] covers the last four header bytes and the check word; once plain, header and check
 * word give the block's keys and two byte tables. The payload then runs through two AES chains,
 * whose final values, the header and the member chain go into the tags. Tag 3 moves the member
 * chain on, so the blocks of a member must pass through in order.
 */
#include "archive/crypto/aes_block.h"

#include "archive/crypto/aes_payload_mask.h"
#include "archive/crypto/aes_tables.h"
#include "archive/crypto/lane_mix.h"
#include "archive/format.h"

#include <algorithm>
#include <cstring>

#include "support/cpu_features.h"

#if ZOLT_HAVE_AES_PATHS || ZOLT_HAVE_VBMI_PATHS
#include <immintrin.h>
#endif

namespace {

constexpr std::size_t kPayloadOffset = 26;
const Lane kK32a = lane_from(archive::kK32.data());
const Lane kK32b = lane_from(archive::kK32.data() + 16);

Lane c64_lane(std::size_t offset) { return lane_from(archive::kC64.data() + offset); }

// Everything one block derives from the member keys and its header.
struct BlockState {
    Lane q;
    AesSchedule kb1, kb2, kb3, kb4, kb5;
    Lane e1, e2, e3, e4, e5;
    std::array<std::uint8_t, 256> w1, w2;

    ~BlockState() { secure_wipe(this, sizeof *this); }
};

// The four mask words for frame[22..25] and the check word, from frame[0..21].
Lane header_mask(const AesKeys& keys, const std::uint8_t* f)
{
    // Together the pieces fill the 80-byte state. Only frame[0..21] is read, with bytes 6..13
    // going in twice, so the mask comes out the same whether frame[22..25] is masked or plain.
    const AesArchiveKeys& a = keys.archive;
    const AesMemberKeys& m = keys.member;
    MixState st;
    st.put(0, m.m1.data(), 8);
    st.put(8, aes_encrypt(m.km4, lane_xor(m.m4, lane_join(a.p7.data(), f))));
    st.put(24, aes_encrypt(m.km3, lane_xor(lane_join(f + 8, m.m3.data()), a.p2)));
    st.put(40, aes_encrypt(m.km2, lane_xor(lane_join(m.m3.data() + 8, f + 6), m.m2)));
    st.put(56, f + 14, 8);
    st.put(64, a.p1.data(), 8);
    st.put(72, m.m1.data() + 8, 8);
    lane_mix(st);
    return aes_encrypt(m.km1, st.lane4());
}

// Q from the plain header and check word; the block keys and values.
void derive_block_keys(const AesKeys& keys, const std::uint8_t* f, const std::uint8_t* check,
                       BlockState& b)
{
    // Check word and header alternate to fill exactly 64 bytes, 4 + 26 + 4 + 26 + 4, with m0
    // behind them. Both must be plain by now, or decryption would arrive at other keys than
    // encryption.
    const AesArchiveKeys& a = keys.archive;
    const AesMemberKeys& m = keys.member;
    MixState st;
    st.put(0, check, 4);
    st.put(4, f, 26);
    st.put(30, check, 4);
    st.put(34, f, 26);
    st.put(60, check, 4);
    st.put(MixState::kLane4, m.m0);
    lane_mix(st);
    b.q = st.lane4();

    auto chain_key = [&](const AesSchedule& km, const Lane& mv, AesSchedule& kb, Lane& e) {
        Lane t = aes_encrypt(km, lane_xor(mv, b.q));
        aes_expand(kb, t);
        e = aes_encrypt(kb, lane_xor(t, a.p2));
    };
    chain_key(m.km2, m.m2, b.kb1, b.e1);
    chain_key(m.km3, m.m3, b.kb2, b.e2);
    chain_key(m.km4, m.m4, b.kb3, b.e3);
    // kb4 leaves the pattern of chain_key: it is expanded from m1 XOR Q itself, and the encryption
    // under km1 goes only into e4.
    aes_expand(b.kb4, lane_xor(m.m1, b.q));
    b.e4 = aes_encrypt(b.kb4, lane_xor(aes_encrypt(m.km1, lane_xor(m.m1, b.q)), a.p2));
    // Needs kb4 and e4 from above. kb5 serves only to make e5, which takes p1 where the other
    // values take p2.
    Lane t = aes_encrypt(b.kb4, lane_xor(b.e4, b.q));
    aes_expand(b.kb5, t);
    b.e5 = aes_encrypt(b.kb5, lane_xor(t, a.p1));
}

// W1: the member table turned right by Q[0] bytes, then each 32-byte row k
// turned left by Q[8 - k] bits. W2: built from the block values.
void build_block_tables(const AesKeys& keys, BlockState& b)
{
    const AesArchiveKeys& a = keys.archive;
    const AesMemberKeys& m = keys.member;
    const Lane xs[4] = {m.m1, m.m2, m.m3, m.m4};
    const Lane ys[4] = {b.e4, b.e1, b.e2, b.e3};
    build_lane_table(a.p7, a.p2, a.p1, xs, ys, b.w2);

    // With Q[0] = 3, mt[0] lands in w1[3] and mt[253] in w1[0]. The member table stays unchanged,
    // since the next block starts from it again.
    for (std::size_t i = 0; i < 256; ++i)
        b.w1[(i + b.q[0]) % 256] = m.mt[i];
    for (std::size_t k = 0; k < 8; ++k)
        rotate_row_left({b.w1.data() + 32 * k, 32}, b.q[8 - k]);
}

// After each unit of 256 bytes W2 is regrouped from its quarters and W1
// rotated; both are fixed byte permutations, taken from the procedure once
// (entry i: the byte that moves to place i).
struct TablePermutations {
    std::array<std::uint8_t, 256> w2, w1;
};

constexpr TablePermutations make_table_permutations()
{
    TablePermutations p{};
    // W2: the quarters in the order 2, 0, 3, 1, then sixteen groups of
    // sixteen bytes from the end backwards, nine bytes of each to the front
    // and seven to the back.
    std::array<std::uint8_t, 256> t{};
    for (std::size_t i = 0; i < 64; ++i) {
        t[i] = static_cast<std::uint8_t>(128 + i);
        t[64 + i] = static_cast<std::uint8_t>(i);
        t[128 + i] = static_cast<std::uint8_t>(192 + i);
        t[192 + i] = static_cast<std::uint8_t>(64 + i);
    }
    // Group 0 starts at 244 and wraps: t[251..255] and t[0..3] go to the front, t[244..250] to
    // places 249..255. So w2[0] = t[251] = 64 + 59 = 123. The starts run 244 down to 20, then 228
    // down to 4; the fronts fill places 0..143 and the backs 144..255.
    for (std::size_t g = 0; g < 16; ++g) {
        const std::size_t start = g < 8 ? 244 - 32 * g : 228 - 32 * (g - 8);
        for (std::size_t j = 0; j < 9; ++j)
            p.w2[9 * g + j] = t[(start + 7 + j) % 256];
        for (std::size_t j = 0; j < 7; ++j)
            p.w2[249 - 7 * g + j] = t[(start + j) % 256];
    }
    // W1: bytes 23.., then 7..22, then 0..6.
    for (std::size_t i = 0; i < 233; ++i)
        p.w1[i] = static_cast<std::uint8_t>(23 + i);
    for (std::size_t i = 0; i < 16; ++i)
        p.w1[233 + i] = static_cast<std::uint8_t>(7 + i);
    for (std::size_t i = 0; i < 7; ++i)
        p.w1[249 + i] = static_cast<std::uint8_t>(i);
    return p;
}

constexpr TablePermutations kTablePermutations = make_table_permutations();

constexpr bool permutes_every_byte(const std::array<std::uint8_t, 256>& p)
{
    bool seen[256] = {};
    for (std::uint8_t from : p)
        seen[from] = true;
    for (bool s : seen)
        if (!s)
            return false;
    return true;
}
static_assert(permutes_every_byte(kTablePermutations.w2) && permutes_every_byte(kTablePermutations.w1));

void permute_table_portable(std::array<std::uint8_t, 256>& table, const std::array<std::uint8_t, 256>& from)
{
    std::array<std::uint8_t, 256> moved;
    for (std::size_t i = 0; i < 256; ++i)
        moved[i] = table[from[i]];
    table = moved;
}

#if ZOLT_HAVE_VBMI_PATHS
// The table as four 64-byte vectors: each 64 bytes of the result are two
// two-vector byte permutes (places 0..127 and 128..255), the index's top bit
// choosing between them.
ZOLT_TARGET_VBMI void permute_table_vbmi(std::array<std::uint8_t, 256>& table,
                                        const std::array<std::uint8_t, 256>& from)
{
    const std::uint8_t* t = table.data();
    const __m512i t0 = _mm512_loadu_si512(t), t1 = _mm512_loadu_si512(t + 64);
    const __m512i t2 = _mm512_loadu_si512(t + 128), t3 = _mm512_loadu_si512(t + 192);
    __m512i moved[4];
    for (int k = 0; k < 4; ++k) {
        // The permute uses the low seven bits of an index byte. Index 200 gives 72, which is place
        // 72 in low and place 200 in high; its set top bit then picks high.
        const __m512i index = _mm512_loadu_si512(from.data() + 64 * k);
        const __m512i low = _mm512_permutex2var_epi8(t0, index, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, index, t3);
        const __mmask64 upper = _mm512_movepi8_mask(index);  // places 128..255
        moved[k] = _mm512_mask_blend_epi8(upper, low, high);
    }
    for (int k = 0; k < 4; ++k)
        _mm512_storeu_si512(table.data() + 64 * k, moved[k]);
}
#endif

void permute_table(std::array<std::uint8_t, 256>& table, const std::array<std::uint8_t, 256>& from)
{
#if ZOLT_HAVE_VBMI_PATHS
    if (cpu::has_vbmi()) {
        permute_table_vbmi(table, from);
        return;
    }
#endif
    permute_table_portable(table, from);
}

// After each unit: W2 and W1 rearranged, and a lane of each permuted.
void rearrange_tables(BlockState& b)
{
    // The order matters: lane_permute works on the bytes that have just arrived at 8..23 of W2 and
    // 0..15 of W1.
    permute_table(b.w2, kTablePermutations.w2);
    lane_permute(b.w2.data() + 8);
    permute_table(b.w1, kTablePermutations.w1);
    lane_permute(b.w1.data());
}

// The two chains over the payload: A authenticates the ciphertext, B is the
// keystream; every 16-byte step costs one AES encryption on each.
struct PayloadChains {
    Lane a, b;
};

// What the payload steps carry from one step to the next: the chains, the
// previous step's plain value r and the high half of its ciphertext z.
struct StepState {
    PayloadChains chains;
    Lane r;
    std::uint8_t z[8];
};

// One step per 16 bytes of y, with row `row` of the block tables onwards:
// c is the ciphertext; A takes z and the first half of c, B the previous r.
void payload_steps_portable(const BlockState& b, StepState& s, std::uint8_t* y, std::size_t steps, bool decrypt)
{
    // Each call begins at row 0 of the tables, and 16 steps use up their 256 bytes, so steps must
    // not exceed 16.
    for (std::size_t row = 0; row < steps; ++row, y += 16) {
        const std::uint8_t* w1 = b.w1.data() + 16 * row;
        const std::uint8_t* w2 = b.w2.data() + 16 * row;
        Lane c, x;
        for (std::size_t j = 0; j < 16; ++j)
            c[j] = decrypt ? y[j] : static_cast<std::uint8_t>(y[j] ^ w2[j] ^ w1[j] ^ s.chains.b[j]);
        // A reads the ciphertext eight bytes late: the second half of the previous step, then the
        // first half of this one. z must be used before the next line replaces it.
        const Lane inA = lane_xor(s.chains.a, lane_join(s.z, c.data()));
        std::memcpy(s.z, c.data() + 8, 8);
        for (std::size_t j = 0; j < 16; ++j) {
            // x is the plaintext still XORed with W2, in both directions: when encrypting, the W1
            // and keystream bytes inside c cancel here. Chain B so gets the same input either way.
            x[j] = c[j] ^ s.chains.b[j] ^ w1[j];
            y[j] = decrypt ? static_cast<std::uint8_t>(x[j] ^ w2[j]) : c[j];
        }
        // Both chains step from their previous values.
        const Lane inB = lane_xor(s.chains.b, s.r);
        aes_encrypt_two(b.kb1, inA, s.chains.a, b.kb4, inB, s.chains.b);
        // Set after inB has taken the older value: the keystream of step i + 1 depends on x of
        // step i - 1, not of step i. Moving this up would change the ciphertext.
        s.r = x;
    }
}

#if ZOLT_HAVE_AES_PATHS
// The same steps with the chains and round keys in vector registers, the
// two encryptions' rounds interleaved.
ZOLT_TARGET_AES void payload_steps_hardware(const BlockState& b, StepState& s, std::uint8_t* y, std::size_t steps,
                                            bool decrypt)
{
    auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    __m128i k1[11], k4[11];
    for (int i = 0; i < 11; ++i) {
        k1[i] = load(b.kb1.roundKeys[i]);
        k4[i] = load(b.kb4.roundKeys[i]);
    }
    __m128i a = load(s.chains.a.data());
    __m128i bk = load(s.chains.b.data());
    __m128i r = load(s.r.data());
    __m128i z = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.z));
    for (std::size_t row = 0; row < steps; ++row, y += 16) {
        const __m128i w1 = load(b.w1.data() + 16 * row);
        const __m128i w2 = load(b.w2.data() + 16 * row);
        const __m128i in = load(y);
        const __m128i c = decrypt ? in : _mm_xor_si128(_mm_xor_si128(in, w2), _mm_xor_si128(w1, bk));
        __m128i ma = _mm_xor_si128(_mm_xor_si128(a, _mm_unpacklo_epi64(z, c)), k1[0]);
        // Moves the high half of c down to the low half, where the next step's unpack takes z
        // from, as lane_join does in the portable path.
        z = _mm_unpackhi_epi64(c, c);
        const __m128i x = _mm_xor_si128(_mm_xor_si128(c, bk), w1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y), decrypt ? _mm_xor_si128(x, w2) : c);
        __m128i mb = _mm_xor_si128(_mm_xor_si128(bk, r), k4[0]);
        for (int i = 1; i < 10; ++i) {
            ma = _mm_aesenc_si128(ma, k1[i]);
            mb = _mm_aesenc_si128(mb, k4[i]);
        }
        a = _mm_aesenclast_si128(ma, k1[10]);
        bk = _mm_aesenclast_si128(mb, k4[10]);
        r = x;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s.chains.a.data()), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s.chains.b.data()), bk);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s.r.data()), r);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(s.z), z);
    secure_wipe(k1, sizeof k1);
    secure_wipe(k4, sizeof k4);
}
#endif

void payload_steps(const BlockState& b, StepState& s, std::uint8_t* y, std::size_t steps, bool decrypt)
{
#if ZOLT_HAVE_AES_PATHS
    if (aes_hardware()) {
        payload_steps_hardware(b, s, y, steps, decrypt);
        return;
    }
#endif
    payload_steps_portable(b, s, y, steps, decrypt);
}

// Serves one payload: run() closes the chains and rearranges the block's tables, so another
// payload needs a new object and a freshly built BlockState.
class PayloadCipher {
public:
    PayloadCipher(BlockState& block, const std::array<std::uint8_t, 64>& tr, bool decrypt)
        : b_(block), decrypt_(decrypt), tp_(tr)
    {
        // The first step has no predecessor, so e4 stands in for its plain value and the second
        // half of e5 for its ciphertext.
        s_.chains.a = b_.e1;
        s_.chains.b = b_.e5;
        s_.r = b_.e4;
        std::memcpy(s_.z, b_.e5.data() + 8, 8);
    }
    ~PayloadCipher()
    {
        secure_wipe(tp_.data(), tp_.size());
        secure_wipe(&s_, sizeof s_);
    }

    PayloadChains run(std::uint8_t* d, std::size_t n)
    {
        // For n = 600 there are 2 units, then 88 >> 4 = 5 steps from offset 512, and close() takes
        // the 8 bytes from 592. For n = 0 only the closing encryptions run.
        const std::size_t units = n / 256;
        for (std::size_t u = 0; u < units; ++u) {
            prepare_unit();
            payload_steps(b_, s_, d + 256 * u, 16, decrypt_);
            rearrange_tables(b_);
        }
        const std::size_t rest = (n % 256) >> 4;
        std::uint8_t* tail = d + 256 * units;
        // At most 15 steps, on the tables as the last full unit left them, so a row remains for
        // the partial group.
        payload_steps(b_, s_, tail, rest, decrypt_);
        // Absorbs the ciphertext half still waiting in z, filled up with the first half of e5.
        // Without this the last eight bytes of the final full step would not reach chain A.
        s_.chains.a = aes_encrypt(b_.kb1, lane_xor(s_.chains.a, lane_join(s_.z, b_.e5.data())));
        close(rest, tail + 16 * rest, n % 16);
        return s_.chains;
    }

private:
    void prepare_unit()
    {
        // The permuted window is tp[11..26], so it already touches the 16 bytes mixed into B next.
        // After the turn by 13, the following unit starts from what now stands at 13..28.
        lane_permute(tp_.data() + 11);
        s_.chains.b = lane_xor(s_.chains.b, tp_.data());
        std::rotate(tp_.begin(), tp_.begin() + 13, tp_.end());
    }

    // The closing steps; a last partial group of r bytes is taken as a step
    // whose missing bytes come from E16.
    void close(std::size_t row, std::uint8_t* y, std::size_t r)
    {
        Lane& a = s_.chains.a;
        Lane& b = s_.chains.b;
        // With no partial group to absorb, each chain gets two closing encryptions here against
        // three below.
        if (r == 0) {
            b = aes_encrypt(b_.kb4, lane_xor(b, s_.r));
            a = aes_encrypt(b_.kb1, lane_xor(a, archive::kE16));
            b = aes_encrypt(b_.kb4, lane_xor(b, archive::kE16));
            a = aes_encrypt(b_.kb1, lane_xor(a, kK32a));
            return;
        }
        const std::uint8_t* w1 = b_.w1.data() + 16 * row;
        const std::uint8_t* w2 = b_.w2.data() + 16 * row;
        Lane t = archive::kE16;
        // With r = 5, bytes 0..4 of t become ciphertext and 5..15 stay E16. A must absorb t in
        // this form, before the next loop turns it into the input for B. Both loops need b as this
        // group's keystream, so it is stepped only afterwards.
        for (std::size_t j = 0; j < r; ++j)
            t[j] = decrypt_ ? y[j] : static_cast<std::uint8_t>(y[j] ^ w2[j] ^ w1[j] ^ b[j]);
        a = aes_encrypt(b_.kb1, lane_xor(a, t));
        for (std::size_t j = 0; j < r; ++j) {
            const std::uint8_t c = t[j];
            t[j] = static_cast<std::uint8_t>(t[j] ^ w1[j] ^ b[j]);
            y[j] = decrypt_ ? static_cast<std::uint8_t>(t[j] ^ w2[j]) : c;
        }
        b = aes_encrypt(b_.kb4, lane_xor(b, s_.r));
        b = aes_encrypt(b_.kb4, lane_xor(b, t));
        a = aes_encrypt(b_.kb1, lane_xor(a, kK32a));
        b = aes_encrypt(b_.kb4, lane_xor(b, kK32a));
        a = aes_encrypt(b_.kb1, lane_xor(a, kK32b));
    }

    BlockState& b_;
    bool decrypt_;
    // A working copy, since prepare_unit changes it and the next block must start from the
    // archive's tr again.
    std::array<std::uint8_t, 64> tp_;
    StepState s_;
};

struct Tags {
    Lane g1, g2, g3;
};

// The last 16 plaintext bytes of the chains, E4 where the payload is shorter.
Lane last_sixteen(const BlockState& b, const std::uint8_t* d, std::size_t n)
{
    // With n = 5 the result is five payload bytes followed by e4[5..15]; with n = 0 it is e4. d
    // must hold plaintext, so encryption calls this before the cipher runs and decryption after
    // it.
    Lane l = b.e4;
    if (n < 16)
        std::memcpy(l.data(), d, n);
    else
        std::memcpy(l.data(), d + n - 16, 16);
    return l;
}

Lane tag1(const BlockState& b, const PayloadChains& ch, const Lane& l16)
{
    MixState st;
    st.load_frame(ch.a, l16, b.e5, b.e1, ch.b);
    lane_mix(st);
    return aes_encrypt(b.kb1, st.lane4());
}

Lane tag2(const AesKeys& keys, const BlockState& b, const std::uint8_t* f)
{
    // frame[0..15] and frame[10..25] together cover the whole header, which must be plain. mc is
    // still the chain before this block, which ties the tag to the preceding blocks; advancing the
    // chain first would change the tag.
    const AesMemberKeys& m = keys.member;
    MixState st;
    st.load_frame(b.e2, lane_from(f), m.mc, lane_from(f + 10), lane_xor(archive::kD16, m.m5));
    st.encrypt_window(8, b.kb1, b.e1);
    st.encrypt_window(24, b.kb3, keys.archive.p2);
    st.encrypt_window(40, b.kb4, b.e4);
    lane_mix(st);
    return aes_encrypt(b.kb2, st.lane4());
}

// tagBytes: tags 1 and 2 as stored (decrypt) or as just computed (encrypt).
Lane tag3(const AesKeys& keys, const BlockState& b, const std::uint8_t* f, const std::uint8_t* check,
          const std::uint8_t* tagBytes)
{
    // The pieces fill the 80 bytes without a gap: 8 + 16 + 4 + 12 + 16 + 16 + 8. No payload byte
    // is read, so header and tail suffice to compute this tag.
    MixState st;
    st.put(0, b.e3.data(), 8);
    st.put(8, f, 16);
    st.put(24, check, 4);
    st.put(28, tagBytes, 12);
    st.put(40, f + 10, 16);
    st.put(56, lane_xor(keys.member.m5, archive::kE16));
    st.put(72, b.e3.data() + 8, 8);
    st.encrypt_window(8, b.kb1, b.e1);
    st.encrypt_window(24, b.kb2, keys.archive.p7);
    st.encrypt_window(40, b.kb4, b.e4);
    lane_mix(st);
    return aes_encrypt(b.kb3, st.lane4());
}

Lane next_member_chain(const AesKeys& keys, const BlockState& b, const Lane& g3)
{
    // Takes all 16 bytes of tag 3, though the frame stores only four of them, together with the
    // old chain, so the new value depends on the earlier blocks too.
    MixState st;
    st.load_frame(b.e2, aes_encrypt(keys.archive.ka2, lane_xor(c64_lane(0), b.q)), keys.member.mc,
                  aes_encrypt(keys.member.km3, lane_xor(c64_lane(48), b.q)), g3);
    lane_mix(st);
    return aes_encrypt(b.kb2, st.lane4());
}

void advance_member_chain(AesKeys& keys, const BlockState& b, const Lane& g3)
{
    keys.member.mc = next_member_chain(keys, b, g3);
}

std::uint32_t seed_of(const std::uint8_t* f)
{
    // Bytes 22..25 of 12 34 56 78 give the seed 0x56781234. They must be plain at the call, or
    // masking and unmasking would use different seeds.
    return (std::uint32_t{f[24]} << 24) | (std::uint32_t{f[25]} << 16) | (std::uint32_t{f[22]} << 8) |
           f[23];
}

using archive::put_be32;

// Applies the header mask: w0 and w2 to frame[22..25], w1 and w3 to the check word.
void apply_header_mask(const Lane& w, std::uint8_t* f, std::uint8_t* check)
{
    for (std::size_t i = 0; i < 4; ++i) {
        f[22 + i] ^= static_cast<std::uint8_t>(w[i] ^ w[8 + i]);
        check[i] ^= static_cast<std::uint8_t>(w[4 + i] ^ w[12 + i]);
    }
}

unsigned decrypt_block(AesKeys& keys, std::uint8_t* f, std::size_t n, std::span<std::uint8_t, 4> checkWord,
                       std::span<const std::uint8_t, 16> stored)
{
    std::uint8_t* d = f + kPayloadOffset;
    std::uint8_t check[4];
    std::memcpy(check, checkWord.data(), 4);
    // Has to come first: the block keys, tags 2 and 3 and the payload seed all need the plain
    // header or check word.
    apply_header_mask(header_mask(keys, f), f, check);

    BlockState b;
    derive_block_keys(keys, f, check, b);
    build_block_tables(keys, b);
    PayloadChains ch = PayloadCipher(b, keys.archive.tr, true).run(d, n);

    // Comes before payload_unmask, because encryption takes tag 1 over the payload in its masked
    // form.
    const Lane g1 = tag1(b, ch, last_sixteen(b, d, n));
    const Lane g2 = tag2(keys, b, f);
    const Lane g3 = tag3(keys, b, f, check, stored.data());
    // The chain advances even when a tag turns out wrong, and from the tag bytes as stored, just
    // as in aes_block_next_chain.
    advance_member_chain(keys, b, g3);

    const std::uint16_t ls = static_cast<std::uint16_t>((f[24] << 8) | f[25]);
    std::uint8_t computed[4];
    put_be32(computed, payload_unmask(d, n, seed_of(f), ls));

    unsigned result = 0;
    // The 16 stored bytes are 8 of tag 1, 4 of tag 2 and 4 of tag 3. A mismatch does not end the
    // comparison, so several bits can be set at once.
    if (std::memcmp(g1.data(), stored.data(), 8) != 0 || std::memcmp(computed, check, 4) != 0)
        result |= kAesTag1;
    if (std::memcmp(g2.data(), stored.data() + 8, 4) != 0)
        result |= kAesTag2;
    if (std::memcmp(g3.data(), stored.data() + 12, 4) != 0)
        result |= kAesTag3;
    std::memcpy(checkWord.data(), check, 4);
    return result;
}

void encrypt_block(AesKeys& keys, std::uint8_t* f, std::size_t n, std::span<std::uint8_t, 4> checkWord,
                   std::span<std::uint8_t, 16> tags)
{
    std::uint8_t* d = f + kPayloadOffset;
    const std::uint16_t ls = static_cast<std::uint16_t>((f[24] << 8) | f[25]);
    std::uint8_t check[4];
    // The payload mask goes on first, while frame[22..25] are plain for the seed; chains and tags
    // then work on the masked bytes.
    put_be32(check, payload_mask(d, n, seed_of(f), ls));
    const Lane w = header_mask(keys, f);

    BlockState b;
    derive_block_keys(keys, f, check, b);
    build_block_tables(keys, b);
    // Taken now, because run() overwrites these bytes with ciphertext.
    const Lane l16 = last_sixteen(b, d, n);
    PayloadChains ch = PayloadCipher(b, keys.archive.tr, false).run(d, n);

    const Lane g1 = tag1(b, ch, l16);
    const Lane g2 = tag2(keys, b, f);
    std::memcpy(tags.data(), g1.data(), 8);
    std::memcpy(tags.data() + 8, g2.data(), 4);
    // Tag 3 covers the first 12 tag bytes, so tags 1 and 2 must already be in place.
    const Lane g3 = tag3(keys, b, f, check, tags.data());
    std::memcpy(tags.data() + 12, g3.data(), 4);
    advance_member_chain(keys, b, g3);

    // Done last, since the keys and tags above need the plain header and check word.
    apply_header_mask(w, f, check);
    std::memcpy(checkWord.data(), check, 4);
}

}  // namespace

unsigned aes_block_transform(AesKeys& keys, AesDirection direction, std::span<std::uint8_t> frame,
                             std::size_t payloadLength, std::span<std::uint8_t, 4> checkWord,
                             std::span<std::uint8_t, 16> tags)
{
    // The size is tested against 26 before the subtraction, which would wrap for a shorter frame
    // and let a wrong length through. Frame and chain are still untouched on this return.
    if (!keys.hasMemberKeys || frame.size() < kPayloadOffset || payloadLength > frame.size() - kPayloadOffset)
        return kAesNotDone;
    if (direction == AesDirection::decrypt)
        return decrypt_block(keys, frame.data(), payloadLength, checkWord, tags);
    encrypt_block(keys, frame.data(), payloadLength, checkWord, tags);
    return 0;
}

Lane aes_block_next_chain(const AesKeys& keys, const std::uint8_t* header, std::span<const std::uint8_t, 4> checkWord,
                          std::span<const std::uint8_t, 16> tags)
{
    // Works on copies, because unmasking changes header and check word while the caller's bytes
    // must stay as stored.
    std::uint8_t f[kPayloadOffset];
    std::memcpy(f, header, kPayloadOffset);
    std::uint8_t check[4];
    std::memcpy(check, checkWord.data(), 4);
    apply_header_mask(header_mask(keys, f), f, check);
    // The tables stay unbuilt, as tag 3 and the chain step use only keys and values. The member
    // keys must be set, and keys.member.mc must hold the chain left by the preceding block.
    BlockState b;
    derive_block_keys(keys, f, check, b);
    return next_member_chain(keys, b, tag3(keys, b, f, check, tags.data()));
}
