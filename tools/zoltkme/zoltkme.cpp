// Example key-management exit. Its parameter text is a list of
// "name=value" items separated by ';':
//   keyfile=PATH the file whose bytes are the key for reading an archive
//   fail=N       answer with return code N instead
//   msg=TEXT     a message handed back to the engine
// The open call (function -1) only reports the message.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/zoltkme.h"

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

void copy_out(const std::string& text, char* out, std::int32_t* length)
{
    auto n = static_cast<std::int32_t>(text.size());
    if (n > *length)
        n = *length;
    std::memcpy(out, text.data(), static_cast<std::size_t>(n));
    *length = n;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void zoltkme(std::int32_t* function, std::int32_t* rc,
                                                               std::int32_t* parmLength, char* parm,
                                                               std::int32_t* dataLength, unsigned char* data,
                                                               std::int32_t* keyLength, unsigned char* key,
                                                               std::int32_t* msgLength, char* msg)
{
    (void)dataLength;
    (void)data;
    static std::string parameters;
    if (parm && parmLength && *parmLength > 0)
        parameters.assign(parm, static_cast<std::size_t>(*parmLength));
    std::string message = item(parameters, "msg");
    copy_out(message, msg, msgLength);
    std::string fail = item(parameters, "fail");
    *rc = fail.empty() ? 0 : static_cast<std::int32_t>(std::strtol(fail.c_str(), nullptr, 10));
    if (*function != 0 || *rc != 0)
        return;
    std::string path = item(parameters, "keyfile");
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) {
        copy_out("zoltkme: no key file", msg, msgLength);
        *rc = 2;
        return;
    }
    std::size_t n = std::fread(key, 1, static_cast<std::size_t>(*keyLength), f);
    std::fclose(f);
    *keyLength = static_cast<std::int32_t>(n);
}
