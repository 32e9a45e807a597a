// Sources of physical archive records. The container parser reads an archive
// as a sequence of physical records; where they come from (the plain-file
// record reader, a memory image) is hidden behind PhysicalRecordSource.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace archive {

class PhysicalRecordSource {
public:
    virtual ~PhysicalRecordSource() = default;
    // Delivers the next physical record. Returns 0 with the record's bytes
    // (valid until the next call), 2 at the end of the file, or an error code.
    virtual int next_record(std::span<const std::uint8_t>& record) = 0;
};

// Records held in memory, delivered in order (tests, tools).
class MemoryRecordSource final : public PhysicalRecordSource {
public:
    explicit MemoryRecordSource(std::vector<std::vector<std::uint8_t>> records) : records_(std::move(records)) {}
    int next_record(std::span<const std::uint8_t>& record) override;

private:
    std::vector<std::vector<std::uint8_t>> records_;
    std::size_t next_ = 0;
};

// Storage forms of an archive file, as chosen from its first 18 bytes.
enum class StorageForm {
    FixedRecords,     // binary records of one length, back to back (record format 1)
    LengthPrefixed,   // binary records each preceded by a 2-byte length (record format 0)
    CharacterLines,   // character form, one record per text line (record format 3)
};

struct StorageDetection {
    int rc = 0;                  // 0, 10 (fewer than 18 bytes) or 30 (empty)
    StorageForm form = StorageForm::FixedRecords;
    std::size_t recordLength = 0;  // fixed forms: the record length; prefixed: the first record's
    int charset = 1;               // character form: 1 ASCII letter digits, 0 EBCDIC
};
// Chooses the storage form from the start of an archive file.
StorageDetection detect_storage(std::span<const std::uint8_t> start);

// An archive file image in memory, cut into physical records by its
// storage form (the in-memory counterpart of the plain-file archive reader).
class ArchiveImageSource final : public PhysicalRecordSource {
public:
    explicit ArchiveImageSource(std::span<const std::uint8_t> image);
    // Result of the storage detection (0 when the image can be read).
    int open_rc() const { return detection_.rc; }
    const StorageDetection& detection() const { return detection_; }
    int next_record(std::span<const std::uint8_t>& record) override;

private:
    int next_fixed(std::span<const std::uint8_t>& record);
    int next_prefixed(std::span<const std::uint8_t>& record);
    int next_line(std::span<const std::uint8_t>& record);

    std::span<const std::uint8_t> image_;
    StorageDetection detection_;
    std::size_t pos_ = 0;
};

}  // namespace archive
