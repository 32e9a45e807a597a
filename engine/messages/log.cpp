#include "messages/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>

#include "messages/catalogue.h"
#include "messages/format_signature.h"
#include "support/codes.h"
#include "support/ebcdic.h"
#include "support/platform.h"

namespace {

std::FILE* g_stream = nullptr;
bool g_ownsStream = false;   // true after log_redirect opened the stream itself
unsigned g_lineCounter = 1;

constexpr std::size_t kLineRoom = 512;
constexpr int kDumpMax = 199;

// Writes one call's worth of text at the end of the stream and flushes it,
// keeping errno as the caller left it.
void write_out(const char* text, std::size_t length)
{
    if (!g_stream)
        return;
    // Logging must not disturb errno, because msg_system(-1) reads it and may be called after
    // other lines were written. It is restored after the seek, which fails on a stream that cannot
    // be positioned, and again after the write.
    int saved = errno;
    std::fseek(g_stream, 0, SEEK_END);
    errno = saved;
    std::fwrite(text, 1, length, g_stream);
    std::fflush(g_stream);
    errno = saved;
}

// Date, time, thread, counter and tag; returns the prefix length.
int format_prefix(char* buf, std::size_t room, int kind, int number)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char tag[32];
    switch (kind) {
    case kMsgPlain: std::strcpy(tag, " "); break;
    case kMsgWarn: std::snprintf(tag, sizeof tag, " *WARN* %4d: ", number); break;
    case kMsgError: std::snprintf(tag, sizeof tag, " *ERROR*%4d: ", number); break;
    default: std::strcpy(tag, " ?? "); break;
    }
    // Only the printed counter wraps, at four digits: 10001 shows as 0001 while g_lineCounter goes
    // on.
    int n = std::snprintf(buf, room, "%04d-%02d-%02d %02d:%02d:%02d %04x%04u%s", tm.tm_year + 1900,
                          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                          platform::thread_id16(), g_lineCounter % 10000, tag);
    // Counts prefixed lines even when no stream is set, since write_out tests for that later.
    ++g_lineCounter;
    // snprintf returns the length the full text would have had, so a cut prefix is reported as
    // room - 1, the characters really stored.
    return n < 0 ? 0 : (static_cast<std::size_t>(n) >= room ? static_cast<int>(room - 1) : n);
}

// A prefixed line: prefix and formatted text in one 512-byte buffer.
void prefixed_v(int kind, int number, const char* format, va_list args, bool newline)
{
    char buf[kLineRoom];
    int n = format_prefix(buf, sizeof buf, kind, number);
    std::size_t room = sizeof buf - static_cast<std::size_t>(n);
    int m = std::vsnprintf(buf + n, room, format, args);
    // The same clamp as for the prefix: m may exceed what fitted, and write_out must not read past
    // the buffer.
    std::size_t length = static_cast<std::size_t>(n) +
                         (m < 0 ? 0 : (static_cast<std::size_t>(m) >= room ? room - 1 : static_cast<std::size_t>(m)));
    if (newline) {
        // Makes room for the newline and NUL: a full buffer is cut to 510 characters, the newline
        // goes to index 510 and the NUL to 511.
        if (length >= sizeof buf - 1)
            length = sizeof buf - 2;
        buf[length++] = '\n';
        buf[length] = 0;
    }
    write_out(buf, length);
}

// The formatted text, whatever its length; false when the format fails.
bool formatted_v(const char* format, va_list args, std::string& text)
{
    va_list copy;
    va_copy(copy, args);
    int m = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (m < 0)
        return false;
    text.assign(static_cast<std::size_t>(m) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(m));
    return true;
}

void raw_v(const char* format, va_list args, bool newline)
{
    std::string text;
    if (!formatted_v(format, args, text))
        return;
    if (newline)
        text.push_back('\n');
    write_out(text.data(), text.size());
}

