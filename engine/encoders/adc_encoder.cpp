#include "encoders/adc_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "methods/adc_block_decoder.h"
#include "methods/adc_context.h"
#include "methods/adc_format.h"
#include "encoders/adc_section_encoder.h"
#include "support/byte_words.h"
#include "support/heap.h"
#include "support/codes.h"

using namespace adc;

namespace {
constexpr std::uint32_t kPayloadRoom = 8 * kMaxRecords + 64 + kDataAreaBytes;
// Blocks with more data than this choose their layout by coding a sample of
// each: the layouts differ by a few percent, the same way all through a block.
constexpr std::uint32_t kSampleBytes = 1024;
constexpr std::uint32_t kSampleWords = 256;  // length words coded for an estimate
constexpr std::uint32_t kTrialAllBytes = 8192;
// For an estimate a layout is built over the first records only: those that
// hold the sample and some bytes more.
constexpr std::uint32_t kEstimateBytes = kSampleBytes + 512;
constexpr int kLayoutCount = 7;
}

struct AdcEncoder {
    AdcEncoder* self;
    int charset;
    bool storeData;                    // data sections stored (NDC)
    AdcCtx* check;                     // context of the check decode
    AdcSectionModel model;
    std::uint32_t words[kMaxRecords];  // length words of the candidate
    std::uint8_t data[kDataAreaBytes]; // transformed data of the candidate
    std::uint8_t planes[kLengthTableBytes];
    std::uint8_t scratch[kDataAreaBytes];   // prepared data of a layout
    std::uint32_t lengths[kMaxRecords];
    std::uint8_t candidate[kPayloadRoom];
    std::uint8_t work[kWorkAreaBytes];
    std::uint8_t source[kDataAreaBytes];         // the records, concatenated
    std::uint32_t starts[kMaxRecords];           // record starts in source
    std::uint32_t lineStarts[kDataAreaBytes + 1];
    std::uint32_t lineLengths[kDataAreaBytes + 1];
    // Per column below 128 and the shortest record: the records that differ
    // from their predecessor there (column_changes), for the current block.
    std::uint32_t changes[128];
    std::uint32_t changeColumns;
    // Best ditto column of the block's records and the bytes it saves, once
    // found (-1: not yet).
    std::int32_t dittoColumn;
    std::uint64_t dittoSaved;
    // Facts of the whole block that the layouts are built on, found once,
    // so that a layout built over the block's first records only (for its
    // estimate) is the beginning of the layout of the whole block.
    bool allShort;            // every record of at most 255 bytes
    bool varied;              // not every record of the first one's length
    std::uint32_t textLines;  // delimited lines for the text form (0: none)
    std::int32_t textColumn;  // their ditto column (-1: no text form)
};

const char* adc_family_name(int family)
{
    static const char* const names[kAdcFamilyCount] = {
        "literal run", "wide literal", "run end code", "run end at repetition", "period match",
        "distance match", "one-byte match", "predicted byte before match", "replay again", "replay with delta",
        "replay stop", "predicted byte", "phrase", "phrase +1", "phrase with adjust", "run completion",
        "escape", "end code", "stored data", "text lines", "separator form", "ditto fill", "field reinsertion"};
    return family >= 0 && family < kAdcFamilyCount ? names[family] : "?";
}

AdcEncoder* adc_encoder_create(int charset, bool storeData)
{
    if (charset != 0 && charset != 1)
        return nullptr;
    auto* encoder = static_cast<AdcEncoder*>(heap_alloc(sizeof(AdcEncoder)));
    if (encoder == nullptr)
        return nullptr;
    encoder->check = adc_ctx_create(1, 3, charset);
    if (encoder->check == nullptr) {
        heap_free(encoder);
        return nullptr;
    }
    adc_section_model_init(encoder->model);
    encoder->self = encoder;
    encoder->charset = charset;
    encoder->storeData = storeData;
    return encoder;
}

void adc_encoder_release(AdcEncoder* encoder)
{
    if (encoder == nullptr || encoder->self != encoder)
        return;
    adc_ctx_release(encoder->check);
    encoder->self = nullptr;
    heap_free(encoder);
}

