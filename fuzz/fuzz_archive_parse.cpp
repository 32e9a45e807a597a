// Fuzz target: bytes taken as an archive file image and read through the
// container parser: every element, every block, trailers and checks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/read/archive_control.h"
#include "archive/read/archive_keys.h"
#include "archive/read/record_source.h"

namespace {
constexpr std::size_t kBlockRoom = 1 << 18;
constexpr int kMaxElements = 4096;
const std::uint8_t kPassword[] = {'f', 'u', 'z', 'z'};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace archive;
    ArchiveImageSource source({data, size});
    if (source.open_rc() != 0)
        return 0;
    ArchiveControl* c = nullptr;
    if (archive_control_open(c, source, {}) != 0)
        return 0;
    std::vector<std::uint8_t> area(kAdcFrameLead + kBlockRoom);
    std::span<std::uint8_t> block(area.data() + kAdcFrameLead, kBlockRoom);
    std::uint8_t bitmap[kBitmapRoom];
    bool passwordTried = false;
    for (int i = 0; i < kMaxElements; ++i) {
        int rc = archive_read_element(c);
        if (rc == 7 && !passwordTried) {
            passwordTried = true;
            archive_install_password(c, kPassword);
            rc = 0;
        }
        if (rc != 0)
            break;
        if (c->elementType != kElementSegment)
            continue;
        std::int32_t length = 0, restore = 0, count = 0, room = static_cast<std::int32_t>(kBitmapRoom);
        rc = block_read(c, length, block, kAdcFrameLead, restore, count, room, bitmap);
        if (rc != 0)
            break;
        if (length < 0 || static_cast<std::size_t>(length) > kBlockRoom)
            __builtin_trap();  // the block reader must stay inside the buffer it was given
        c->tr_origrec += static_cast<std::uint32_t>(count);
        c->tr_origbyt += static_cast<std::uint32_t>(length);
    }
    archive_control_close(c);
    return 0;
}