bool printable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// Copies the bytes through the table (or as they are), replacing what is not
// printable by '.'; returns how many were replaced.
int printable_copy(const unsigned char* data, int length, const std::uint8_t* table, char* out)
{
    // The out buffer needs length + 1 bytes. The test applies to the translated byte, so the count
    // tells how well the table fits the data.
    int bad = 0;
    for (int i = 0; i < length; ++i) {
        unsigned char c = table ? table[data[i]] : data[i];
        if (!printable(c)) {
            c = '.';
            ++bad;
        }
        out[i] = static_cast<char>(c);
    }
    out[length] = 0;
    return bad;
}

}  // namespace

void log_set_stream(std::FILE* stream)
{
    // Closes only a stream that log_redirect opened, and not when the same stream is handed back.
    // Afterwards the caller owns the stream in either case.
    if (g_ownsStream && g_stream && g_stream != stream)
        std::fclose(g_stream);
    g_stream = stream;
    g_ownsStream = false;
}
std::FILE* log_stream() { return g_stream; }
unsigned log_line_counter() { return g_lineCounter; }
void log_set_line_counter(unsigned value) { g_lineCounter = value; }

void log_text(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Adds no newline; the caller's format has to end with one.
    prefixed_v(kMsgPlain, 0, format, args, false);
    va_end(args);
}

void log_raw(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    raw_v(format, args, false);
    va_end(args);
}

namespace msg_detail {

void info_v(int number, ...)
{
    va_list args;
    va_start(args, number);
    prefixed_v(kMsgPlain, number, message_text(number), args, true);
    va_end(args);
}

void report_v(int kind, int number, ...)
{
    va_list args;
    va_start(args, number);
    prefixed_v(kind, number, message_text(number), args, true);
    va_end(args);
}

void plain_v(int number, ...)
{
    va_list args;
    va_start(args, number);
    raw_v(message_text(number), args, true);
    va_end(args);
}

std::string text_v(int number, ...)
{
    va_list args;
    va_start(args, number);
    std::string text;
    formatted_v(message_text(number), args, text);
    va_end(args);
    return text;
}

}  // namespace msg_detail

namespace {
// A message text as printf would print it without arguments: every
// conversion left out, "%%" as "%". Printed through "%s", never as a format.
std::string bare_text(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        if (p[1] == '%') {
            out.push_back('%');
            ++p;
            continue;
        }
        ++p;
        while (*p && std::strchr("-+ #0123456789.*hlLqjzt", *p))
            ++p;
        if (!*p)
            break;
    }
    return out;
}

void prefixed_line(int kind, int number, const char* format, ...) __attribute__((format(printf, 3, 4)));
void prefixed_line(int kind, int number, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    prefixed_v(kind, number, format, args, true);
    va_end(args);
}

bool is_os_error(std::uint32_t code)
{
    return code != static_cast<std::uint32_t>(zc::kNoMemory) && zc::is_system_error(code);
}

// The message number a code prints with: Msg::AllocationFailed for -1,
// else the number under the origin flags.
int message_number_of(std::uint32_t code)
{
    if (code == static_cast<std::uint32_t>(zc::kNoMemory))
        return ::code(Msg::AllocationFailed);
    return static_cast<int>(code & zc::kMessageBits);
}

void system_line(int kind, int err)
{
    std::string text = platform::system_error_text(err);
    if (text.empty())
        text = "unkown error";  // spelled so: hosts look for this text
    char buf[kLineRoom];
    int n = format_prefix(buf, sizeof buf, kind, err);
    std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "%s\n", text.c_str());
    write_out(buf, std::strlen(buf));
}

// The line of a code without arguments: the system's text of an
// operating-system error, else the bare text of its message.
void code_line(int kind, std::uint32_t code)
{
    if (is_os_error(code)) {
        system_line(kind, zc::system_error_number(code));
        return;
    }
    const int number = message_number_of(code);
    prefixed_line(kind, number, "%s", bare_text(message_text(number)).c_str());
}
}  // namespace

void msg_report_bare(int kind, int number) { code_line(kind, static_cast<std::uint32_t>(number)); }
void msg_info_bare(int number) { code_line(kMsgPlain, static_cast<std::uint32_t>(number)); }

void msg_plain_named(int number, const char* name)
{
    const char* text = message_text(number);
    FormatSignature sig;
    if (format_signature(text, sig) && std::strcmp(sig.classes, "s") == 0)
        msg_detail::plain_v(number, name ? name : "");
    else
        log_raw("%s\n", bare_text(text).c_str());
}

