#include "read_util.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "encoders/adc_encoder.h"
#include "encoders/cx_encoders.h"
#include "methods/dc8_context.h"
#include "encoders/dc8_encoder.h"
#include "support/codes.h"
#include "support/ebcdic.h"

namespace readif {

// path_ is built from dir_, which works because the class declares dir_ first and members are
// initialized in that order.
ArchiveFile::ArchiveFile(const Bytes& image, const std::string& name) : path_(dir_.file(name))
{
    testutil::write_file(path_, image);
}

OpenArchive::OpenArchive(const std::string& path, std::int32_t show, std::int32_t threads)
{
    rc_ = archive_begin(&h_, 0, path.c_str(), show);
    if (rc_ == 0 && threads >= 0)
        rc_ = archive_set_threads(h_, threads);
    if (rc_ != 0)
        return;
    ArchiveFileAttributes attributes{0, 0, 0, 0, 0, 0, 0};
    char name[256] = {};
    std::int32_t nameLength = 254;
    rc_ = archive_open_file(h_, &attributes, name, &nameLength);
    if (rc_ == 0)
        rc_ = archive_open(h_, &info_);
}

OpenArchive::~OpenArchive()
{
    // The handle decides here, not rc_: an archive whose later open steps failed still has a
    // handle to give back.
    if (h_ != nullptr)
        close();
}

ArchiveCloseCounts OpenArchive::close()
{
    ArchiveCloseCounts counts{};
    closeRc_ = archive_close(&h_, &counts);
    return counts;
}

namespace {

// A header that cannot be read gives an empty name instead of an error, so the member still
// appears in the result and the next record call reports the code.
std::string header_name(ArchiveHandle* h)
{
    char name[256] = {};
    // Goes in as the room for the name and comes back as its length, which is why the string is
    // built from the length and not up to a zero byte.
    std::int32_t length = 254;
    MemberHeaderInfo info{};
    if (archive_get_header(h, &length, name, &info) != 0)
        return {};
    return std::string(name, static_cast<std::size_t>(length));
}

}  // namespace

// Two members with two and one records give the codes 0, 0, 6, 0, 2: the result then has two
// members, codes {6, 2} and rc 2. Codes other than 0, 3 and 6 end the loop, the good end 2 as well
// as 7 or an error.
ReadResult read_all(ArchiveHandle* h, std::size_t maxCalls)
{
    ReadResult r;
    // Records and placeholders go to members.back(), so an entry must exist before the first call.
    // The list is therefore never empty on return, even if the first record fails.
    r.members.push_back({header_name(h), {}, 0});
    for (std::size_t call = 0; call < maxCalls; ++call) {
        std::int32_t length = -1;
        unsigned char* record = nullptr;
        std::int32_t rc = archive_get_record(h, &length, &record);
        if (rc == 0) {
            // The bytes are copied at once, so the result does not depend on the pointer after the
            // next call or after closing.
            r.members.back().records.emplace_back(record, record + length);
            continue;
        }
        r.codes.push_back(rc);
        if (rc == 3) {
            ++r.members.back().placeholders;
            continue;
        }
        if (rc == 6) {
            ArchiveTotals totals{};
            // The finished member is ended before the next header is read; its totals are not
            // kept.
            archive_end_member(h, &totals);
            r.members.push_back({header_name(h), {}, 0});
            continue;
        }
        r.rc = rc;
        return r;
    }
    r.rc = -99;  // did not end
    return r;
}

// If opening or setting the password fails, the result carries that code and no member entry at
// all. The handle is closed on every way out, when the local object goes.
ReadResult read_file(const std::string& path, const std::string& password, std::int32_t show)
{
    OpenArchive a(path, show);
    ReadResult r;
    if (a.rc() != 0) {
        r.rc = a.rc();
        return r;
    }
    if (!password.empty()) {
        std::int32_t rc = archive_set_password(a.handle(), static_cast<std::int32_t>(password.size()),
                                               reinterpret_cast<const unsigned char*>(password.data()));
        if (rc != 0) {
            r.rc = rc;
            return r;
        }
    }
    return read_all(a.handle());
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::vector<Bytes> make_records(std::size_t count, bool ebcdic, std::uint32_t seed)
{
    // The shifts below would stay at 0 forever if they started there; the added 1 makes even seed
    // 0 start from 1.
    std::uint32_t x = seed * 2654435761u + 1;
    // Every choice draws from this one sequence, so an added, removed or moved call changes all
    // records that follow.
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    static const char* words[] = {"MUELLER", "KUNDE", "STRASSE", "0000", "BERLIN", "RECHNUNG", "  ", "42"};
    std::vector<Bytes> out;
    for (std::size_t i = 0; i < count; ++i) {
        Bytes r;
        switch (next() % 5) {
        case 0:  // text with words and blanks
            // The count is drawn once, before the loop: 0 to 11 words, where 0 leaves the record
            // empty.
            for (std::size_t k = 0, n = next() % 12; k < n; ++k) {
                std::string w = words[next() % 8];
                r.insert(r.end(), w.begin(), w.end());
                r.push_back(' ');
            }
            break;
        case 1:  // a fixed-length line padded with blanks
            r.assign(80, ' ');
            for (std::size_t k = 0; k < 20; ++k)
                r[k] = static_cast<std::uint8_t>('A' + next() % 26);
            break;
        case 2:  // digits and zero runs
            for (std::size_t k = 0, n = next() % 60; k < n; ++k)
                r.push_back(static_cast<std::uint8_t>(next() % 3 == 0 ? '0' : '0' + next() % 10));
            break;
        case 3:  // binary
            for (std::size_t k = 0, n = next() % 120; k < n; ++k)
                r.push_back(static_cast<std::uint8_t>(next()));
            break;
        default:  // the previous record again, or an empty one
            // With no record before it, the first one stays empty, and no further number is drawn.
            if (!out.empty() && next() % 2 == 0)
                r = out.back();
            break;
        }
        if (ebcdic)
            for (auto& b : r)
                if (b < 0x80)
                    b = builtin_ascii_to_ebcdic()[b];
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<Bytes> random_records(std::size_t count, std::size_t length, std::uint32_t seed)
{
    // Setting the lowest bit makes neighbouring seeds fall together: 6 and 7 give the same bytes.
    std::uint32_t x = seed | 1;
    std::vector<Bytes> out(count, Bytes(length));
    for (auto& r : out)
        for (auto& b : r) {
            x = x * 1103515245u + 12345u;
            // Taken from bits 23 to 30, because the low bits of such a generator repeat after very
            // few steps.
            b = static_cast<std::uint8_t>(x >> 23);
        }
    return out;
}

EncodedBlock encode_block(int method, int charset, const std::vector<Bytes>& records)
{
    std::vector<std::span<const std::uint8_t>> spans(records.begin(), records.end());
    EncodedBlock b;
    b.recordCount = static_cast<std::uint32_t>(records.size());
    if (method <= 2) {
        int rc = 0;
        CxCtx* ctx = cx_ctx_create_with_encoders(1, method, charset, 0, &rc);
        EXPECT_NE(ctx, nullptr);
        CxEncodedBlock out;
        EXPECT_EQ(ctx->encode_block(ctx, spans, CxEncodeOptions{}, out, nullptr), 0);
        cx_ctx_release(ctx);
        b.content = out.data;
        b.restoreOrder = out.sorted;
        b.recordCount = out.record_count;
    } else if (method == 3 || method == 4) {
        AdcEncoder* e = adc_encoder_create(charset);
        EXPECT_NE(e, nullptr);
        std::uint32_t total = 0;
        for (const auto& r : records)
            total += static_cast<std::uint32_t>(r.size());
        b.content.resize(adc_encode_bound(static_cast<std::uint32_t>(records.size()), total));
        AdcBlockInfo info;
        EXPECT_EQ(adc_encode_block(e, spans, b.content, &info), 0);
        adc_encoder_release(e);
        b.content.resize(info.payloadLength);
        b.origLength = info.dataLength;
        b.lengthSectionSize = info.lengthSectionSize;
        b.stored = info.stored;
    } else {
        Dc8Ctx* ctx = dc8_ctx_create(1, charset);
        EXPECT_NE(ctx, nullptr);
        b.content.resize(dc8_layout_size(spans) + 16);
        std::size_t size = 0;
        EXPECT_EQ(dc8_encode_records(ctx, spans, b.content, &size), 0);
        dc8_ctx_release(ctx);
        b.content.resize(size);
        b.content.erase(b.content.begin(), b.content.begin() + 2);  // the writer puts the length word
    }
    return b;
}

// Encodes the given bytes as they are, without building them from records. recordCount stays 0, so
// a caller that needs it must fill it in.
EncodedBlock encode_dc8_layout(int charset, const Bytes& layout)
{
    Dc8Ctx* ctx = dc8_ctx_create(1, charset);
    EXPECT_NE(ctx, nullptr);
    EncodedBlock b;
    b.content.resize(layout.size() + 16);
    std::size_t size = 0;
    EXPECT_EQ(dc8_encode_data(ctx, layout, b.content, &size), 0);
    dc8_ctx_release(ctx);
    b.content.resize(size);
    b.content.erase(b.content.begin(), b.content.begin() + 2);  // the writer puts the length word
    return b;
}

void add_block(archive::ArchiveWriter& w, int method, int charset, const std::vector<Bytes>& records,
               int blockSizeIndex, const Bytes& bitmap, int encryption)
{
    EncodedBlock e = encode_block(method, charset, records);
    archive::BlockFields s;
    s.method = method == 4 ? archive::kMethodADC : method;
    s.charset = charset;
    s.blockSizeIndex = blockSizeIndex;
    s.restoreOrder = e.restoreOrder;
    s.recordCount = e.recordCount;
    s.encryption = encryption;
    s.bitmap = bitmap;
    s.origLength = e.origLength;
    s.lengthSectionSize = e.lengthSectionSize;
    s.originalRecords = static_cast<std::uint32_t>(records.size());
    for (const auto& r : records)
        s.originalBytes += r.size();
    ASSERT_EQ(w.add_block(s, e.content), 0);
}

int VectorSink::write(std::span<const std::uint8_t> bytes)
{
    if (failAfter >= 0 && out.size() + bytes.size() > static_cast<std::size_t>(failAfter))
        return zc::system_error(ENOSPC);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return 0;
}

}  // namespace readif
