// Builds the request of the parameter language that `zolt x` runs.
#pragma once
#include <string>

#include "options.h"
#include "secret.h"

struct ExtractRequest {
    std::string text;   // the request (may hold a password: wipe it after use)
    std::string error;  // a usage error, when the request cannot be built
};

// The member selector of the request language for a member pattern:
//   *            every member            [*]
//   #N           member number N         [#N]
//   *TEXT*       names containing TEXT   [?TEXT]
//   *TEXT        names ending in TEXT    [*TEXT]
//   TEXT* / TEXT names beginning with TEXT [TEXT]
// Empty, with the reason in error, for a pattern that has no selector.
std::string member_selector(const std::string& pattern, std::string& error);

// The request for one archive and at most one member pattern (empty: all).
// codeTablePath is the code table file to name (already resolved).
ExtractRequest extract_request(const ExtractOptions& options, const std::string& archive, const std::string& pattern,
                               const std::string& codeTablePath, const Secret& password);

// Checks the -f value: a record format word of the request language, or fix:N.
std::string check_record_form(const std::string& form);

// The cipher of zolt c: --encrypt as given, else aes when a password or key
// exit is given, else empty (no encryption).
std::string compress_cipher(const CompressOptions& options);

// The request of zolt c (one archive, every input), or the usage error.
ExtractRequest compress_request(const CompressOptions& options, const std::string& codeTablePath, const Secret& password);

// The code table file for --code-table: cp273 and cp37 are the shipped
// tables (beside the program, or in share/zolt as installed), anything
// else a file name.
std::string code_table_path(const std::string& value);