std::uint32_t adc_encode_bound(std::uint32_t recordCount, std::uint32_t dataLength)
{
    return 8 * recordCount + 64 + dataLength;
}

namespace {

// A candidate layout of the block: length words and the data as coded.
struct Layout {
    std::uint8_t transform = 0;
    int family = -1;  // block-level family it counts as
};

struct Records {
    const std::uint8_t* data;       // original records, concatenated
    const std::uint32_t* lengths;
    std::uint32_t count;
    std::uint32_t total;
};

// Codes the length words of the candidate's first `count` records; returns
// the section's size (0: cannot).
std::uint32_t encode_lengths(AdcEncoder& e, std::uint32_t count, std::uint8_t* out, std::uint32_t room,
                             std::uint32_t* counts, bool* modelFailed)
{
    if (count == 1) {
        if (room < 4)
            return 0;
        const std::uint32_t w = e.words[0];
        out[0] = std::uint8_t(w >> 24), out[1] = std::uint8_t(w >> 16), out[2] = std::uint8_t(w >> 8), out[3] = std::uint8_t(w);
        return 4;
    }
    const std::uint32_t n = count;
    for (std::uint32_t i = 0; i < n; ++i) {
        e.planes[i] = std::uint8_t(e.words[i] >> 24);
        e.planes[n + i] = std::uint8_t(e.words[i] >> 16);
        e.planes[2 * n + i] = std::uint8_t(e.words[i] >> 8);
        e.planes[3 * n + i] = std::uint8_t(e.words[i]);
    }
    return adc_encode_section(e.model, e.planes, 4 * n, out, room, counts, modelFailed);
}

// Encodes words + data into a payload; returns its size (0: cannot).
std::uint32_t assemble(AdcEncoder& e, const Records& r, std::uint8_t* out, std::uint32_t room,
                       std::uint32_t* counts, bool* stored, std::uint16_t* lengthSection, bool* modelFailed)
{
    const std::uint32_t size = encode_lengths(e, r.count, out, room, counts, modelFailed);
    if (size == 0)
        return 0;
    *lengthSection = std::uint16_t(std::min<std::uint32_t>(size, 0xFFFF));
    *stored = false;
    if (r.total == 0)
        return size;
    std::uint32_t counted[kAdcFamilyCount] = {};
    const std::uint32_t coded =
        !e.storeData && room - size > r.total
            ? adc_encode_section(e.model, e.data, r.total, out + size, r.total - 1, counted, modelFailed)
            : 0;
    if (coded != 0 && coded < r.total) {
        for (int f = 0; f < kAdcFamilyCount; ++f)
            counts[f] += counted[f];
        return size + coded;
    }
    if (room - size < r.total)
        return 0;
    std::memcpy(out + size, e.data, r.total);
    *stored = true;
    ++counts[kAdcStoredData];
    return size + r.total;
}

// Expected payload size of the candidate, from the coded sizes of its first
// kSampleWords length words and of the first kSampleBytes of its data, each
// scaled to the whole (0: cannot be coded). lengthSize, when not 0, is the
// estimate already made for the same words.
std::uint64_t estimate(AdcEncoder& e, const Records& r, std::uint8_t* out, std::uint32_t room,
                       std::uint32_t& lengthSize)
{
    std::uint32_t counts[kAdcFamilyCount] = {};
    bool modelFailed = false;
    if (lengthSize == 0) {
        const std::uint32_t words = std::min(r.count, kSampleWords);
        const std::uint32_t coded = encode_lengths(e, words, out, room, counts, &modelFailed);
        lengthSize = std::uint32_t(std::uint64_t(coded) * r.count / words);
    }
    if (lengthSize == 0)
        return 0;
    const std::uint32_t sample = std::min(r.total, kSampleBytes);
    const std::uint32_t coded =
        e.storeData || sample == 0 ? 0
                                   : adc_encode_section(e.model, e.data, sample, out, sample - 1, counts, &modelFailed);
    const std::uint64_t data = coded == 0 ? r.total : std::uint64_t(coded) * r.total / sample;
    return lengthSize + std::min<std::uint64_t>(data, r.total);
}

// Plain layout: lengths as they are.
bool layout_plain(AdcEncoder& e, const Records& r)
{
    if (r.lengths[0] > 0x00FFFFFF)
        return false;
    std::memcpy(e.words, r.lengths, r.count * 4);
    std::memcpy(e.data, r.data, r.total);
    return true;
}

// Common bytes of a record and its predecessor from a column on, cut so that
// the byte after the ditto run is not itself a ditto byte.
std::uint32_t ditto_run(const std::uint8_t* prev, std::uint32_t prevLength, const std::uint8_t* cur,
                        std::uint32_t curLength, std::uint32_t column)
{
    if (curLength <= column || prevLength <= column)
        return 0;
    std::uint32_t k = 0;
    const std::uint32_t limit = std::min(curLength, prevLength) - column;
    while (k < limit && prev[column + k] == cur[column + k])
        ++k;
    while (k > 0 && column + k < curLength && cur[column + k] == kDitto)
        --k;
    return k;
}

// Bytes the ditto fill would save at each column below 128, summed over
// pieces: a run of bytes equal to the predecessor's saves, at each column
// it holds, the bytes up to its end, less the ditto bytes the run is cut
// back over (as ditto_run does). Kept as differences of the count of runs
// over a column and of the sum of their ends, so that a run costs the same
// whatever its length.
struct DittoGains {
    std::int64_t runs[129] = {};
    std::int64_t ends[129] = {};

