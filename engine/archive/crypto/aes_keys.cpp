/*
 * Derives the AES keys in two stages: a password gives the archive keys, and these with a member
 * number give the member keys. Both stages mix constants and earlier values in an 80-byte state,
 * take lanes out of it and use them as keys or as input to encryption. aes_password_keys must
 * succeed before aes_member_keys, which reads its results from the same AesKeys. Two flags record
 * which stage is valid, and a new password drops the member keys too.
 */
#include "archive/crypto/aes_keys.h"

#include "archive/crypto/aes_tables.h"
#include "archive/crypto/lane_mix.h"
#include "archive/format.h"

namespace {

const std::uint8_t* c64(std::size_t offset) { return archive::kC64.data() + offset; }
Lane c64_lane(std::size_t offset) { return lane_from(c64(offset)); }

// Where a round of the archive key derivation takes its material from: an
// offset into C64 and one into the rotated password.
struct KeyRound {
    std::size_t c64Offset;
    std::size_t rotatedOffset;
};

// One round of the archive key schedule derivation after the state has been
// prepared: mixes, expands the key from the scratch lane, makes its value P
// and returns the lane S[16..31] (Y); V gathers four bytes of L4.
void key_round(MixState& st, const std::uint8_t* rotated, KeyRound round, AesSchedule& ka,
               Lane& p, Lane& y, std::uint8_t* vPart)
{
    // The same 16 bytes of rotated are used twice: mixed into the state here, then XORed into the
    // input of P.
    st.mix_in(16, c64(round.c64Offset), 16);
    st.mix_in(MixState::kLane4, rotated + round.rotatedOffset, 16);
    lane_mix(st);
    Lane scratch = st.scratch();
    aes_expand(ka, scratch);
    p = aes_encrypt(ka, lane_xor(scratch, rotated + round.rotatedOffset));
    y = st.get(16);
    for (std::size_t i = 0; i < 4; ++i)
        vPart[i] ^= st.s[64 + i];
}

void permute_windows(MixState& st, std::size_t count)
{
    // A count of 3 covers bytes 8..55 and a count of 4 covers 8..71; the first and last eight of
    // the 80 bytes stay.
    for (std::size_t i = 0; i < count; ++i)
        lane_permute(st.s.data() + 8 + 16 * i);
}

// P1 and P2: two two-stage encryptions of A xor B, keyed by B and by A.
void derive_p1_p2(const Lane& a, const Lane& b, Lane& p1, Lane& p2)
{
    Lane x = lane_xor(a, b);
    Lane t = aes_encrypt_once(b, x);
    x = lane_xor(x, t);
    p1 = aes_encrypt_once(t, x);
    // Goes on from x as the first pair of stages left it, so P2 cannot be computed without them.
    t = aes_encrypt_once(a, x);
    x = lane_xor(x, t);
    p2 = aes_encrypt_once(t, x);
}

}  // namespace

