/*
 * Reads an archive from start to end and copies what the parser delivers into plain values that
 * tests can compare. The record-list and image readers build a source and pass it to one loop,
 * which fetches an element and, when that is a data segment, its block. A header starts a new
 * member and later blocks attach to the newest one. One control object carries the parser state
 * through the loop. The remaining helpers build expected block content and repeatable test data.
 */
#include "archive_walk.h"

#include <cstring>

#include "archive/read/archive_keys.h"

namespace walk {

Result read_all(archive::PhysicalRecordSource& source, const Options& options)
{
    using namespace archive;
    Result result;
    ArchiveControl* c = nullptr;
    ControlOptions co;
    co.show = options.show;
    co.protection = options.protection;
    result.openRc = archive_control_open(c, source, co);
    if (result.openRc != 0) {
        result.rc = result.openRc;
        return result;
    }
    c->relaxed = options.relaxed;
    // The block starts kAdcFrameLead bytes into the area, because block_read is told that this
    // many bytes lie in front of it.
    std::vector<std::uint8_t> area(kAdcFrameLead + options.blockRoom);
    std::span<std::uint8_t> block(area.data() + kAdcFrameLead, options.blockRoom);
    std::size_t nextOriginal = 0;
    bool first = true;
    for (;;) {
        int rc = archive_read_element(c);
        // The password is installed once, after the first element. Code 7 is tolerated here and
        // cleared only for a segment whose encrypted flag agrees with a password being present;
        // otherwise it ends the loop as the result.
        if (first && !options.password.empty() && (rc == 0 || rc == 7)) {
            int prc = archive_install_password(c, options.password);
            if (prc != 0) {
                result.rc = prc;
                break;
            }
            if (rc == 7 && c->elementType == kElementSegment &&
                c->seg.encrypted == (c->passwordLength > 0))
                rc = 0;
        }
        first = false;
        if (rc == Flow::EndOfData) {
            result.rc = 0;
            break;
        }
        if (rc != 0) {
            result.rc = rc;
            break;
        }
        if (c->elementType == kElementHeader) {
            Member m;
            m.view = c->hdr;
            m.name.assign(c->hdr.name.begin(), c->hdr.name.end());
            m.attributes.assign(c->hdr.attributes.begin(), c->hdr.attributes.end());
            m.userData.assign(c->hdr.userData.begin(), c->hdr.userData.end());
            // The member now owns copies, so the view's spans and timestamp pointer are cleared
            // instead of referring to memory the member does not control.
            m.view.name = {};
            m.view.attributes = {};
            m.view.userData = {};
            m.view.timestamp = nullptr;
            m.methodAtHeader = c->method;
            result.members.push_back(std::move(m));
            continue;
        }
        Block b;
        b.method = c->method;
        b.encryption = c->encryption;
        b.charset = c->charset;
        b.blockSize = c->blockSize;
        std::int32_t length = 0, restore = 0, count = 0;
        std::int32_t room = static_cast<std::int32_t>(kBitmapRoom);
        std::uint8_t bitmap[kBitmapRoom] = {};
        rc = block_read(c, length, block, kAdcFrameLead, restore, count, room, bitmap);
        if (rc != 0) {
            result.rc = rc;
            break;
        }
        b.restoreOrder = restore != 0;
        b.recordCount = count;
        std::size_t keep = static_cast<std::size_t>(length);
        // These methods keep two bytes past the reported length, so a length of 5 stores 7 bytes.
        if ((b.method == kMethodDC8 || b.method == kMethodDC8Variant) && length > 0)
            keep += 2;
        b.content.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(keep));
        if (c->seg.bitmapLength > 0)
            b.bitmap.assign(bitmap, bitmap + room);
        if (nextOriginal < options.originals.size()) {
            c->tr_origrec += options.originals[nextOriginal].first;
            c->tr_origbyt += options.originals[nextOriginal].second;
            ++nextOriginal;
        }
        // A block that arrives before any header still needs a member to hold it, as back() on an
        // empty vector is undefined.
        if (result.members.empty())
            result.members.emplace_back();
        result.members.back().blocks.push_back(std::move(b));
    }
    // Totals are copied before the close, which resets c to null.
    result.zks = c->zks;
    result.zkb = c->zkb;
    result.secinf = c->secinf;
    result.memberCount = c->mem_cnt;
    archive_control_close(c);
    return result;
}

Result read_records(const std::vector<std::vector<std::uint8_t>>& records, const Options& options)
{
    archive::MemoryRecordSource source(records);
    return read_all(source, options);
}

Result read_image(std::span<const std::uint8_t> image, const Options& options)
{
    archive::ArchiveImageSource source(image);
    if (source.open_rc() != 0) {
        Result r;
        r.rc = r.openRc = source.open_rc();
        return r;
    }
    return read_all(source, options);
}

std::vector<std::uint8_t> pieces(const std::vector<std::vector<std::uint8_t>>& parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) {
        // The length comes first, high byte first: 2520 bytes is 0x09D8 and gives 0x09 0xD8. Sizes
        // above 65535 do not fit.
        out.push_back(static_cast<std::uint8_t>(p.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(p.size()));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed)
{
    std::vector<std::uint8_t> out(n);
    // Adding 1 makes seed 0 start from 1; a xorshift state of zero would stay zero.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return out;
}

}  // namespace walk