    void add(const std::uint8_t* prev, std::uint32_t prevLength, const std::uint8_t* cur, std::uint32_t curLength)
    {
        const std::uint32_t common = std::min(prevLength, curLength);
        for (std::uint32_t col = 0; col < common && col < 128;) {
            if (prev[col] != cur[col]) {
                ++col;
                continue;
            }
            const std::uint32_t runEnd = col + common_prefix(prev + col, cur + col, common - col);
            std::uint32_t end = runEnd;
            if (end < curLength)
                while (end > 0 && cur[end] == kDitto)
                    --end;
            const std::uint32_t last = std::min<std::uint32_t>(end, 128);
            if (col < last) {
                ++runs[col], --runs[last];
                ends[col] += end, ends[last] -= end;
            }
            col = runEnd;
        }
    }
    // Best column and what it saves.
    std::uint32_t best(std::uint64_t* saved) const
    {
        std::int64_t over = 0, endSum = 0, bestGain = -1;
        std::uint32_t column = 0;
        for (std::uint32_t col = 0; col < 128; ++col) {
            over += runs[col];
            endSum += ends[col];
            const std::int64_t gain = endSum - std::int64_t(col) * over;
            if (gain > bestGain)
                bestGain = gain, column = col;
        }
        *saved = std::uint64_t(bestGain);
        return column;
    }
};

// Best ditto column for a list of pieces (records or lines).
std::uint32_t best_ditto_column(const std::uint8_t* data, const std::uint32_t* starts, const std::uint32_t* lengths,
                                std::uint32_t count, std::uint64_t* saved)
{
    DittoGains gains;
    for (std::uint32_t i = 1; i < count; ++i)
        gains.add(data + starts[i - 1], lengths[i - 1], data + starts[i], lengths[i]);
    return gains.best(saved);
}

// Ditto fill over pieces given by start and length: runs of equal bytes
// from the column on become 0xAA. False when a piece holds a 0xAA byte at
// the column that the decoder would take for a ditto run.
bool apply_ditto(std::uint8_t* out, const std::uint8_t* data, const std::uint32_t* starts,
                 const std::uint32_t* lengths, std::uint32_t count, std::uint32_t column)
{
    for (std::uint32_t i = 1; i < count; ++i) {
        const std::uint32_t k = ditto_run(data + starts[i - 1], lengths[i - 1], data + starts[i], lengths[i], column);
        if (k == 0 && lengths[i] > column && lengths[i - 1] > column && data[starts[i] + column] == kDitto)
            return false;
        std::memset(out + starts[i] + column, kDitto, k);
    }
    return true;
}

bool all_short(const Records& r)
{
    for (std::uint32_t i = 0; i < r.count; ++i)
        if (r.lengths[i] > 0xFF)
            return false;
    return true;
}

// Ditto fill over records of up to 255 bytes.
bool layout_ditto(AdcEncoder& e, const Records& r, std::uint32_t* starts, Layout& layout)
{
    if (r.count < 2 || !e.allShort || e.dittoColumn < 0 || e.dittoSaved < 8)
        return false;
    const auto column = std::uint32_t(e.dittoColumn);
    std::memcpy(e.words, r.lengths, r.count * 4);
    std::memcpy(e.data, r.data, r.total);
    if (!apply_ditto(e.data, r.data, starts, r.lengths, r.count, column))
        return false;
    e.words[0] |= (std::uint32_t(kDittoFlag) << 24) | (column << 17);
    layout.transform = kDittoFlag;
    layout.family = kAdcDittoFill;
    return true;
}

// Text lines of the whole block: the lines between delimiters (their starts
// and lengths) and the ditto column of the text form (-1: none).
void find_text_lines(AdcEncoder& e, const Records& r)
{
    e.textLines = 0;
    e.textColumn = -1;
    const std::uint8_t delimiter = e.charset == 1 ? 0x0A : 0x25;
    if (r.lengths[0] > 0x1FFFF)
        return;
    std::uint32_t lines = 0, start = 0;
    for (std::uint32_t i = 0; i <= r.total; ++i) {
        if (i == r.total || r.data[i] == delimiter) {
            if (i == r.total && i == start)
                break;
            if (i < r.total && lines >= kLengthTableBytes)
                return;  // the decoder takes at most 16384 delimited lines
            e.lineStarts[lines] = start;
            e.lineLengths[lines] = i - start;
            ++lines;
            start = i + 1;
        }
    }
    if (lines < 2)
        return;
    std::uint64_t saved = 0;
    const std::uint32_t column = best_ditto_column(r.data, e.lineStarts, e.lineLengths, lines, &saved);
    if (saved < 8)
        return;
    e.textLines = lines;
    e.textColumn = std::int32_t(column);
}

// Text lines: the ditto fill runs over the lines between delimiters (those
// that lie within the records given).
bool layout_text(AdcEncoder& e, const Records& r, const std::uint32_t* starts, const std::uint32_t* lineLengths,
                 Layout& layout)
{
    const std::uint8_t delimiter = e.charset == 1 ? 0x0A : 0x25;
    if (e.textColumn < 0)
        return false;
    const auto column = std::uint32_t(e.textColumn);
    std::uint32_t lines = e.textLines;
    while (lines > 0 && starts[lines - 1] + lineLengths[lines - 1] > r.total)
        --lines;
    std::memcpy(e.words, r.lengths, r.count * 4);
    std::memcpy(e.data, r.data, r.total);
    if (!apply_ditto(e.data, r.data, starts, lineLengths, lines, column))
        return false;
    const std::uint8_t form = delimiter == 0x0A ? kFormLinesLf : kFormLinesEbcdic;
    e.words[0] |= (std::uint32_t(form) << 24) | (column << 17);
    layout.transform = form;
    layout.family = kAdcFormText;
    return true;
}

// Separator forms: every non-empty record's first (0x50) or last (0x60)
// byte moves into its length word and a separator takes its place.
bool layout_separator(AdcEncoder& e, const Records& r, bool first, Layout& layout)
{
    if (r.count < 2 || !e.allShort || !e.varied)
        return false;
    std::uint32_t at = 0;
    for (std::uint32_t i = 0; i < r.count; ++i) {
        const std::uint32_t length = r.lengths[i];
        const std::uint8_t* record = r.data + at;
        if (length == 0) {
            e.words[i] = kSeparator;
            continue;
        }
        const std::uint32_t moved = first ? 0 : length - 1;
        if (std::memchr(record, kSeparator, length) != nullptr)
            return false;
        e.words[i] = record[moved];
        std::memcpy(e.data + at, record, length);
        e.data[at + moved] = kSeparator;
        at += length;
    }
    const std::uint8_t form = first ? kFormSeparatorFirst : kFormSeparatorLast;
    e.words[0] |= std::uint32_t(form) << 24;
    layout.transform = form;
    layout.family = kAdcFormSeparator;
    return true;
}

// Single-byte fields that change from record to record travel in the length
// words; the data keeps the previous record's bytes there, so that the
// ditto fill (column 0) covers them.
// Counts per column (below 128 and the shortest record) how many records
// differ from their predecessor there; returns the number of columns.
std::uint32_t column_changes(const Records& r, const std::uint32_t* starts, std::uint32_t* changes)
{
    if (r.count < 3 || !all_short(r))
        return 0;
    std::uint32_t shortest = 0xFF;
    for (std::uint32_t i = 0; i < r.count; ++i)
        shortest = std::min(shortest, r.lengths[i]);
    const std::uint32_t columns = std::min<std::uint32_t>(shortest, 128);
    std::fill(changes, changes + 128, 0u);
    for (std::uint32_t i = 1; i < r.count; ++i)
        for (std::uint32_t c = 0; c < columns; ++c)
            changes[c] += r.data[starts[i] + c] != r.data[starts[i - 1] + c];
    return columns;
}

// One field of two to four bytes (a counter, a key) travels in the length
// words; four-byte fields share the high half of their first three bytes.
bool layout_field(AdcEncoder& e, const Records& r, std::uint32_t* starts, Layout& layout)
{
    if (r.count < 3 || !e.allShort)
        return false;
    const std::uint32_t* changes = e.changes;
    const std::uint32_t columns = e.changeColumns;
    std::uint32_t last = columns;
    for (std::uint32_t c = 0; c < columns; ++c)
        if (changes[c] * 2 >= r.count && (last == columns || changes[c] > changes[last]))
            last = c;
    if (last == columns)
        return false;
    // Widen to the left over columns that change in a tenth of the records.
    std::uint32_t width = 1;
    while (width < 4 && last >= width && changes[last - width] * 10 >= r.count)
        ++width;
    const std::uint32_t column = last + 1 - width;
    auto fits = [&](std::uint32_t w) {
        if (w < 4)
            return true;
        for (std::uint32_t i = 1; i < r.count; ++i) {
            const std::uint8_t* f = r.data + starts[i] + column;
            if ((f[0] & 0xF0) != (f[2] & 0xF0) || (f[1] & 0xF0) != (f[2] & 0xF0))
                return false;
        }
        return true;
    };
    if (width < 2 || !fits(width))
        return false;
    std::uint8_t* prepared = e.scratch;
    std::memcpy(prepared, r.data, r.total);
    for (std::uint32_t i = 0; i < r.count; ++i) {
        e.words[i] = r.lengths[i];
        if (i == 0)
            continue;
        const std::uint8_t* f = r.data + starts[i] + column;
        const std::uint32_t b3 = width == 4 ? std::uint32_t((f[0] & 0x0F) << 4 | (f[1] & 0x0F)) : f[0];
        const std::uint32_t b2 = width == 4 ? f[2] : f[1];
        const std::uint32_t b1 = width == 4 ? f[3] : (width == 3 ? f[2] : 0);
        e.words[i] |= b3 << 24 | b2 << 16 | b1 << 8;
        std::memcpy(prepared + starts[i] + column, r.data + starts[0] + column, width);
    }
    std::memcpy(e.data, prepared, r.total);
    if (!apply_ditto(e.data, prepared, starts, r.lengths, r.count, 0))
        return false;
    const std::uint8_t top = std::uint8_t(kDittoFlag | kFieldOne | (width - 1));
    e.words[0] = std::uint32_t(top) << 24 | column << 17 | (r.lengths[0] & 0xFF);
    layout.transform = top;
    layout.family = kAdcFieldReinsertion;
    return true;
}

bool layout_fields(AdcEncoder& e, const Records& r, std::uint32_t* starts, Layout& layout)
{
    if (r.count < 3 || !e.allShort)
        return false;
    const std::uint32_t* changes = e.changes;
    const std::uint32_t columns = e.changeColumns;
    // Up to three columns that change in most records, in column order.
    std::uint32_t picked[3];
    int fields = 0;
    for (std::uint32_t c = 0; c < columns && fields < 3; ++c) {
        if (changes[c] * 2 < r.count)
            continue;
        if (fields > 0 && c - picked[fields - 1] > 63)
            break;
        picked[fields++] = c;
    }
    if (fields == 0)
        return false;
    // The coded data keeps record 0's bytes in the field columns, so that
    // the ditto fill (column 0, run before the fields) can cover them.
    std::uint8_t* prepared = e.scratch;
    std::memcpy(prepared, r.data, r.total);
    for (std::uint32_t i = 0; i < r.count; ++i) {
        e.words[i] = r.lengths[i];
        if (i == 0)
            continue;
        for (int j = 0; j < fields; ++j) {
            const std::uint32_t at = starts[i] + picked[j];
            e.words[i] |= std::uint32_t(r.data[at]) << (24 - 8 * j);
            prepared[at] = r.data[starts[0] + picked[j]];
        }
    }
    std::memcpy(e.data, prepared, r.total);
    if (!apply_ditto(e.data, prepared, starts, r.lengths, r.count, 0))
        return false;
    const std::uint32_t c0 = picked[0];
    const std::uint32_t c1 = fields > 1 ? picked[1] - picked[0] : 0;
    const std::uint32_t c2 = fields > 2 ? picked[2] - picked[1] : 0;
    const std::uint8_t top = std::uint8_t(kDittoFlag | 0x08 | ((c0 >> 4) & 0x07));
    e.words[0] = (std::uint32_t(top) << 24) | ((c0 & 0x0F) << 20) | (c1 << 14) | (c2 << 8) | (r.lengths[0] & 0xFF);
    layout.transform = top;
    layout.family = kAdcFieldReinsertion;
    return true;
}

// Builds candidate layout `kind` into the encoder's words and data.
bool build_layout(AdcEncoder& e, const Records& r, int kind, Layout& layout)
{
    switch (kind) {
    case 0: return layout_plain(e, r);
    case 1: return layout_ditto(e, r, e.starts, layout);
    case 2: return layout_text(e, r, e.lineStarts, e.lineLengths, layout);
    case 3: return layout_separator(e, r, true, layout);
    case 4: return layout_separator(e, r, false, layout);
    case 5: return layout_fields(e, r, e.starts, layout);
    case 6: return layout_field(e, r, e.starts, layout);
    }
    return false;
}

// Decodes a payload and compares it with the records.
bool check_block(AdcEncoder& e, const Records& r, const std::uint8_t* payload, std::uint32_t size)
{
    if (adc_decode_block(e.check, payload, size, r.total, r.count, e.work) != 0)
        return false;
    for (std::uint32_t i = 0; i < r.count; ++i)
        if (adc_record_length(e.work, i) != r.lengths[i])
            return false;
    return std::memcmp(adc_record_data(e.work), r.data, r.total) == 0;
}

}  // namespace

