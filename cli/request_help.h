// zolt help request: the keyword reference of the request language,
// generated from the engine's keyword and value-word tables.
#pragma once
#include <cstdio>

void print_request_help(std::FILE* out);
