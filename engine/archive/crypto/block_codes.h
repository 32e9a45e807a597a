// Codes of the block checks and of the block protection (catalogue message
// numbers).
#pragma once

namespace block_code {
constexpr int kOk = 0;
constexpr int kFormatError = 11;     // end marker missing, frame too short for its fields
constexpr int kWrongPassword = 29;   // no password, failed decryption, payload check of an encrypted block
constexpr int kPayloadCheck = 63;    // payload CRC-32, payload check of a plain block
constexpr int kHeaderCheck = 64;     // header CRC-16
constexpr int kAesTailCheck = 356;   // CRC-16 of the AES tail
constexpr int kAesBlockAuth = 357;   // block authentication value
}  // namespace block_code
