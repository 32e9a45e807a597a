// The block authentication value of AES blocks: a CRC-32 over a fixed sparse
// sample of the block's checked bytes.
#pragma once
#include <cstdint>
#include <span>

// From each of the fixed start offsets (skipped when offset + 2 > size) every
// stride-th byte, then the last byte once more; the complement of the
// register. An empty span gives the complement of the start value.
std::uint32_t block_auth_hash(std::span<const std::uint8_t> data);
