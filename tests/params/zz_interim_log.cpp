// Interim log and catalogue for the parameter tests until the messages
// subsystem lands on main; removed at that merge.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "messages/catalogue.h"
#include "messages/log.h"

namespace {
// Formats numbered messages, free text and table listings and writes them to one stream chosen by
// the caller. The numbered calls take a printf format from kTexts and pass through message to
// vwrite, which drops the output while no stream is set. The stream and the line counter are
// shared by the calls without locking, and nothing is written until log_set_stream has been given
// a stream.
std::FILE* g_stream = nullptr;
unsigned g_counter = 1;
struct Text { int number; const char* text; };
// The conversions in a text must agree with the arguments its callers pass, since nothing checks
// them across the variable argument list. Delimiter texts come in pairs: the two-byte form must
// carry the number right after the one-byte form, as 2022 does after 2021, because delim adds 1 to
// reach it.
const Text kTexts[] = {
    {20, "invalid direction"}, {22, "encryption needs ADC or NDC"}, {29, "cryptmode without password"},
    {33, "organisation not allowed"}, {34, "record format not allowed"}, {35, "record size missing"},
    {81, "unknown keyword at %s: %s"}, {82, "value too long or not supported: %s"}, {89, "password too long: %s"},
    {90, "invalid value: %s"}, {113, "no code table: %s"}, {114, "secureinfo needs ADC or NDC"},
    {115, "secureinfo with add"}, {999, "no memory"}, {1000, "origin %s"}, {1116, "time %s %s"},
    {1120, "records read %s"}, {1121, "bytes read %s"}, {1122, "records written %s"}, {1123, "bytes written %s"},
    {1130, "member %s"}, {2000, "attributes=%s"}, {2001, "blocksize=%d"}, {2002, "closedisposition=%s"},
    {2003, "codetable=%s"}, {2004, "cryptmode=%s"}, {2005, "device=%s"}, {2006, "exitd10=%s"},
    {2007, "exitd20=%s"}, {2008, "exitk10=%s"}, {2009, "exitk20=%s"}, {2010, "zoltcode=%s"},
    {2011, "zoltfile=%s"}, {2012, "zoltin=%s"}, {2013, "zoltout=%s"}, {2014, "%s"}, {2015, "inblocksize=%d"},
    {2016, "inclosedisposition=%s"}, {2017, "indelete=%s"}, {2018, "indevice=%s"}, {2020, "inorganization=%s"},
    {2021, "inrecdelim=%02x"}, {2022, "inrecdelim=%04x"}, {2023, "inrecformat=%s"}, {2024, "inrecsize=%d"},
    {2025, "inuserio=%s"}, {2026, "maxbuffer=%d"}, {2027, "maxrecords=%d"}, {2029, "mode=%s"},
    {2030, "options=%s"}, {2031, "organization=%s"}, {2032, "outblocksize=%d"},
    {2033, "outclosedisposition=%s"}, {2034, "outdevice=%s"}, {2036, "outorganization=%s"},
    {2037, "outpath=%s"}, {2038, "outrecdelim=%02x"}, {2039, "outrecdelim=%04x"}, {2040, "outrecformat=%s"},
    {2041, "outrecsize=%d"}, {2042, "outuserio=%s"}, {2043, "padchar=%02x"}, {2044, "paramfile=%s"},
    {2045, "recdelim=%02x"}, {2046, "recdelim=%04x"}, {2047, "recformat=%s"}, {2048, "recsize=%d"},
    {2049, "show=%s"}, {2050, "translate=%s"}, {2051, "trimchar=%02x"}, {2052, "userio=%s"},
};
void vwrite(const char* prefix, const char* format, va_list args)
{
    if (g_stream == nullptr) return;
    std::fputs(prefix, g_stream);
    std::vfprintf(g_stream, format, args);
    std::fflush(g_stream);
    // Adds one for each call that reaches the stream, however many line ends the text holds.
    ++g_counter;
}
}  // namespace

