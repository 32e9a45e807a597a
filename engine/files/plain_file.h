// Plain files cut into records: the open operation shared by both
// directions, the record writer and the record reader.
#pragma once
#include <cstdint>
#include <span>

#include "files/output_target.h"
#include "support/codes.h"

class TBasicIo;
struct RunContext;

namespace plain {

// Open modes.
constexpr int kModeRead = 0;        // "rb"
constexpr int kModeWrite = 1;       // "wb"
constexpr int kModeReadUpdate = 2;  // "rb+"
constexpr int kModeWriteUpdate = 3; // "wb+"
constexpr int kModeAppend = 9;      // "ab+"

constexpr std::int32_t kDeviceUserIo = 7;

// Results: 0, a message number (Msg) or Flow::EndOfData, a system error
// (zc::system_error), zc::kNoMemory or zc::kBadHandle.
//   Msg::RecordPadded      a fix record padded to its size (a warning)
//   Msg::NotArchive        an archive file that is empty or shorter than 18 bytes
//   Msg::BadOpenMode, Msg::BadOrganization
//   Msg::BadRecordFormat   a format that cannot be written or read
//   Msg::NoRecordSize      fix (or asn1_blk) without its size
//   Msg::TransferLayout    DTAUS, EAF or ASN.1 layout broken, or no record
//                          structure where the format has one
//   Msg::LineTooLong       a text line longer than the buffer
//   Msg::RecordCutToSize   a record cut to the room there is

constexpr std::uint32_t kDelimCrLf = 0x02000A0Du;  // class 2, 0x0D then 0x0A

}  // namespace plain

// Transfer-format (DTAUS) state prepared by the open.
struct DtausState {
    std::int32_t sequence;  // 0 start, 1 after A, 2 after E
    std::uint8_t inLetters[3];   // A, C, E of the input code
    std::uint8_t outLetters[3];  // A, C, E of the output code
    std::uint8_t digitZero;
    std::uint8_t blank;
    std::uint8_t table[256];
    // Conversion state (files/transfer/dtaus_*.cpp; EAF and ASN.1 readers use the
    // sequence, codeKnown and broken fields too).
    std::uint8_t codeKnown;   // the input code is settled (by the first record)
    std::uint8_t broken;      // a fault was reported: every further call gives Msg::TransferLayout
    std::int32_t records;     // input records taken so far
    std::int32_t groupHave;   // writer, disk input: bytes of the current record gathered
    std::int32_t groupWant;   // ... and bytes the record takes
    std::int32_t outPos;      // reader: converted bytes delivered so far
    std::int32_t outLen;      // ... and bytes of the converted record
    std::uint64_t count;      // C records and control totals so far
    std::uint64_t sumAccounts;
    std::uint64_t sumBankCodes;
    std::uint64_t sumAmounts;
    char fileKind[2];         // A3 of the file as ASCII letters (G or L, K or B)
    std::uint8_t group[768];  // the input record being gathered or converted
    std::uint8_t out[772];    // the converted record (tape: with its length field)
};

// The handle of one open plain file (engine heap, zero-filled).
struct PlainFile {
    PlainFile* self;
    TBasicIo* file;
    std::int32_t direction;  // 0 read, 1 write
    std::uint8_t std;        // standard input or output
    std::int32_t format;     // effective format; text held as 11
    std::int32_t recsize;
    std::int32_t blocksize;  // asn1_blk only
    std::int32_t bufsize;
    std::uint8_t* recbuf;    // record buffer; asn1_blk: the current block; read: the read buffer
    std::int32_t blockpos;
    std::int32_t blockfree;
    std::uint8_t* padrec;    // fix: record size bytes of pad characters
    std::uint8_t delimiter[2];
    std::int32_t delimClass;  // 1 or 2
    std::uint8_t first;       // dtext: a record has been written
    std::uint8_t digitbase;   // var_ascii 0x30, var_ebcdic 0xF0
    std::uint8_t pad;
    DtausState dtaus;
    // Read side: the valid bytes of recbuf, and the character-form letters.
    std::int32_t readPos;
    std::int32_t readEnd;
    std::uint8_t letterA;
    std::int8_t letterDigit[256];  // -1: not a letter digit
    char* name;               // file name, or "STDIN$" / "STDOUT$"
};

// Attributes that open_plain_file takes and writes back with the values in
// effect (delimiter in class form: class << 24, first byte low, second byte
// next).
struct PlainAttributes {
    std::int32_t organization;
    std::int32_t recFormat;
    std::int32_t recSize;
    std::int32_t delimiter;
    std::int32_t blockSize;
};

// Opens a plain file. mode: 0/2 read, 1/3 write, 9 append; other modes
// Msg::BadOpenMode.
// padCharGiven nonzero makes padChar the pad character (else 0x00).
// logicalName is used only for user I/O (device 7), which this engine does
// not provide: refused with zc::kOutOfOrder.
// An empty name or one starting with a blank means standard input/output.
// attrKind/attrRecord: the member's own record attributes (kind 0: none).
// placement (writing only; null: the user's own name) says where the output
// goes and how it replaces an existing file (files/output_target.h); the
// names /dev/stdout, /dev/fd/1 and /proc/self/fd/1 write the standard output.
// Returns the handle, or null with result set. A refusal of the placement
// (a symbolic link in the way: ELOOP, noReplace and the file exists:
// EEXIST) is left to the caller to report.
PlainFile* open_plain_file(RunContext* ctx, std::int32_t& result, int mode, std::uint8_t padChar,
                           std::uint8_t padCharGiven, const char* logicalName, const char* fileName,
                           PlainAttributes& attrs, std::int32_t device, std::int32_t attrKind,
                           std::span<const std::uint8_t> attrRecord,
                           const output_target::Placement* placement = nullptr);

// Writes one record. Result 0, Msg::RecordPadded, Msg::RecordCutToSize,
// Msg::BadRecordFormat, Msg::TransferLayout (transfer formats),
// zc::kBadHandle or a system error.
std::int32_t write_record(PlainFile* file, std::span<const std::uint8_t> record);

// Reads the next record into buffer; length receives the bytes delivered.
// Result 0, Flow::EndOfData, Msg::RecordCutToSize (cut or truncated),
// Msg::LineTooLong, Msg::BadRecordFormat, Msg::TransferLayout,
// zc::kBadHandle or a system error.
std::int32_t read_record(PlainFile* file, std::int32_t& length, std::span<std::uint8_t> buffer);

// The record format that describes the records read_record delivers: the
// format the file is read in, except for the converting DTAUS forms, whose
// records come in the layout they convert to (dtaus_d: 128-byte blocks,
// dtaus_t: tape records without their length field). -1 for a bad handle.
std::int32_t plain_record_form(const PlainFile* file);

// Completes (asn1_blk last block), closes and frees the file. Result 0,
// Msg::TransferLayout (a transfer format without its E record),
// zc::kBadHandle or a system error (also when buffered data cannot be
// written). An output that fails here is discarded, not put in place.
std::int32_t close_plain_file(PlainFile* file);

// Abandons and frees a file open for writing: nothing of it is put in place
// (a temporary file is removed, an appended file cut back to its old
// length). A file open for reading is just closed. Result 0 or
// zc::kBadHandle.
std::int32_t discard_plain_file(PlainFile* file);

// True when a file open for writing goes straight to the standard output, a
// device, FIFO or socket (nothing of it can be taken back).
bool plain_file_is_direct(const PlainFile* file);
