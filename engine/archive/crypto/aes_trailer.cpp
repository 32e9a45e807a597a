/*
 * Computes and checks the 12-byte authentication values of trailers by running a MixState through
 * successive rounds. A round loads a start block from the type byte and key lanes, mixes it to get
 * two intermediate lanes, builds a second state, and encrypts lane 4 of that into an output whose
 * first four bytes become one word. The last word also absorbs the word or words before it, taken
 * from the computed value when generating and from the stored one when verifying. Member trailers
 * read and then advance the archive chain, so they must be processed in archive order, with the
 * file trailer after them.
 */
#include "archive/crypto/aes_trailer.h"

#include "archive/crypto/lane_mix.h"
#include "archive/format.h"

#include <cstring>

namespace {

Lane c64_lane(std::size_t offset) { return lane_from(archive::kC64.data() + offset); }

// The 80-byte start block of every round: only the trailer's type byte and
// its length enter it.
void load_round(MixState& st, std::uint8_t type, const Lane& outer, const Lane& x1, const Lane& x2,
                const Lane& x3, const Lane& x4)
{
    // Bytes 2 to 45 stay zero. The XORs below cover all 80 bytes: 8 from outer, four lanes of 16,
    // then the other 8 from outer.
    std::array<std::uint8_t, 80> block{};
    block[0] = kTrailerLength;
    block[1] = type;
    std::memset(block.data() + 46, kTrailerLength, 34);
    st.put(0, block.data(), 80);
    st.mix_in(0, outer.data(), 8);
    st.mix_in(8, x1);
    st.mix_in(24, x2);
    st.mix_in(40, x3);
    st.mix_in(56, x4);
    st.mix_in(72, outer.data() + 8, 8);
}

// L4 = AES(key, L4); lane_mix; returns U = S[32..47] and V = the scratch lane.
void round_mix(MixState& st, const AesSchedule& key, Lane& u, Lane& v)
{
    // Lane 4 must be encrypted before the mix, because lane_mix uses it as the key for lane 0.
    st.put(MixState::kLane4, aes_encrypt(key, st.lane4()));
    lane_mix(st);
    u = st.get(32);
    v = st.scratch();
}

void permute_four(MixState& st)
{
    // These offsets cover bytes 8 to 71, leaving the two outer halves unpermuted.
    for (std::size_t off : {8, 24, 40, 56})
        lane_permute(st.s.data() + off);
}

// Compares just the words selected by the mask and returns the bits of those that differ. With
// mask 6, a difference in w0 is ignored and one in w2 alone returns 4.
unsigned compare_words(const std::uint8_t* expected, std::span<const std::uint8_t, kTrailerAuthLength> auth,
                       unsigned words)
{
    unsigned result = 0;
    for (unsigned w = 0; w < 3; ++w)
        if ((words >> w & 1) && std::memcmp(expected + 4 * w, auth.data() + 4 * w, 4) != 0)
            result |= 1u << w;
    return result;
}

}  // namespace

