// The loaded definitions record and the helpers of its file form.
#include "params/definitions_record.h"

#include <cstring>

#include "support/checksums.h"
#include "support/startup.h"

// Hands out the definitions record in force and checks, seals and fills records in their file
// form. definitions_seal and definitions_valid use the same magic and CRC range, so a freshly
// sealed record passes the check.
static_assert(DefinitionsRecord::kSize == static_cast<std::size_t>(kDefinitionsSize));

namespace {
// Not owned; when set, it hides the start-up's record.
const DefinitionsRecord* g_override = nullptr;
}

const DefinitionsRecord* definitions_loaded()
{
    if (g_override != nullptr) return g_override;
    // The start-up keeps the record in a heap block of exactly this layout.
    return reinterpret_cast<const DefinitionsRecord*>(definitions_record());
}
void definitions_set_loaded(const DefinitionsRecord* record) { g_override = record; }

bool definitions_valid(const void* bytes, std::size_t size)
{
    // The size is tested first, so the fixed offsets below stay inside the buffer.
    if (bytes == nullptr || size != DefinitionsRecord::kSize) return false;
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    if (std::memcmp(b, "ZDEF", 4) != 0) return false;
    const std::uint32_t stored = static_cast<std::uint32_t>(b[3064]) | (static_cast<std::uint32_t>(b[3065]) << 8) |
                                 (static_cast<std::uint32_t>(b[3066]) << 16) | (static_cast<std::uint32_t>(b[3067]) << 24);
    return crc32_std(b, DefinitionsRecord::kCheckedBytes) == stored;
}

void definitions_seal(DefinitionsRecord& record)
{
    // The magic goes in before the checksum, which covers it.
    std::memcpy(record.magic, "ZDEF", 4);
    record.checksum = crc32_std(reinterpret_cast<const std::uint8_t*>(&record), DefinitionsRecord::kCheckedBytes);
}

void record_name_set(unsigned char* field, std::size_t room, const char* text, std::size_t length)
{
    std::memset(field, 0, room);
    // Keeps two bytes for the length and the NUL, so room must be at least 2: room 34 takes 32
    // characters, while room 260 is held to 255 by the length byte.
    if (length > room - 2) length = room - 2;
    if (length > 255) length = 255;
    field[0] = static_cast<unsigned char>(length);
    if (length > 0) std::memcpy(field + 1, text, length);
}
