// The 256-byte tables of the AES block protection (member table, per-block
// tables), built from four lane_mix runs and transposed by 4-byte words.
#pragma once
#include "archive/crypto/aes_primitive.h"

#include <span>

// Run k loads (outer[0..7], xs[k], mid1, mid2, ys[k], outer[8..15]) and mixes;
// its output O_k is S[8..71]. With U = O_4 | O_3 | O_2 | O_1 as 64 words of
// 4 bytes, table word 16j + i = U word 4i + j.
void build_lane_table(const Lane& outer, const Lane& mid1, const Lane& mid2, const Lane (&xs)[4],
                      const Lane (&ys)[4], std::array<std::uint8_t, 256>& table);

// Turns a row left by `bits` bits as one big-endian number: first by whole
// bytes, then by the remaining bits; the top bits of the first byte wrap into
// the last byte.
void rotate_row_left(std::span<std::uint8_t> row, unsigned bits);