void log_set_stream(std::FILE* stream) { g_stream = stream; }
std::FILE* log_stream() { return g_stream; }
unsigned log_line_counter() { return g_counter; }
void log_set_line_counter(unsigned value) { g_counter = value; }
const char* message_text(int number)
{
    for (const Text& t : kTexts)
        if (t.number == number) return t.text;
    return "***unknown***";
}
// The table must end with an entry whose code is -1 or 0xFFFF, or the search runs past it. These
// two codes can therefore not be looked up themselves and give the unknown text.
const char* lookup_name(const NameEntry* table, int code)
{
    for (const NameEntry* e = table; e->code != -1 && e->code != 0xFFFF; ++e)
        if (e->code == code) return e->name;
    return "***unknown***";
}
void log_text(const char* format, ...) { va_list a; va_start(a, format); vwrite("P ", format, a); va_end(a); }
void log_raw(const char* format, ...) { va_list a; va_start(a, format); vwrite("", format, a); va_end(a); }
static void message(const char* prefix, int number, va_list a)
{
    // The line end is added here, so the entries of kTexts carry none. An unlisted number yields a
    // text without conversions, and its arguments are ignored.
    char format[256];
    std::snprintf(format, sizeof format, "%s\n", message_text(number));
    vwrite(prefix, format, a);
}
void msg_info(int number, ...) { va_list a; va_start(a, number); message("P ", number, a); va_end(a); }
void msg_plain(int number, ...) { va_list a; va_start(a, number); message("", number, a); va_end(a); }
void msg_report(int kind, int number, ...)
{
    // Kind 2 prints as an error and any other kind as a warning. Kind 2 with number 81 gives "E
    // *ERROR*  81: ".
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, kind == 2 ? "E *ERROR*%4d: " : "W *WARN* %4d: ", number);
    va_list a; va_start(a, number); message(prefix, number, a); va_end(a);
}
void msg_system(int) { if (g_stream) std::fputs("E system error\n", g_stream); }
// The length acts as a precision: at most that many bytes are printed, and a zero byte ends the
// output earlier.
void log_dump(const void* data, int length) { if (g_stream) std::fprintf(g_stream, "P %.*s\n", length, static_cast<const char*>(data)); }
// The table must hold 256 entries; they are printed as 32 rows of eight index:value pairs.
void log_table(const char* heading, const std::uint8_t* table)
{
    if (!g_stream) return;
    std::fprintf(g_stream, "%s\n", heading);
    for (int i = 0; i < 256; i += 8) {
        std::fputs("     ", g_stream);
        for (int j = 0; j < 8; ++j) std::fprintf(g_stream, " %02x:%02x", i + j, table[i + j]);
        std::fputs("\n", g_stream);
    }
}
static void delim(const char* prefix, int number, std::uint32_t d)
{
    // Zero means no delimiter was given, and the default of two bytes, 0D then 0A, is shown
    // instead.
    if (d == 0) d = 0x02000A0D;
    char text[64];
    // The top byte holds the delimiter's length and the first character sits in the lowest byte,
    // so the two are swapped for printing: 0x02000A0D becomes 0x0D0A and appears as 0d0a.
    if ((d >> 24) == 2) std::snprintf(text, sizeof text, message_text(number + 1), ((d & 0xFF) << 8) | ((d >> 8) & 0xFF));
    else std::snprintf(text, sizeof text, message_text(number), d & 0xFF);
    if (g_stream) std::fprintf(g_stream, "%s%s\n", prefix, text);
}
void msg_delim(int number, std::uint32_t d) { delim("P ", number, d); }
void msg_delim_raw(int number, std::uint32_t d) { delim("", number, d); }
// Reports success and restarts the line count at 1; the stream in use stays as it is.
int log_redirect(const char*) { g_counter = 1; return 0; }
