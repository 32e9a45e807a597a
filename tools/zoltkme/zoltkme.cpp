// Example key-management exit. Its parameter text is a list of
// "name=value" items separated by ';':
//   keyfile=PATH the file whose bytes are the key for reading and writing
//                an archive; one line end (LF or CR LF) at its end is not
//                part of the key
//   fail=N       answer with return code N instead
//   msg=TEXT     a message handed back to the engine
// The open call (function -1) has no parameter text and answers 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zoltkme.h"

namespace {

std::string item(const std::string& parm, const std::string& name)
{
    std::size_t pos = 0;
    while (pos <= parm.size()) {
        std::size_t end = parm.find(';', pos);
        if (end == std::string::npos)
            end = parm.size();
        std::string part = parm.substr(pos, end - pos);
        if (part.rfind(name + "=", 0) == 0)
            return part.substr(name.size() + 1);
        pos = end + 1;
    }
    return {};
}

// The message area: its capacity is what the engine offered on entry, so a
// later text is never cut to the length of an earlier one.
class MessageArea {
public:
    MessageArea(char* out, std::int32_t* length) : out_(out), length_(length), capacity_(*length) {}
    void set(const std::string& text)
    {
        auto n = static_cast<std::int32_t>(text.size());
        if (n > capacity_)
            n = capacity_;
        if (n > 0)
            std::memcpy(out_, text.data(), static_cast<std::size_t>(n));
        *length_ = n < 0 ? 0 : n;
    }

private:
    char* out_;
    std::int32_t* length_;
    std::int32_t capacity_;
};

void wipe(std::vector<unsigned char>& bytes)
{
    volatile unsigned char* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        p[i] = 0;
}

enum class KeyRead { ok, noFile, tooLong };

// Reads the key file into key (capacity *keyLength); a final LF or CR LF is a
// line end, not key bytes.
KeyRead read_key_file(const std::string& path, unsigned char* key, std::int32_t* keyLength)
{
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f)
        return KeyRead::noFile;
    const auto capacity = static_cast<std::size_t>(*keyLength < 0 ? 0 : *keyLength);
    // Room for a full key, its line end and one byte more to notice a longer file.
    std::vector<unsigned char> bytes(capacity + 3);
    std::size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (n > 0 && bytes[n - 1] == '\n') {
        --n;
        if (n > 0 && bytes[n - 1] == '\r')
            --n;
    }
    KeyRead result = n > capacity ? KeyRead::tooLong : KeyRead::ok;
    if (result == KeyRead::ok) {
        if (n > 0)
            std::memcpy(key, bytes.data(), n);
        *keyLength = static_cast<std::int32_t>(n);
    }
    wipe(bytes);
    return result;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void zoltkme(std::int32_t* function, std::int32_t* rc,
                                                               std::int32_t* parmLength, char* parm,
                                                               std::int32_t* dataLength, unsigned char* data,
                                                               std::int32_t* keyLength, unsigned char* key,
                                                               std::int32_t* msgLength, char* msg)
{
    (void)data;
    // Only this call's text counts: nothing is kept from an earlier run.
    std::string parameters;
    if (parm && parmLength && *parmLength > 0)
        parameters.assign(parm, static_cast<std::size_t>(*parmLength));
    MessageArea message(msg, msgLength);
    message.set(item(parameters, "msg"));
    std::string fail = item(parameters, "fail");
    *rc = fail.empty() ? 0 : static_cast<std::int32_t>(std::strtol(fail.c_str(), nullptr, 10));
    // Function 1 (writing an archive) stores no user data of its own.
    if (*function == 1 && dataLength != nullptr)
        *dataLength = 0;
    if ((*function != 0 && *function != 1) || *rc != 0)
        return;
    switch (read_key_file(item(parameters, "keyfile"), key, keyLength)) {
    case KeyRead::ok:
        return;
    case KeyRead::noFile:
        message.set("zoltkme: no key file");
        break;
    case KeyRead::tooLong: {
        // snprintf, not std::to_string: its digit table is a unique symbol,
        // which would keep the library loaded after the engine closes it.
        char text[64];
        std::snprintf(text, sizeof text, "zoltkme: the key file holds more than %d bytes", static_cast<int>(*keyLength));
        message.set(text);
        break;
    }
    }
    *rc = 2;
}
