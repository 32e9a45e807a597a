#include "messages/format_signature.h"

#include <cstring>

namespace {

bool add(FormatSignature& sig, char cls)
{
    if (sig.count == FormatSignature::kMaxArguments)
        return false;
    sig.classes[sig.count++] = cls;
    sig.classes[sig.count] = 0;
    return true;
}

// A width or precision: digits, or '*' (an int argument). A digit string
// followed by '$' is a positional argument, and one above kMaxWidth would
// make a line of any length: both are refused.
bool skip_number(const char*& p, FormatSignature& sig)
{
    if (*p == '*') {
        ++p;
        return add(sig, 'i');
    }
    unsigned value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        if (value > FormatSignature::kMaxWidth)
            return false;
    }
    return *p != '$';
}

// Reads one conversion after its '%'; p ends behind it.
bool conversion(const char*& p, FormatSignature& sig)
{
    if (*p == '%') {
        ++p;
        return true;
    }
    while (*p != 0 && std::strchr("-+ #0'", *p) != nullptr)
        ++p;
    if (!skip_number(p, sig))
        return false;
    if (*p == '.') {
        ++p;
        if (!skip_number(p, sig))
            return false;
    }
    int longs = 0;
    int shorts = 0;
    for (; *p == 'l' || *p == 'h'; ++p)
        ++(*p == 'l' ? longs : shorts);
    if (*p == 'j' || *p == 'z' || *p == 't') {
        longs = 2;
        ++p;
    }
    if (longs > 2 || shorts > 2 || (longs > 0 && shorts > 0))
        return false;
    const char c = *p;
    if (c == 0)
        return false;
    ++p;
    // On this platform long and long long are both 64 bits wide.
    if (std::strchr("diouxX", c) != nullptr)
        return add(sig, longs > 0 ? 'L' : 'i');
    if (c == 'c' && longs == 0)
        return add(sig, 'i');
    if (std::strchr("feEgGaA", c) != nullptr && shorts == 0 && longs <= 1)
        return add(sig, 'f');
    if (c == 's' && longs == 0 && shorts == 0)
        return add(sig, 's');
    return false;
}

}  // namespace

bool format_signature(const char* format, FormatSignature& sig)
{
    sig = FormatSignature{};
    for (const char* p = format; *p != 0;) {
        if (*p++ != '%')
            continue;
        if (!conversion(p, sig))
            return false;
    }
    return true;
}