void msg_error_code(std::uint32_t code)
{
    if (is_os_error(code))
        msg_system(zc::system_error_number(code));
    else
        code_line(kMsgError, code);
}

std::string error_code_text(std::uint32_t code)
{
    if (is_os_error(code))
        return platform::system_error_text(zc::system_error_number(code));
    return bare_text(message_text(message_number_of(code)));
}

void msg_system(int code)
{
    system_line(code == 0 ? kMsgPlain : kMsgError, code == kCurrentErrno ? errno : code);
}

void log_dump(const void* data, int length)
{
    if (!data || length <= 0)
        return;
    // 199 bytes make 398 hex digits, which together with the prefix still fit the 512-byte line.
    if (length > kDumpMax)
        length = kDumpMax;
    const auto* bytes = static_cast<const unsigned char*>(data);
    char text[kDumpMax + 1];
    // Text is accepted with fewer than a tenth of its bytes unprintable: 40 bytes allow 3 dots.
    // Below 10 bytes the limit is 0, so such data is always shown in hex.
    int limit = length / 10;
    // The bytes are tried as they are, then translated from EBCDIC; the second try overwrites
    // text, so it holds whichever version passed.
    if (printable_copy(bytes, length, nullptr, text) < limit ||
        printable_copy(bytes, length, builtin_ebcdic_to_ascii(), text) < limit) {
        log_text("%s\n", text);
        return;
    }
    static const char kHex[] = "0123456789ABCDEF";
    char hex[2 * kDumpMax + 1];
    for (int i = 0; i < length; ++i) {
        hex[2 * i] = kHex[bytes[i] >> 4];
        hex[2 * i + 1] = kHex[bytes[i] & 15];
    }
    hex[2 * length] = 0;
    log_text("%s\n", hex);
}

void log_table(const char* heading, const std::uint8_t* table)
{
    // The whole table, 32 rows of 8 pairs, is collected first and written by one call, without a
    // prefix. The table must have 256 bytes.
    std::string out = std::string(heading ? heading : "") + "\n";
    char line[160];
    for (int off = 0; off < 256; off += 8) {
        int n = std::snprintf(line, sizeof line, "     ");
        for (int i = 0; i < 8; ++i)
            n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " %02x:%02x", off + i, table[off + i]);
        out.append(line, static_cast<std::size_t>(n)).push_back('\n');
    }
    write_out(out.data(), out.size());
}

namespace {
void delim_line(int number, std::uint32_t delim, bool prefixed)
{
    if (delim == 0)
        delim = 0x02000000u | 0x0A0Du;  // carriage return, line feed
    int cls = static_cast<int>(delim >> 24);
    unsigned value = delim & 0xFFFF;
    int n = number;
    unsigned shown = value & 0xFF;
    if (cls == 2) {
        n = number + 1;
        shown = ((value & 0xFF) << 8) | (value >> 8);  // first byte first
    }
    if (prefixed)
        msg_detail::info_v(n, shown);
    else
        msg_detail::plain_v(n, shown);
}
}  // namespace

void msg_delim(Echo oneByte, std::uint32_t delim) { delim_line(code(oneByte), delim, true); }
void msg_delim_raw(Echo oneByte, std::uint32_t delim) { delim_line(code(oneByte), delim, false); }

int log_redirect(const char* path)
{
    if (!path)
        return 0;
    int rc = 0;
    // If the path cannot be opened, the current stream stays in use and the result is -1.
    if (std::FILE* probe = std::fopen(path, "ab")) {
        std::fclose(probe);
        std::FILE* f = std::fopen(path, "ab");
        if (f) {
            // The old stream is closed only once the new one is open; a stream set by the host is
            // left open.
            if (g_ownsStream && g_stream)
                std::fclose(g_stream);
            g_stream = f;
            g_ownsStream = true;
        }
    } else {
        rc = -1;
    }
    // The counter restarts even when opening failed; only a null path leaves it alone.
    g_lineCounter = 1;
    return rc;
}