unsigned faestm(AesKeys& keys, AesDirection direction, std::span<const std::uint8_t, kTrailerLength> trailer,
                std::span<std::uint8_t, kTrailerAuthLength> auth)
{
    if (!keys.hasMemberKeys)
        return kAesNotDone;
    const AesArchiveKeys& a = keys.archive;
    const AesMemberKeys& m = keys.member;
    const bool generate = direction == AesDirection::encrypt;
    const std::uint8_t type = trailer[0];
    MixState st;
    Lane u, v;

    // The windows cover bytes 24-39, 8-23 and 40-55, which are the lanes b, c and d of load_frame.
    // They do not overlap, so their order is free, but all must precede the mix.
    auto windows = [&](const AesSchedule& k24, const Lane& x24) {
        st.encrypt_window(24, k24, x24);
        st.encrypt_window(8, m.km2, m.m2);
        st.encrypt_window(40, m.km1, m.m1);
        lane_mix(st);
    };

    load_round(st, type, a.p7, m.m2, a.p2, a.p1, m.m3);
    round_mix(st, m.km3, u, v);
    // The frame replaces all 80 bytes, so only u and v carry the first mix forward. This round
    // brings in the member chain; the next one brings in the archive chain and swaps u and v.
    st.load_frame(m.m3, v, m.mc, u, lane_xor(archive::kF16, m.m5));
    windows(m.km4, a.p1);
    const Lane o1 = aes_encrypt(m.km3, st.lane4());

    load_round(st, type, a.p7, m.m1, a.p1, a.p2, m.m3);
    round_mix(st, m.km3, u, v);
    st.load_frame(m.m3, u, a.ch, v, lane_xor(archive::kD16, a.p8));
    windows(m.km4, a.p1);
    const Lane o2 = aes_encrypt(m.km3, st.lane4());

    std::uint8_t value[kTrailerAuthLength];
    std::memcpy(value, o1.data(), 4);
    std::memcpy(value + 4, o2.data(), 4);
    const std::uint8_t* w01 = generate ? value : auth.data();

    load_round(st, type, a.p7, m.m2, a.p1, a.p2, m.m4);
    round_mix(st, m.km4, u, v);
    permute_four(st);
    st.mix_in(0, m.m4.data(), 8);
    st.mix_in(56, a.p8);
    st.mix_in(72, m.m4.data() + 8, 8);
    // Bytes 28 to 35 lie inside the window at 24, so w0 and w1 must go in before windows encrypts
    // it.
    st.mix_in(28, w01, 8);
    windows(m.km3, a.p7);
    const Lane o3 = aes_encrypt(m.km4, st.lane4());
    std::memcpy(value + 8, o3.data(), 4);

    unsigned result = 0;
    if (generate)
        std::memcpy(auth.data(), value, kTrailerAuthLength);
    else
        result = compare_words(value, auth, 7);

    // a refers to keys.archive, so a.ch is still the old chain value here and must be read before
    // the assignment below. The chain advances even when words differ.
    st.load_frame(m.m3, aes_encrypt(m.km4, lane_xor(c64_lane(0), m.m0)), a.ch,
                  aes_encrypt(m.km2, lane_xor(c64_lane(48), m.m0)), o3);
    lane_mix(st);
    keys.archive.ch = aes_encrypt(m.km3, st.lane4());
    return result;
}

// Needs no member keys: w1 comes from the archive chain, and w2 from the archive keys, the type
// byte and w1.
unsigned faestf(AesKeys& keys, AesDirection direction, std::span<const std::uint8_t, kTrailerLength> trailer,
                std::span<std::uint8_t, kTrailerAuthLength> auth)
{
    if (!keys.hasArchiveKeys)
        return kAesNotDone;
    const AesArchiveKeys& a = keys.archive;
    const bool generate = direction == AesDirection::encrypt;
    const std::uint8_t type = trailer[0];
    MixState st;
    Lane u, v;

    auto windows = [&](const AesSchedule& k24, const Lane& x24) {
        st.encrypt_window(24, k24, x24);
        st.encrypt_window(8, a.ka1, a.p3);
        st.encrypt_window(40, a.ka4, a.p6);
        lane_mix(st);
    };

    load_round(st, type, a.p7, a.p6, a.p1, a.p2, a.p4);
    round_mix(st, a.ka2, u, v);
    st.load_frame(a.p4, v, a.ch, u, lane_xor(archive::kF16, a.p8));
    windows(a.ka3, a.p1);
    const Lane o1 = aes_encrypt(a.ka2, st.lane4());

    // The zero fill supplies w0, which is not computed for file trailers.
    std::uint8_t value[kTrailerAuthLength] = {};
    std::memcpy(value + 4, o1.data(), 4);
    const std::uint8_t* w1 = generate ? value + 4 : auth.data() + 4;

    load_round(st, type, a.p7, a.p3, a.p1, a.p2, a.p5);
    round_mix(st, a.ka3, u, v);
    permute_four(st);
    st.mix_in(0, a.p5.data(), 8);
    st.mix_in(56, a.p8);
    st.mix_in(72, a.p5.data() + 8, 8);
    st.mix_in(30, w1, 4);
    windows(a.ka2, a.p7);
    const Lane o2 = aes_encrypt(a.ka3, st.lane4());
    std::memcpy(value + 8, o2.data(), 4);

    if (generate) {
        std::memcpy(auth.data(), value, kTrailerAuthLength);
        return 0;
    }
    return compare_words(value, auth, kTrailerWord1 | kTrailerWord2);
}
