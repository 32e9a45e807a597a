// Message catalogue (zoltmsg.dat) and the built-in display texts.
#pragma once
#include <cstdint>

struct NameEntry {
    int code;             // -1 or 0xFFFF ends a table
    const char* name;
};

int catalogue_load(const char* path);
const char* message_text(int number);
const char* lookup_name(const NameEntry* table, int code);
// The language byte the catalogue loader matches (0x07 German, 0x09 English).
std::uint8_t user_language();
// Test seam: makes user_language() answer the given byte (0 = ask again).
void catalogue_set_language(std::uint8_t language);
bool catalogue_loaded();
void catalogue_release();
