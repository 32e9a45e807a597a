// Test helper: reads a whole archive through the container parser the way
// the read interface does (element, block, element, ...) and collects what
// it delivered.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/read/archive_control.h"
#include "archive/read/record_source.h"
#include "archive/write/writer.h"

namespace walk {

struct Block {
    int method = -1;
    int encryption = 0;
    int charset = -1;
    std::size_t blockSize = 0;
    bool restoreOrder = false;
    std::int32_t recordCount = 0;
    std::vector<std::uint8_t> content;  // as handed to the decoder
    std::vector<std::uint8_t> bitmap;
};

struct Member {
    archive::MemberHeaderView view;  // spans point into copies below
    std::string name;
    std::vector<std::uint8_t> attributes;
    std::vector<std::uint8_t> userData;
    int methodAtHeader = -1;
    std::vector<Block> blocks;
};

struct Options {
    std::vector<std::uint8_t> password;
    // Original (records, bytes) of each block in archive order, fed to the
    // trailer checks as a decoder would.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> originals;
    int show = 0;
    int relaxed = 0;
    archive::ProtectionHooks* protection = nullptr;
    std::size_t blockRoom = 1 << 20;
};

struct Result {
    int rc = 0;              // 0 when the archive was read to its end
    int openRc = 0;
    std::vector<Member> members;
    std::uint64_t zks = 0, zkb = 0;
    int secinf = 0;
    std::uint32_t memberCount = 0;
};

Result read_all(archive::PhysicalRecordSource& source, const Options& options = {});
Result read_records(const std::vector<std::vector<std::uint8_t>>& records, const Options& options = {});
Result read_image(std::span<const std::uint8_t> image, const Options& options = {});

// Decoder-form content of CX8/VR8/CX7 blocks from pieces.
std::vector<std::uint8_t> pieces(const std::vector<std::vector<std::uint8_t>>& parts);
std::vector<std::uint8_t> bytes_of(std::string_view text);
std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed);

}  // namespace walk
