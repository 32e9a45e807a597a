// The engine's log stream and its line formats.
// One process-wide stream, set by the host before a run; every prefixed line
// carries date, time, thread, line counter and a tag.
//
// Catalogue messages are printed by name (enum class Msg). Their texts are
// printf formats read from zoltmsg.dat: the loader admits a text only when it
// reads exactly the arguments data/zoltmsg.txt gives it (kMsgArguments), and
// msg_info, msg_report and msg_plain with a Msg check at compile time that
// the call passes those arguments. A code known only at run time is printed
// with the _bare functions or msg_error_code, which never hand a loaded text
// to printf with conversions in it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "messages/display_texts.h"
#include "support/codes.h"

// Host side: the stream every log operation writes to (may be null: then
// nothing is written), and the line counter.
void log_set_stream(std::FILE* stream);
std::FILE* log_stream();
unsigned log_line_counter();
void log_set_line_counter(unsigned value);

enum MsgKind { kMsgPlain = 0, kMsgWarn = 1, kMsgError = 2 };

void log_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_raw(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace msg_detail {

// The argument class (format_signature.h) of a C++ argument type; 0 for a
// type no catalogue text can take.
template <class T>
consteval char argument_class()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>)
        return 's';
    else if constexpr (std::is_same_v<U, bool>)
        return 0;
    else if constexpr (std::is_integral_v<U>)
        return sizeof(U) <= sizeof(int) ? 'i' : sizeof(U) == 8 ? 'L' : 0;
    else if constexpr (std::is_same_v<U, double> || std::is_same_v<U, float>)
        return 'f';
    else
        return 0;
}

// The arguments a message's text takes.
consteval const char* arguments_of(Msg m)
{
    for (const MsgArguments& a : kMsgArguments)
        if (a.number == code(m))
            return a.classes;
    return "";
}
consteval const char* arguments_of(Echo e)
{
    for (const EchoText& t : kEchoTexts)
        if (t.id == e)
            return t.arguments;
    return "";
}

consteval bool same_classes(const char* a, const char* b)
{
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// Not constexpr: reaching it in a constant evaluation is the compile error.
void arguments_differ_from_the_catalogue_text();

// A message (Msg) or display text (Echo) that may be printed with arguments
// of the types Args: the constructor runs at compile time and refuses any
// other argument list.
template <class Id, class... Args>
struct Checked {
    Id id;
    consteval Checked(Id m) : id(m)
    {
        constexpr char passed[] = {argument_class<Args>()..., 0};
        constexpr bool printable = ((argument_class<Args>() != 0) && ...);
        if (!printable || !same_classes(arguments_of(m), passed))
            arguments_differ_from_the_catalogue_text();
    }
};

template <class... Args>
using CheckedFor = Checked<Msg, std::type_identity_t<Args>...>;
template <class... Args>
using EchoFor = Checked<Echo, std::type_identity_t<Args>...>;

void info_v(int number, ...);
void report_v(int kind, int number, ...);
void plain_v(int number, ...);
std::string text_v(int number, ...);

}  // namespace msg_detail

// A catalogue message with its arguments: a prefixed plain line, a prefixed
// line of the given kind, or a line without prefix.
template <class... Args>
void msg_info(msg_detail::CheckedFor<Args...> m, Args... args)
{
    msg_detail::info_v(code(m.id), args...);
}
template <class... Args>
void msg_report(MsgKind kind, msg_detail::CheckedFor<Args...> m, Args... args)
{
    msg_detail::report_v(kind, code(m.id), args...);
}
template <class... Args>
void msg_plain(msg_detail::CheckedFor<Args...> m, Args... args)
{
    msg_detail::plain_v(code(m.id), args...);
}
// A catalogue message with its arguments as text, without prefix and
// newline, for a host that shows it in a form of its own.
template <class... Args>
std::string msg_text(msg_detail::CheckedFor<Args...> m, Args... args)
{
    return msg_detail::text_v(code(m.id), args...);
}
// A display text with its value, prefixed or without prefix.
template <class... Args>
void msg_info(msg_detail::EchoFor<Args...> e, Args... args)
{
    msg_detail::info_v(code(e.id), args...);
}
template <class... Args>
void msg_plain(msg_detail::EchoFor<Args...> e, Args... args)
{
    msg_detail::plain_v(code(e.id), args...);
}


// A line for a code known only at run time, without arguments: the text of
// its message (origin flags taken off, -1 as Msg::AllocationFailed) with
// every conversion left out, or the system's text of an operating-system
// error. A text written for arguments is safe to print bare.
void msg_report_bare(int kind, int status);
void msg_info_bare(int status);
// A message for a code known only at run time with one name, without
// prefix: the name goes into the text when the text takes exactly one
// string, else the text is written bare.
void msg_plain_named(int number, const char* name);
// The error line of a code: msg_report_bare's line of kind error, or
// msg_system's line for an operating-system error.
void msg_error_code(std::uint32_t status);
// The text msg_error_code writes for a code, without the line prefix.
std::string error_code_text(std::uint32_t status);
// The system's text of an errno value as an error line (a plain line for
// 0); kCurrentErrno takes errno as it stands.
constexpr int kCurrentErrno = -1;
void msg_system(int code);
void log_dump(const void* data, int length);
void log_table(const char* heading, const std::uint8_t* table);
// A delimiter in class form (class << 24, first byte low) with the display
// text of one byte, or the next number's text for two bytes; 0 stands for
// carriage return and line feed.
void msg_delim(Echo oneByte, std::uint32_t delim);      // prefixed plain line
void msg_delim_raw(Echo oneByte, std::uint32_t delim);  // without prefix
int log_redirect(const char* path);
