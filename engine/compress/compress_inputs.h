// The input files of a compress request and the member names they get.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "params/run_settings.h"

struct InputFile {
    std::string path;        // the file to read; empty: the standard input
    std::string memberName;  // the name of its member
};

// The inputs the request names, in the order given: a name as it stands,
// a pattern with '*' or '?' as the files it matches, sorted by name. An
// empty name is the standard input. Member names are the names as given
// (a pattern's directory part and the file found) without leading '/' and
// "./"; with nopath only the file's own name.
// 0, or Msg::NoInputFound (logged with the pattern) for a pattern that
// matches no file, or the name iterator's code.
std::int32_t list_inputs(const RunSettings& settings, std::vector<InputFile>& inputs);

// The member name of an input name.
std::string member_name(const std::string& given, bool noPath);
