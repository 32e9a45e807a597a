// Adding members to an archive that exists: the archive is walked through
// the read interface (member by member, no block decoded) to learn its
// storage form and to make sure it reads to its end, and its physical
// records are then copied in front of the new members.
#pragma once
#include <cstdint>
#include <string>

#include "archive/format.h"
#include "archive/read/record_source.h"

class ArchiveTarget;

struct ArchiveShape {
    archive::StorageForm storage = archive::StorageForm::LengthPrefixed;
    std::size_t recordLength = 0;  // fixed records: their length; character form: content characters
    int charset = archive::kCharsetAscii;  // character form: of its records
    std::uint32_t members = 0;
    // The encryption of the members' first blocks when they all have the
    // same (kEncryptNone, Own or Aes), else -1; and whether the first
    // member is ADC or NDC, the only archives a password is installed for.
    int encryption = archive::kEncryptNone;
    bool firstAdc = false;
};

// 0 with the shape; Msg::SecureWithAdd for an archive with trailers (its
// file trailer must stay last); the read interface's code for an archive
// that does not read to its end. No block is decoded or decrypted.
std::int32_t examine_archive(const std::string& name, ArchiveShape& shape);

// Writes the archive's physical records, as the record reader delivers
// them, in its own storage form. 0, the reader's code with the archive's
// flag, or the target's with the output's.
std::int32_t copy_archive_records(const std::string& name, const ArchiveShape& shape, ArchiveTarget& target);
