// Packs members held in memory into a complete archive image through the
// streaming packer (archive_packer.h). Used by the tools that make sample
// and benchmark archives, and by tests.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "archive/write/archive_packer.h"

namespace archive {

struct PackMember : PackMemberInfo {
    std::vector<std::vector<std::uint8_t>> records;
};

// Packs the members into image. Returns 0, or the code of the step that
// failed (an encoder's 60, a writer or sealer error, -1).
int pack_archive(const PackOptions& options, std::span<const PackMember> members, std::vector<std::uint8_t>& image);

// The same for members that next() fills in one at a time, until it returns
// false: only one member's records are held at once.
int pack_archive(const PackOptions& options, const std::function<bool(PackMember&)>& next,
                 std::vector<std::uint8_t>& image);

}  // namespace archive
