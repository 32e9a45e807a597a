// Keyword and value-word tables of the parameter language, in table order.
#include "params/keyword_tables.h"

#include <cstddef>
#include <cstring>

#include "params/definitions_record.h"
#include "params/keyword_handlers.h"

namespace {

// Maps typed keywords and value words to numeric codes and accepts abbreviations. keyword_table
// picks the table for a first letter, and match_row walks it until a row fits the typed text or
// the closing row is reached. The first fitting row wins, so minimum lengths and row order
// together decide what a short form means. Keyword codes lead to a handler, while the codes in
// namespace words are stored as settings or translated by the handler that looks them up. All rows
// are built at compile time by row and end_row.
consteval std::uint8_t word_length(const char* w)
{
    std::uint8_t n = 0;
    while (w[n] != 0) ++n;
    return n;
}

consteval KeywordEntry keyword(Kw id, int minLen, ValueForm form, const char* word, KeywordHandler handler,
                               std::size_t field, std::int32_t value)
{
    return KeywordEntry{id, static_cast<std::uint8_t>(minLen), word_length(word), form, word, handler,
                        static_cast<std::uint16_t>(field), value};
}
// A switch: no value.
consteval KeywordEntry flag(Kw id, int minLen, const char* word, KeywordHandler handler,
                            std::size_t field = kNoField, std::int32_t value = 0)
{
    return keyword(id, minLen, ValueForm::None, word, handler, field, value);
}
// A keyword with a value to the next ',' or ')'.
consteval KeywordEntry valued(Kw id, int minLen, const char* word, KeywordHandler handler,
                              std::size_t field = kNoField, std::int32_t value = 0)
{
    return keyword(id, minLen, ValueForm::Plain, word, handler, field, value);
}
// A password value: commas inside quotes belong to it.
consteval KeywordEntry quoted(Kw id, int minLen, const char* word, KeywordHandler handler)
{
    return keyword(id, minLen, ValueForm::Quoted, word, handler, kNoField, 0);
}
// A free text: commas inside brackets belong to it.
consteval KeywordEntry bracketed(Kw id, int minLen, const char* word, KeywordHandler handler)
{
    return keyword(id, minLen, ValueForm::Parenthesised, word, handler, kNoField, 0);
}
// A keyword whose handler reads what follows its '=' itself.
consteval KeywordEntry bare(Kw id, int minLen, const char* word, KeywordHandler handler)
{
    return keyword(id, minLen, ValueForm::Keyword, word, handler, kNoField, 0);
}
consteval KeywordEntry end_row() { return KeywordEntry{Kw::Adc, 0, 0, ValueForm::None, nullptr, nullptr, kNoField, 0}; }

consteval ValueWord word(std::int32_t code, int minLen, const char* text)
{
    return ValueWord{code, static_cast<std::uint8_t>(minLen), word_length(text), text};
}
consteval ValueWord end_word() { return ValueWord{0, 0, 0, nullptr}; }

#define FIELD(member) offsetof(DefinitionsRecord, member)

const KeywordEntry table_a[] = {
    valued(Kw::Attributes, 2, "attributes", handlers::take_attributes),
    valued(Kw::AsciiEbcdic, 2, "ascii_ebcdic", handlers::take_translation_pairs, FIELD(asciiToEbcdic)),
    flag(Kw::Adc, 2, "adc", handlers::set_number, FIELD(compMethod), 3),
    flag(Kw::Aes, 2, "aes", handlers::choose_aes),
    flag(Kw::Add, 3, "add", handlers::set_byte, FIELD(optAdd), 1),
    flag(Kw::Append, 3, "append", handlers::set_byte, FIELD(optAppend), 1),
    end_row(),
};
const KeywordEntry table_b[] = {
    valued(Kw::BlockMode, 4, "blkmode", handlers::take_yes_no, FIELD(blkMode)),
    valued(Kw::BlockSize, 4, "blksize", handlers::take_block_size, FIELD(blockSize)),
    valued(Kw::BlockMode, 4, "blockmode", handlers::take_yes_no, FIELD(blkMode)),
    valued(Kw::BlockSize, 4, "blocksize", handlers::take_block_size, FIELD(blockSize)),
    valued(Kw::BufferSize, 2, "buffer_size", handlers::take_buffer_size, FIELD(maxBuffer)),
    end_row(),
};
const KeywordEntry table_c[] = {
    valued(Kw::CodeTable, 3, "code_table", handlers::take_code_table_name, FIELD(codeTableName)),
    valued(Kw::CodeTable, 3, "codetable", handlers::take_code_table_name, FIELD(codeTableName)),
    bracketed(Kw::Comment, 4, "comment", handlers::take_comment),
    flag(Kw::Compress, 3, "compress", handlers::set_number, FIELD(direction), 1),
    flag(Kw::Cut, 2, "cut", handlers::set_byte, FIELD(optCut), 1),
    valued(Kw::CharacterSet, 2, "character_set", handlers::take_character_set, FIELD(zoltCode)),
    flag(Kw::Cx7, 3, "cx7", handlers::set_number, FIELD(compMethod), 1),
    flag(Kw::Cx8, 3, "cx8", handlers::set_number, FIELD(compMethod)),
    valued(Kw::CloseDisp, 2, "closdisp", handlers::take_close_disp, FIELD(closeDisp)),
    valued(Kw::CloseDisp, 2, "closedisp", handlers::take_close_disp, FIELD(closeDisp)),
    valued(Kw::CryptMode, 2, "crymode", handlers::take_crypt_mode),
    valued(Kw::CryptMode, 2, "cryptmode", handlers::take_crypt_mode),
    valued(Kw::CryptMode, 2, "cryptomode", handlers::take_crypt_mode),
    valued(Kw::CryptKey, 4, "crykey", handlers::take_crypt_key),
    valued(Kw::CryptKey, 6, "cryptkey", handlers::take_crypt_key),
    valued(Kw::CryptKey, 7, "cryptokey", handlers::take_crypt_key),
    end_row(),
};
const KeywordEntry table_d[] = {
    valued(Kw::Device, 3, "device", handlers::take_device, FIELD(device)),
    flag(Kw::DuplicateKey, 2, "duplicate_key", handlers::set_number, FIELD(duplicateKey), 1),
    valued(Kw::DuplicateKey, 2, "duplicate_key", handlers::refuse_value),
    flag(Kw::Decompress, 3, "decompress", handlers::set_number, FIELD(direction)),
    flag(Kw::Delete, 3, "delete", handlers::set_number, FIELD(inDelete), 1),
    bare(Kw::Defaults, 3, "defaults", handlers::refuse_unknown),
    flag(Kw::Dc8, 2, "dc8", handlers::set_number, FIELD(compMethod), 8),
    end_row(),
};
const KeywordEntry table_e[] = {
    flag(Kw::Cx8, 1, "eight_bit", handlers::set_number, FIELD(compMethod)),
    valued(Kw::ExitD10, 4, "exd10", handlers::take_exit_name, FIELD(exitD10)),
    valued(Kw::ExitK10, 4, "exk10", handlers::take_exit_name, FIELD(exitK10)),
    valued(Kw::ExitD20, 4, "exd20", handlers::take_exit_name, FIELD(exitD20)),
    valued(Kw::ExitK20, 4, "exk20", handlers::take_exit_name, FIELD(exitK20)),
    valued(Kw::EbcdicAscii, 2, "ebcdic_ascii", handlers::take_translation_pairs, FIELD(ebcdicToAscii)),
    end_row(),
};
const KeywordEntry table_f[] = {
    valued(Kw::FileInfo, 3, "fileinfo", handlers::take_yes_no, FIELD(fileInfo)),
    flag(Kw::FileInfo, 3, "finfo", handlers::set_number, FIELD(fileInfo), 1),
    bare(Kw::Format, 2, "format", handlers::refuse_format),
    end_row(),
};
const KeywordEntry table_h[] = {
    flag(Kw::Header, 1, "header", handlers::set_number, FIELD(header), 1),
    valued(Kw::Header, 1, "header", handlers::take_yes_no, FIELD(header)),
    end_row(),
};
const KeywordEntry table_i[] = {
    valued(Kw::InBlockSize, 2, "iblksize", handlers::take_number, FIELD(inBlockSize), 65532),
    valued(Kw::InBlockSize, 2, "iblocksize", handlers::take_number, FIELD(inBlockSize), 65532),
    valued(Kw::InCloseDisp, 2, "iclosdisp", handlers::take_close_disp, FIELD(inCloseDisp)),
    flag(Kw::InDelete, 4, "idelete", handlers::set_number, FIELD(cmpInDelete), 1),
    valued(Kw::InDevice, 2, "idevice", handlers::take_device, FIELD(inDevice)),
    flag(Kw::InDuplicateKey, 3, "iduplicate_key", handlers::accept),
    valued(Kw::InDuplicateKey, 3, "iduplicate_key", handlers::refuse_value),
    valued(Kw::InKeyLength, 5, "ikeylength", handlers::take_key_length),
    valued(Kw::InKeyName, 5, "ikeyname", handlers::refuse_value),
    valued(Kw::InKeyPosition, 5, "ikeyposition", handlers::take_record_size),
    valued(Kw::InKeyLength, 5, "ikeysize", handlers::take_key_length),
    valued(Kw::InKeyType, 5, "ikeytype", handlers::refuse_value),
    bare(Kw::InFormat, 4, "in_format", handlers::refuse_format),
    valued(Kw::InBlockSize, 3, "inblksize", handlers::take_number, FIELD(inBlockSize), 65532),
    valued(Kw::InBlockSize, 3, "inblocksize", handlers::take_number, FIELD(inBlockSize), 65532),
    valued(Kw::InCloseDisp, 3, "inclosdisp", handlers::take_close_disp, FIELD(inCloseDisp)),
    flag(Kw::InDelete, 5, "indelete", handlers::set_number, FIELD(cmpInDelete), 1),
    valued(Kw::InRecDelim, 5, "indelim", handlers::take_delimiter, FIELD(inRecDelim)),
    valued(Kw::InDevice, 5, "indevice", handlers::take_device, FIELD(inDevice)),
    flag(Kw::InDuplicateKey, 4, "induplicate_key", handlers::accept),
    valued(Kw::InDuplicateKey, 4, "induplicate_key", handlers::refuse_value),
    valued(Kw::Info, 3, "info", handlers::take_info, FIELD(show)),
    valued(Kw::InRecFormat, 5, "informat", handlers::take_record_format, FIELD(inRecFormat)),
    valued(Kw::InKeyLength, 6, "inkeylength", handlers::take_key_length),
    valued(Kw::InKeyName, 6, "inkeyname", handlers::refuse_value),
    valued(Kw::InKeyPosition, 6, "inkeyposition", handlers::take_record_size),
    valued(Kw::InKeyLength, 6, "inkeysize", handlers::take_key_length),
    valued(Kw::InKeyType, 6, "inkeytype", handlers::refuse_value),
    valued(Kw::InOrganization, 3, "inorganisation", handlers::take_organization, FIELD(inOrganization)),
    valued(Kw::InOrganization, 3, "inorganization", handlers::take_organization, FIELD(inOrganization)),
    valued(Kw::InputFile, 3, "input_file", handlers::take_input_names, FIELD(cmpInName)),
    valued(Kw::InRecDelim, 6, "inrecdelim", handlers::take_delimiter, FIELD(inRecDelim)),
    valued(Kw::InRecFormat, 6, "inrecformat", handlers::take_record_format, FIELD(inRecFormat)),
    valued(Kw::InRecSize, 6, "inrecsize", handlers::take_record_size, FIELD(inRecSize)),
    valued(Kw::InSize, 3, "insize", handlers::take_record_size),
    flag(Kw::InUserIo, 3, "inuser_io", handlers::set_user_io, FIELD(inUserIo)),
    valued(Kw::InOrganization, 2, "iorganisation", handlers::take_organization, FIELD(inOrganization)),
    valued(Kw::InOrganization, 2, "iorganization", handlers::take_organization, FIELD(inOrganization)),
    valued(Kw::InRecDelim, 3, "irdelim", handlers::take_delimiter, FIELD(inRecDelim)),
    valued(Kw::InRecDelim, 5, "irecdelim", handlers::take_delimiter, FIELD(inRecDelim)),
    valued(Kw::InRecFormat, 5, "irecformat", handlers::take_record_format, FIELD(inRecFormat)),
    valued(Kw::InRecSize, 5, "irecsize", handlers::take_record_size, FIELD(inRecSize)),
    valued(Kw::InRecFormat, 3, "irformat", handlers::take_record_format, FIELD(inRecFormat)),
    valued(Kw::InRecSize, 3, "irsize", handlers::take_record_size, FIELD(inRecSize)),
    flag(Kw::InUserIo, 2, "iuser_io", handlers::set_user_io, FIELD(inUserIo)),
    end_row(),
};
const KeywordEntry table_k[] = {
    valued(Kw::KeyLength, 4, "keylength", handlers::take_key_length),
    valued(Kw::KeyName, 4, "keyname", handlers::refuse_value),
    valued(Kw::KeyPosition, 4, "keyposition", handlers::take_record_size),
    valued(Kw::KeyLength, 4, "keysize", handlers::take_key_length),
    valued(Kw::KeyType, 4, "keytype", handlers::refuse_value),
    valued(Kw::KmLibrary, 3, "kmdll", handlers::take_km_library),
    bracketed(Kw::KmExit, 3, "kmexit", handlers::take_km_exit),
    valued(Kw::KmLibrary, 3, "kmlib", handlers::take_km_library),
    bracketed(Kw::KmParm, 3, "kmparam", handlers::take_km_parm),
    bracketed(Kw::KmParm, 3, "kmparm", handlers::take_km_parm),
    end_row(),
};
const KeywordEntry table_l[] = {
    bracketed(Kw::Comment, 2, "label", handlers::take_comment),
    valued(Kw::Length, 2, "length", handlers::refuse_unknown),
    valued(Kw::LogFile, 2, "logfile", handlers::take_log_file_name, FIELD(logFileName)),
    flag(Kw::List, 2, "list", handlers::list_request),
    end_row(),
};
const KeywordEntry table_m[] = {
    valued(Kw::BufferSize, 4, "maxbuffer", handlers::take_buffer_size, FIELD(maxBuffer)),
    valued(Kw::MaxRecords, 4, "maxrecords", handlers::take_number, FIELD(maxRecords), 65535),
    valued(Kw::RecSize, 4, "maxsize", handlers::take_archive_record_size, FIELD(recSize)),
    valued(Kw::LogFile, 2, "messages", handlers::take_log_file_name, FIELD(logFileName)),
    valued(Kw::LogFile, 2, "message_file", handlers::take_log_file_name, FIELD(logFileName)),
    valued(Kw::Mode, 3, "mode", handlers::take_mode),
    valued(Kw::LogFile, 2, "msgfile", handlers::take_log_file_name, FIELD(logFileName)),
    end_row(),
};
const KeywordEntry table_n[] = {
    flag(Kw::Ndc, 2, "ndc", handlers::set_number, FIELD(compMethod), 4),
    flag(Kw::NoDuplicateKey, 4, "noduplicate_key", handlers::set_number, FIELD(duplicateKey)),
    flag(Kw::NoCut, 3, "nocut", handlers::set_byte, FIELD(optCut)),
    flag(Kw::NoCut, 4, "notruncate", handlers::set_byte, FIELD(optCut)),
    flag(Kw::NoSuppress, 3, "nosuppress", handlers::set_byte, FIELD(optSuppress)),
    flag(Kw::NoHeader, 3, "noheader", handlers::set_number, FIELD(header)),
    flag(Kw::NoFileInfo, 3, "nofinfo", handlers::set_number, FIELD(fileInfo)),
    flag(Kw::NoDelete, 4, "nodelete", handlers::set_number, FIELD(inDelete)),
    flag(Kw::NoInDelete, 3, "noindelete", handlers::set_number, FIELD(cmpInDelete)),
    flag(Kw::NoInDelete, 3, "noidelete", handlers::set_number, FIELD(cmpInDelete)),
    flag(Kw::NoPath, 3, "nopath", handlers::set_byte, FIELD(optNoPath), 1),
    flag(Kw::NoTest, 4, "notest", handlers::set_no_test),
    flag(Kw::NoReplace, 4, "noreplace", handlers::set_no_replace),
    end_row(),
};
const KeywordEntry table_o[] = {
    valued(Kw::OutBlockSize, 2, "oblksize", handlers::take_number, FIELD(outBlockSize), 65532),
    valued(Kw::OutBlockSize, 2, "oblocksize", handlers::take_number, FIELD(outBlockSize), 65532),
    valued(Kw::OutCloseDisp, 2, "oclosdisp", handlers::take_close_disp, FIELD(outCloseDisp)),
    valued(Kw::OutDevice, 3, "odevice", handlers::take_device, FIELD(outDevice)),
    valued(Kw::OutDuplicateKey, 3, "oduplicate-key", handlers::refuse_value),
    flag(Kw::OutDuplicateKey, 3, "oduplicate_key", handlers::refuse_value),
    valued(Kw::Offset, 2, "offset", handlers::refuse_unknown),
    valued(Kw::OutKeyLength, 5, "okeylength", handlers::take_key_length),
    valued(Kw::OutKeyName, 5, "okeyname", handlers::refuse_value),
    valued(Kw::OutKeyPosition, 6, "okeyposition", handlers::take_record_size),
    valued(Kw::OutKeyLength, 5, "okeysize", handlers::take_key_length),
    valued(Kw::OutKeyType, 5, "okeytype", handlers::refuse_value),
    valued(Kw::OutOrganization, 2, "oorganisation", handlers::take_organization, FIELD(outOrganization)),
    valued(Kw::OutOrganization, 2, "oorganization", handlers::take_organization, FIELD(outOrganization)),
    valued(Kw::OutPath, 3, "opath", handlers::take_output_path, FIELD(outPath)),
    valued(Kw::Option, 3, "option", handlers::take_option),
    valued(Kw::ParameterFile, 7, "options", handlers::take_parameter_file_name, FIELD(parFileName)),
    valued(Kw::OutRecDelim, 3, "ordelim", handlers::take_delimiter, FIELD(outRecDelim)),
    valued(Kw::OutRecDelim, 5, "orecdelim", handlers::take_delimiter, FIELD(outRecDelim)),
    valued(Kw::OutRecFormat, 5, "orecformat", handlers::take_record_format, FIELD(outRecFormat)),
    valued(Kw::OutRecSize, 5, "orecsize", handlers::take_record_size, FIELD(outRecSize)),
    valued(Kw::OutRecFormat, 3, "orformat", handlers::take_record_format, FIELD(outRecFormat)),
    valued(Kw::Organization, 3, "organisation", handlers::take_organization, FIELD(organization)),
    valued(Kw::Organization, 3, "organization", handlers::take_organization, FIELD(organization)),
    valued(Kw::OutRecSize, 3, "orsize", handlers::take_record_size, FIELD(outRecSize)),
    flag(Kw::OutUserIo, 2, "ouser_io", handlers::set_user_io, FIELD(outUserIo)),
    bare(Kw::OutFormat, 5, "out_format", handlers::refuse_format),
    valued(Kw::OutBlockSize, 4, "outblksize", handlers::take_number, FIELD(outBlockSize), 65532),
    valued(Kw::OutBlockSize, 4, "outblocksize", handlers::take_number, FIELD(outBlockSize), 65532),
    valued(Kw::OutCloseDisp, 4, "outclosdisp", handlers::take_close_disp, FIELD(outCloseDisp)),
    valued(Kw::OutRecDelim, 6, "outdelim", handlers::take_delimiter, FIELD(outRecDelim)),
    valued(Kw::OutDevice, 6, "outdevice", handlers::take_device, FIELD(outDevice)),
    valued(Kw::OutDuplicateKey, 5, "outduplicate-key", handlers::refuse_value),
    flag(Kw::OutDuplicateKey, 5, "outduplicate_key", handlers::refuse_value),
    valued(Kw::OutRecFormat, 4, "outformat", handlers::take_record_format, FIELD(outRecFormat)),
    valued(Kw::OutKeyLength, 7, "outkeylength", handlers::take_key_length),
    valued(Kw::OutKeyName, 7, "outkeyname", handlers::refuse_value),
    valued(Kw::OutKeyPosition, 7, "outkeyposition", handlers::take_record_size),
    valued(Kw::OutKeyLength, 7, "outkeysize", handlers::take_key_length),
    valued(Kw::OutKeyType, 7, "outkeytype", handlers::refuse_value),
    valued(Kw::OutOrganization, 4, "outorganisation", handlers::take_organization, FIELD(outOrganization)),
    valued(Kw::OutOrganization, 4, "outorganization", handlers::take_organization, FIELD(outOrganization)),
    valued(Kw::OutPath, 5, "outpath", handlers::take_output_path, FIELD(outPath)),
    valued(Kw::OutputFile, 5, "output_file", handlers::take_output_names, FIELD(outName)),
    valued(Kw::OutRecDelim, 7, "outrecdelim", handlers::take_delimiter, FIELD(outRecDelim)),
    valued(Kw::OutRecFormat, 7, "outrecformat", handlers::take_record_format, FIELD(outRecFormat)),
    valued(Kw::OutRecSize, 7, "outrecsize", handlers::take_record_size, FIELD(outRecSize)),
    valued(Kw::OutSize, 4, "outsize", handlers::take_record_size),
    flag(Kw::OutUserIo, 4, "outuser_io", handlers::set_user_io, FIELD(outUserIo)),
    end_row(),
};
const KeywordEntry table_p[] = {
    valued(Kw::PadChar, 3, "pad_char", handlers::take_pad_char, FIELD(padChar)),
    valued(Kw::PadChar, 3, "pad-char", handlers::take_pad_char, FIELD(padChar)),
    valued(Kw::PadChar, 3, "padchar", handlers::take_pad_char, FIELD(padChar)),
    valued(Kw::ParameterFile, 3, "parameter_file", handlers::take_parameter_file_name, FIELD(parFileName)),
    valued(Kw::ParameterFile, 3, "parfile", handlers::take_parameter_file_name, FIELD(parFileName)),
    flag(Kw::PosOverError, 4, "pos_over_error", handlers::refuse_value),
    flag(Kw::PositionTable, 4, "position_table", handlers::refuse_value),
    quoted(Kw::Password, 3, "password", handlers::take_password),
    quoted(Kw::Password, 3, "paascii", handlers::take_password),
    valued(Kw::PasswordEbcdic, 3, "paebcdic", handlers::take_ebcdic_password),
    valued(Kw::PasswordEbcdic, 3, "paeword", handlers::take_ebcdic_password),
    valued(Kw::PasswordHex, 3, "paxword", handlers::take_hex_password),
    valued(Kw::PasswordHex, 3, "pahexword", handlers::take_hex_password),
    valued(Kw::PasswordFile, 3, "pafile", handlers::take_password_file_name),
    valued(Kw::Priority, 3, "priority", handlers::take_priority),
    end_row(),
};
const KeywordEntry table_r[] = {
    valued(Kw::MaxRecords, 4, "records_in_buffer", handlers::take_number, FIELD(maxRecords), 65535),
    valued(Kw::RecDelim, 4, "recdelim", handlers::take_delimiter, FIELD(recDelim)),
    valued(Kw::RecFormat, 4, "recformat", handlers::take_record_format, FIELD(recFormat)),
    valued(Kw::RecSize, 4, "recsize", handlers::take_archive_record_size, FIELD(recSize)),
    end_row(),
};
const KeywordEntry table_s[] = {
    valued(Kw::Show, 2, "show", handlers::take_show, FIELD(show)),
    flag(Kw::Suppress, 2, "suppress", handlers::set_byte, FIELD(optSuppress), 1),
    valued(Kw::SecureInfo, 3, "secureinfo", handlers::take_secure_info),
    flag(Kw::Cx7, 3, "seven_bit", handlers::set_number, FIELD(compMethod), 1),
    valued(Kw::StreamFormat, 2, "streamformat", handlers::take_stream_format, FIELD(streamFormat)),
    end_row(),
};
const KeywordEntry table_t[] = {
    valued(Kw::Translate, 3, "translate", handlers::take_translate, FIELD(translate)),
    flag(Kw::Cut, 3, "truncate", handlers::set_byte, FIELD(optCut), 1),
    valued(Kw::TrimChar, 3, "trimchar", handlers::take_trim_char),
    valued(Kw::Threads, 2, "threads", handlers::take_threads, kNoField, 64),
    end_row(),
};
const KeywordEntry table_u[] = {
    flag(Kw::Decompress, 1, "uncompress", handlers::set_number, FIELD(direction)),
    flag(Kw::UserIo, 2, "user_io", handlers::set_user_io, FIELD(userIo)),
    end_row(),
};
const KeywordEntry table_v[] = {
    flag(Kw::Vr8, 1, "vr8", handlers::set_number, FIELD(compMethod), 2),
    end_row(),
};
const KeywordEntry table_z[] = {
    valued(Kw::CharacterSet, 5, "zoltcode", handlers::take_character_set, FIELD(zoltCode)),
    valued(Kw::ZoltIn, 5, "zoltin", handlers::take_input_names, FIELD(cmpInName)),
    valued(Kw::ZoltOut, 5, "zoltout", handlers::take_output_names, FIELD(outName)),
    valued(Kw::ZoltFile, 5, "zoltfile", handlers::take_archive_names, FIELD(archiveName)),
    end_row(),
};


#undef FIELD

}  // namespace

