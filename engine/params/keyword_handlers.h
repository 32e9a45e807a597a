// The handlers of the keyword rows (keyword_tables.cpp). Each takes the
// current item and stores its value into the scratch record (at the row's
// field) or into the settings: 0 continue, kListRequest, else an error
// number (reported) or -1.
#pragma once
#include "params/keyword_tables.h"

namespace handlers {
// Switches
int set_number(ParserState* ps, const KeywordEntry& row);  // the row's value into its field
int set_byte(ParserState* ps, const KeywordEntry& row);
int choose_aes(ParserState* ps, const KeywordEntry& row);
int accept(ParserState* ps, const KeywordEntry& row);       // nothing to store
int set_user_io(ParserState* ps, const KeywordEntry& row);
int set_no_test(ParserState* ps, const KeywordEntry& row);
int set_no_replace(ParserState* ps, const KeywordEntry& row);
int list_request(ParserState* ps, const KeywordEntry& row);
// Keywords that are refused
int refuse_unknown(ParserState* ps, const KeywordEntry& row);  // a syntax error
int refuse_value(ParserState* ps, const KeywordEntry& row);    // a bad value
int refuse_format(ParserState* ps, const KeywordEntry& row);
int take_key_length(ParserState* ps, const KeywordEntry& row);
// Numbers
int take_record_size(ParserState* ps, const KeywordEntry& row);
int take_archive_record_size(ParserState* ps, const KeywordEntry& row);
int take_block_size(ParserState* ps, const KeywordEntry& row);
int take_number(ParserState* ps, const KeywordEntry& row);  // 0 to the row's value
int take_buffer_size(ParserState* ps, const KeywordEntry& row);
// Value words
int take_attributes(ParserState* ps, const KeywordEntry& row);
int take_character_set(ParserState* ps, const KeywordEntry& row);
int take_device(ParserState* ps, const KeywordEntry& row);
int take_info(ParserState* ps, const KeywordEntry& row);
int take_yes_no(ParserState* ps, const KeywordEntry& row);
int take_mode(ParserState* ps, const KeywordEntry& row);
int take_option(ParserState* ps, const KeywordEntry& row);
int take_organization(ParserState* ps, const KeywordEntry& row);
int take_record_format(ParserState* ps, const KeywordEntry& row);
int take_show(ParserState* ps, const KeywordEntry& row);
int take_stream_format(ParserState* ps, const KeywordEntry& row);
int take_close_disp(ParserState* ps, const KeywordEntry& row);
int take_priority(ParserState* ps, const KeywordEntry& row);
int take_translate(ParserState* ps, const KeywordEntry& row);
// Character values
int take_trim_char(ParserState* ps, const KeywordEntry& row);
int take_threads(ParserState* ps, const KeywordEntry& row);
int take_pad_char(ParserState* ps, const KeywordEntry& row);
int take_delimiter(ParserState* ps, const KeywordEntry& row);
int take_translation_pairs(ParserState* ps, const KeywordEntry& row);
// Passwords and encryption
int take_password(ParserState* ps, const KeywordEntry& row);
int take_ebcdic_password(ParserState* ps, const KeywordEntry& row);
int take_hex_password(ParserState* ps, const KeywordEntry& row);
int take_password_file_name(ParserState* ps, const KeywordEntry& row);
int take_crypt_mode(ParserState* ps, const KeywordEntry& row);
int take_crypt_key(ParserState* ps, const KeywordEntry& row);
int take_secure_info(ParserState* ps, const KeywordEntry& row);
// Texts and exits
int take_comment(ParserState* ps, const KeywordEntry& row);
int take_exit_name(ParserState* ps, const KeywordEntry& row);
int take_km_library(ParserState* ps, const KeywordEntry& row);
int take_km_exit(ParserState* ps, const KeywordEntry& row);
int take_km_parm(ParserState* ps, const KeywordEntry& row);
// Names
int take_archive_names(ParserState* ps, const KeywordEntry& row);
int take_input_names(ParserState* ps, const KeywordEntry& row);
int take_output_names(ParserState* ps, const KeywordEntry& row);
int take_code_table_name(ParserState* ps, const KeywordEntry& row);
int take_parameter_file_name(ParserState* ps, const KeywordEntry& row);
int take_log_file_name(ParserState* ps, const KeywordEntry& row);
int take_output_path(ParserState* ps, const KeywordEntry& row);
}  // namespace handlers
