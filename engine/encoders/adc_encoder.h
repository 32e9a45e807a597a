// ADC encoder of the archive-writing side: codes a group of records into one
// ADC block payload that adc_decode_block reproduces exactly.
//
// The encoder runs an exact model of the stream decoder's state (literal
// ranking, phrase ring, announced repetitions, period, index groups) and at
// every decision point picks the cheapest code the decoder will read back
// correctly. Every block is decoded once more before it is handed out; a
// block that would not reproduce its records is replaced by a plain one.
#pragma once
#include <cstdint>
#include <span>

// Code families the encoder can emit, counted per block.
enum AdcCodeFamily : int {
    kAdcLiteralRun,          // a literal run (item code)
    kAdcLiteralWide,         // a literal of rank 128 or more
    kAdcRunEndCode,          // a run ended by the in-run end code (6+ literals)
    kAdcRunEndCovered,       // a run ended by reaching an announced repetition
    kAdcMatchPeriod,         // match at the record period
    kAdcMatchDistance,       // match with an explicit distance
    kAdcMatchShort,          // match of one byte (distance 2)
    kAdcMatchPredicted,      // predicted byte in front of a period match
    kAdcReplayAgain,         // replay announced again unchanged
    kAdcReplayDelta,         // replay announced again with a length change
    kAdcReplayStop,          // replay not announced again
    kAdcPredictedByte,       // predicted byte after a copy (+1, nibble or plain)
    kAdcPhraseAdjust0,
    kAdcPhraseAdjust1,
    kAdcPhraseReadAdjust,
    kAdcRunCompletion,
    kAdcEscape,
    kAdcEndCode,
    // Block level.
    kAdcStoredData,          // data section stored (NDC form)
    kAdcFormText,            // text lines (0x10 / 0x20)
    kAdcFormSeparator,       // separator forms (0x50 / 0x60)
    kAdcDittoFill,
    kAdcFieldReinsertion,
    kAdcFamilyCount
};

const char* adc_family_name(int family);

struct AdcBlockInfo {
    std::uint32_t payloadLength = 0;       // bytes of the block payload
    std::uint32_t dataLength = 0;          // original data length (block header)
    std::uint16_t lengthSectionSize = 0;   // bytes of the length section (block header)
    std::uint32_t recordCount = 0;
    bool stored = false;                   // data section stored: an NDC block
    std::uint8_t transform = 0;            // top byte of the first length word
    std::uint32_t counts[kAdcFamilyCount] = {};
    // Coded forms the encoder's model could not finish or the check decode
    // rejected (a fault of the encoder; the block then uses another form).
    std::uint32_t verifyFailures = 0;
};

struct AdcEncoder;

// charset: 1 ASCII, 0 EBCDIC (chooses the text-line delimiter). storeData:
// the data section of every block is stored, not coded (NDC blocks; the
// length section is still coded).
// nullptr when memory runs out or the charset is not 0 or 1.
AdcEncoder* adc_encoder_create(int charset, bool storeData = false);
void adc_encoder_release(AdcEncoder* encoder);

// Room the payload of a block of these sizes may need.
std::uint32_t adc_encode_bound(std::uint32_t recordCount, std::uint32_t dataLength);

// Codes 1..4096 records of together at most 65536 bytes into out.
// Returns 0, -1 (bad encoder, no memory, out too small) or 73 (too many
// records or bytes for one block).
int adc_encode_block(AdcEncoder* encoder, std::span<const std::span<const std::uint8_t>> records,
                     std::span<std::uint8_t> out, AdcBlockInfo* info);