// Expects a lowercase letter. An uppercase one or a letter without keywords gives a null pointer,
// which match_row accepts as no match.
const KeywordEntry* keyword_table(char firstLetter)
{
    switch (firstLetter) {
    case 'a': return table_a;
    case 'b': return table_b;
    case 'c': return table_c;
    case 'd': return table_d;
    case 'e': return table_e;
    case 'f': return table_f;
    case 'h': return table_h;
    case 'i': return table_i;
    case 'k': return table_k;
    case 'l': return table_l;
    case 'm': return table_m;
    case 'n': return table_n;
    case 'o': return table_o;
    case 'p': return table_p;
    case 'r': return table_r;
    case 's': return table_s;
    case 't': return table_t;
    case 'u': return table_u;
    case 'v': return table_v;
    case 'z': return table_z;
    default: return nullptr;
    }
}

const KeywordEntry* valued_twin(const KeywordEntry* row, std::string_view typed)
{
    const KeywordEntry* twin = row + 1;
    if (twin->word == nullptr || twin->form == ValueForm::None ||
        std::strncmp(twin->word, typed.data(), typed.size()) != 0)
        return nullptr;
    return twin;
}

namespace words {
const ValueWord attributes[] = {
    word(17, 1, "all"),
    word(1, 1, "common"),
    word(0, 1, "none"),
    end_word(),
};
const ValueWord characterSet[] = {
    word(1, 1, "ascii"),
    word(0, 1, "ebcdic"),
    end_word(),
};
const ValueWord closeDisp[] = {
    word(0, 3, "rewind"),
    word(1, 1, "unload"),
    word(1, 1, "dismount"),
    word(2, 1, "leave"),
    word(2, 3, "retain"),
    word(2, 1, "norewind"),
    end_word(),
};
const ValueWord device[] = {
    word(0, 1, "disk"),
    word(2, 1, "floppy"),
    word(3, 1, "streamer"),
    word(1, 1, "tape"),
    end_word(),
};
const ValueWord info[] = {
    word(4, 1, "error"),
    word(2, 1, "hold"),
    word(1, 1, "ja"),
    word(0, 1, "nein"),
    word(0, 1, "no"),
    word(3, 1, "statistic"),
    word(1, 1, "yes"),
    end_word(),
};
const ValueWord yesNo[] = {
    word(1, 1, "ja"),
    word(0, 1, "nein"),
    word(0, 1, "no"),
    word(1, 1, "yes"),
    end_word(),
};
const ValueWord method[] = {
    word(3, 2, "adc"),
    word(5, 2, "aes"),
    word(1, 3, "cx7"),
    word(0, 3, "cx8"),
    word(8, 2, "dc8"),
    word(4, 1, "ndc"),
    word(2, 1, "vr8"),
    end_word(),
};
const ValueWord cryptMode[] = {
    word(0, 1, "none"),
    word(16, 1, "zolt"),
    word(32, 1, "aes"),
    end_word(),
};
const ValueWord option[] = {
    word(1, 2, "add"),
    word(2, 2, "append"),
    word(3, 1, "cut"),
    word(4, 4, "noadd"),
    word(5, 4, "noappend"),
    word(6, 1, "nocut"),
    word(7, 3, "nopath"),
    word(8, 3, "nosuppress"),
    word(6, 3, "notruncate"),
    word(9, 1, "path"),
    word(10, 2, "suppress"),
    word(3, 3, "truncate"),
    end_word(),
};
const ValueWord organization[] = {
    word(1, 1, "indexed-sequential"),
    word(1, 1, "is"),
    word(2, 1, "relative"),
    word(0, 1, "sequential"),
    word(4, 1, "unstructured"),
    word(12, 14, "unstructured_odd"),
    end_word(),
};
const ValueWord priority[] = {
    word(1, 1, "below"),
    word(2, 1, "idle"),
    end_word(),
};
const ValueWord recordFormat[] = {
    word(1, 1, "fix"),
    word(3, 1, "text"),
    word(3, 1, "stream"),
    word(2, 1, "undefined"),
    word(0, 5, "var_2b"),
    word(56, 5, "var_intel"),
    word(40, 5, "var_ascii"),
    word(48, 5, "var_ebcdic"),
    word(32, 5, "var_4b"),
    word(64, 7, "var_2b_in"),
    word(72, 7, "var_4b_in"),
    word(16, 4, "var2b_data"),
    word(0, 2, "variable"),
    word(18, 1, "eaf"),
    word(96, 7, "dtaus_d"),
    word(104, 10, "dtaus_d_ae"),
    word(112, 11, "dtaus_d_ea0"),
    word(120, 11, "dtaus_d_ea1"),
    word(128, 8, "dtaus_dt"),
    word(88, 11, "dtaus_dt_ae"),
    word(136, 12, "dtaus_dt_ea0"),
    word(144, 12, "dtaus_dt_ea1"),
    word(152, 7, "dtaus_t"),
    word(160, 10, "dtaus_t_ae"),
    word(168, 11, "dtaus_t_ea0"),
    word(184, 11, "dtaus_t_ea1"),
    word(192, 8, "dtaus_td"),
    word(200, 11, "dtaus_td_ae"),
    word(80, 12, "dtaus_td_ea0"),
    word(176, 12, "dtaus_td_ea1"),
    word(12, 5, "dtext"),
    word(208, 1, "asn1"),
    word(216, 6, "asn1_blk"),
    word(224, 6, "asn1_stream"),
    word(24, 2, "vfc"),
    end_word(),
};
const ValueWord show[] = {
    word(1, 2, "all"),
    word(2, 2, "attributes"),
    word(4, 1, "error"),
    word(0, 1, "none"),
    word(3, 1, "statistic"),
    end_word(),
};
const ValueWord secureInfo[] = {
    word(0, 1, "no"),
    word(0, 1, "nein"),
    word(1, 1, "ja"),
    word(1, 1, "yes"),
    end_word(),
};
const ValueWord streamFormat[] = {
    word(1, 1, "eaf"),
    word(96, 7, "dtaus_d"),
    word(104, 10, "dtaus_d_ae"),
    word(112, 11, "dtaus_d_ea0"),
    word(120, 11, "dtaus_d_ea1"),
    word(128, 8, "dtaus_dt"),
    word(88, 11, "dtaus_dt_ae"),
    word(136, 12, "dtaus_dt_ea0"),
    word(144, 12, "dtaus_dt_ea1"),
    word(152, 7, "dtaus_t"),
    word(160, 10, "dtaus_t_ae"),
    word(168, 11, "dtaus_t_ea0"),
    word(184, 11, "dtaus_t_ea1"),
    word(192, 8, "dtaus_td"),
    word(200, 11, "dtaus_td_ae"),
    word(80, 12, "dtaus_td_ea0"),
    word(176, 12, "dtaus_td_ea1"),
    word(12, 5, "dtext"),
    word(208, 1, "asn1"),
    word(216, 6, "asn1_blk"),
    word(224, 6, "asn1_stream"),
    end_word(),
};
}  // namespace words