bool aes_password_keys(AesKeys& keys, std::span<const std::uint8_t> password)
{
    keys.hasArchiveKeys = false;
    keys.hasMemberKeys = false;
    const std::size_t n = password.size();
    // An empty password must stop here, since i % n below would divide by zero.
    if (n < 1 || n > kAesPasswordMax)
        return false;
    AesArchiveKeys& k = keys.archive;

    std::array<std::uint8_t, 64> pw;
    std::array<std::uint8_t, 64> rotated;  // C' (later the mixed password)
    // For the password abc, pw is abcabc and so on, ending in a, while rotated[0] = C64[3] and
    // rotated[61] = C64[0].
    for (std::size_t i = 0; i < 64; ++i) {
        pw[i] = password[i % n];
        rotated[i] = archive::kC64[(i + n) % 64];
    }
    MixState st;

    // The password with its second 8 bytes moved to the end, permuted, masked.
    st.put(0, pw.data(), 8);
    st.put(8, pw.data() + 16, 48);
    st.put(56, pw.data() + 8, 8);
    permute_windows(st, 3);
    st.mix_in(0, rotated.data() + 32, 32);
    st.mix_in(32, rotated.data(), 32);
    Lane v;
    // ab and abab repeat to the same 64 bytes; they differ only through n, here and in the
    // rotation.
    v.fill(static_cast<std::uint8_t>(n));
    st.put(MixState::kLane4, v);
    st.mix_in(MixState::kLane4, archive::kK32.data() + 16, 16);
    lane_mix(st);

    permute_windows(st, 4);
    st.mix_in(0, archive::kC64.data(), 64);
    lane_mix(st);
    const Lane a = st.scratch();

    st.put(0, pw.data(), 64);
    st.put(MixState::kLane4, pw.data(), 16);
    st.mix_in(0, rotated.data(), 64);
    st.mix_in(MixState::kLane4, archive::kK32.data(), 16);
    lane_mix(st);
    // From here on rotated holds the mixed password, which the key rounds read.
    std::memcpy(rotated.data(), st.s.data(), 64);

    permute_windows(st, 4);
    st.mix_in(0, c64(32), 16);
    st.mix_in(16, c64(48), 16);
    st.mix_in(32, c64(0), 32);
    lane_mix(st);
    const Lane b = st.scratch();
    st.put(MixState::kLane4, lane_xor(a, b));
    permute_windows(st, 3);

    derive_p1_p2(a, b, k.p1, k.p2);

    // The four archive key schedules.
    v = lane_xor(v, archive::kE16);
    Lane y1, y2, y3, y4;
    key_round(st, rotated.data(), {0, 16}, k.ka1, k.p3, y1, v.data());
    // With the first round's {0, 16}, each quarter of C64 and of the mixed password is used once.
    const KeyRound later[3] = {{16, 48}, {32, 32}, {48, 0}};
    AesSchedule* schedules[3] = {&k.ka2, &k.ka3, &k.ka4};
    Lane* values[3] = {&k.p4, &k.p5, &k.p6};
    Lane* ys[3] = {&y2, &y3, &y4};
    for (std::size_t r = 0; r < 3; ++r) {
        std::array<std::uint8_t, 80> turned;
        // Turning the state by eight bytes makes each lane straddle two old ones before it is
        // permuted.
        for (std::size_t i = 0; i < 80; ++i)
            turned[i] = st.s[(i + 8) % 80];
        st.put(0, turned.data(), 80);
        for (std::size_t lane = 0; lane < 5; ++lane)
            lane_permute(st.s.data() + 16 * lane);
        // Rounds fill V four bytes at a time: 0..3 in the first call, then 4..7, 8..11 and 12..15.
        key_round(st, rotated.data(), later[r], *schedules[r], *values[r], *ys[r], v.data() + 4 * (r + 1));
    }
    secure_wipe(rotated.data(), rotated.size());
    secure_wipe(pw.data(), pw.size());

    st.put(0, y1.data(), 8);
    st.put(8, y2);
    st.put(24, y3);
    st.put(40, y4);
    st.put(56, v);
    st.put(72, y1.data() + 8, 8);
    lane_mix(st);
    k.p7 = st.scratch();

    for (std::size_t i = 0; i < 16; ++i) {
        // Interleaves four values into the 64 bytes that PayloadCipher copies as its starting tp_.
        k.tr[4 * i] = k.p5[i];
        k.tr[4 * i + 1] = k.p4[i];
        k.tr[4 * i + 2] = k.p3[i];
        k.tr[4 * i + 3] = k.p6[i];
    }

    st.load_frame(k.p4, aes_encrypt(k.ka1, lane_xor(c64_lane(0), k.p3)), aes_encrypt(k.ka3, k.p7),
                  aes_encrypt(k.ka4, lane_xor(c64_lane(48), k.p6)), k.p5);
    lane_mix(st);
    k.p8 = aes_encrypt(k.ka2, st.lane4());
    k.ch = k.p8;
    secure_wipe(&v, sizeof v);
    // Set last, once the archive values exist; aes_member_keys tests it.
    keys.hasArchiveKeys = true;
    return true;
}

bool aes_member_keys(AesKeys& keys, std::uint32_t member)
{
    keys.hasMemberKeys = false;
    if (!keys.hasArchiveKeys)
        return false;
    const AesArchiveKeys& a = keys.archive;
    AesMemberKeys& m = keys.member;
    MixState st;

    st.put(0, c64(0), 8);
    st.put(8, c64(16), 48);
    st.put(56, c64(8), 8);
    Lane numbers;
    // Member 1 gives 00 00 00 01 four times, high byte first.
    for (std::size_t i = 0; i < 16; i += 4) {
        numbers[i] = static_cast<std::uint8_t>(member >> 24);
        numbers[i + 1] = static_cast<std::uint8_t>(member >> 16);
        numbers[i + 2] = static_cast<std::uint8_t>(member >> 8);
        numbers[i + 3] = static_cast<std::uint8_t>(member);
    }
    st.put(MixState::kLane4, lane_xor(numbers, a.p7));
    lane_mix(st);
    m.m0 = st.lane4();

    struct Derivation {
        const Lane& p;
        const AesSchedule& ka;
        AesSchedule& km;
        Lane& value;
    };
    // Each P goes with the schedule that made it in aes_password_keys, such as p6 with ka4; xs
    // below keeps this order.
    const Derivation steps[4] = {
        {a.p6, a.ka4, m.km1, m.m1},
        {a.p3, a.ka1, m.km2, m.m2},
        {a.p4, a.ka2, m.km3, m.m3},
        {a.p5, a.ka3, m.km4, m.m4},
    };
    for (const Derivation& d : steps) {
        Lane t = aes_encrypt(d.ka, lane_xor(m.m0, d.p));
        aes_expand(d.km, t);
        d.value = aes_encrypt(d.km, lane_xor(t, a.p1));
    }

    st.load_frame(m.m3, aes_encrypt(m.km2, lane_xor(c64_lane(0), m.m2)), aes_encrypt(m.km4, m.m0),
                  aes_encrypt(m.km1, lane_xor(c64_lane(48), m.m1)), m.m4);
    lane_mix(st);
    m.m5 = aes_encrypt(m.km3, st.lane4());
    // The chain starts from the member's own m5, so calling this again also returns it to the
    // first block.
    m.mc = m.m5;

    const Lane xs[4] = {a.p6, a.p3, a.p4, a.p5};
    const Lane ys[4] = {m.m1, m.m2, m.m3, m.m4};
    build_lane_table(a.p7, a.p1, a.p2, xs, ys, m.mt);
    keys.hasMemberKeys = true;
    return true;
}
