#include "archive/write/archive_pack.h"

namespace archive {

int pack_archive(const PackOptions& options, std::span<const PackMember> members, std::vector<std::uint8_t>& image)
{
    std::size_t index = 0;
    return pack_archive(
        options,
        [&](PackMember& m) {
            if (index == members.size())
                return false;
            m = members[index++];
            return true;
        },
        image);
}

int pack_archive(const PackOptions& options, const std::function<bool(PackMember&)>& next,
                 std::vector<std::uint8_t>& image)
{
    ArchivePacker packer(options);
    if (int rc = packer.start(); rc != 0)
        return rc;
    for (PackMember m; next(m); m = PackMember{}) {
        if (int rc = packer.begin_member(m); rc != 0)
            return rc;
        for (const auto& r : m.records)
            if (int rc = packer.add_record(r); rc != 0)
                return rc;
        if (int rc = packer.end_member(); rc != 0)
            return rc;
    }
    if (int rc = packer.finish(); rc != 0)
        return rc;
    image = packer.image();
    return 0;
}

}  // namespace archive