int adc_encode_block(AdcEncoder* encoder, std::span<const std::span<const std::uint8_t>> records,
                     std::span<std::uint8_t> out, AdcBlockInfo* info)
{
    if (encoder == nullptr || encoder->self != encoder || info == nullptr)
        return zc::kBadHandle;
    AdcEncoder& e = *encoder;
    *info = AdcBlockInfo{};
    if (records.empty() || records.size() > kMaxRecords)
        return code(Msg::SizeMismatch);
    std::uint32_t total = 0;
    for (const auto& record : records) {
        if (record.size() > kDataAreaBytes - total)
            return code(Msg::SizeMismatch);
        total += std::uint32_t(record.size());
    }
    const auto count = std::uint32_t(records.size());
    std::uint32_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        e.lengths[i] = std::uint32_t(records[i].size());
        e.starts[i] = at;
        if (!records[i].empty())
            std::memcpy(e.source + at, records[i].data(), records[i].size());
        at += e.lengths[i];
    }
    const Records r{e.source, e.lengths, count, total};
    e.allShort = all_short(r);
    e.varied = std::any_of(e.lengths, e.lengths + count, [&](std::uint32_t n) { return n != e.lengths[0]; });
    e.changeColumns = column_changes(r, e.starts, e.changes);
    e.dittoColumn = -1;
    e.dittoSaved = 0;
    if (count >= 2 && e.allShort)
        e.dittoColumn = std::int32_t(best_ditto_column(r.data, e.starts, r.lengths, count, &e.dittoSaved));
    find_text_lines(e, r);

    // Candidate layouts, in the order they are coded in full: all of them
    // for small blocks, else by their estimated size until one checks out.
    int order[kLayoutCount];
    int candidates = 0;
    const std::uint32_t room = std::uint32_t(std::min<std::size_t>(out.size(), kPayloadRoom));
    const bool tryAll = total <= kTrialAllBytes;
    std::uint64_t estimates[kLayoutCount] = {};
    std::uint32_t plainLengthSize = 0;
    // The records an estimate's layout is built over.
    Records head = r;
    if (!tryAll) {
        head.count = 0;
        head.total = 0;
        while (head.count < count && (head.count < kSampleWords || head.total < kEstimateBytes))
            head.total += r.lengths[head.count++];
    }
    for (int kind = 0; kind < kLayoutCount; ++kind) {
        Layout layout;
        if (!build_layout(e, head, kind, layout))
            continue;
        // The plain, ditto and text layouts keep the lengths as they are
        // (but for the first word's transform bits).
        std::uint32_t lengthSize = kind <= 2 ? plainLengthSize : 0;
        if (!tryAll && (estimates[kind] = estimate(e, r, e.candidate, room, lengthSize)) == 0)
            continue;
        if (kind == 0)
            plainLengthSize = lengthSize;
        order[candidates++] = kind;
    }
    if (!tryAll)
        std::stable_sort(order, order + candidates, [&](int a, int b) { return estimates[a] < estimates[b]; });

    std::uint32_t bestSize = 0;
    bool bestStored = false;
    std::uint16_t bestLengthSection = 0;
    std::uint8_t bestTransform = 0;
    std::uint32_t bestCounts[kAdcFamilyCount] = {};
    for (int c = 0; c < candidates && (tryAll || bestSize == 0); ++c) {
        Layout layout;
        if (!build_layout(e, r, order[c], layout))
            continue;
        std::uint32_t counts[kAdcFamilyCount] = {};
        bool stored = false;
        bool modelFailed = false;
        std::uint16_t lengthSection = 0;
        const std::uint32_t size = assemble(e, r, e.candidate, room, counts, &stored, &lengthSection, &modelFailed);
        if (modelFailed)
            ++info->verifyFailures;
        if (size == 0 || (bestSize != 0 && size >= bestSize))
            continue;
        if (!check_block(e, r, e.candidate, size)) {
            ++info->verifyFailures;
            continue;
        }
        if (layout.family >= 0)
            ++counts[layout.family];
        if ((layout.transform & kDittoFlag) && layout.family != kAdcDittoFill)
            ++counts[kAdcDittoFill];
        bestSize = size;
        bestStored = stored;
        bestLengthSection = lengthSection;
        bestTransform = layout.transform;
        std::memcpy(bestCounts, counts, sizeof bestCounts);
        std::memcpy(out.data(), e.candidate, size);
    }
    if (bestSize == 0)
        return zc::kBadHandle;  // out has no room for any form of the block
    info->payloadLength = bestSize;
    info->dataLength = total;
    info->lengthSectionSize = bestLengthSection;
    info->recordCount = count;
    info->stored = bestStored;
    info->transform = bestTransform;
    std::memcpy(info->counts, bestCounts, sizeof bestCounts);
    return 0;
}
