#include "driver/key_exit.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "driver/run_context.h"
#include "driver/zoltkme.h"
#include "messages/log.h"
#include "support/heap.h"
#include "support/secrets.h"
#include "support/startup.h"

namespace {

constexpr std::int32_t kPasswordAndExit = 348;
constexpr std::int32_t kLibraryNotLoaded = 40;
constexpr std::int32_t kProcNotFound = 41;
constexpr std::int32_t kExitFailed = 43;
constexpr std::int32_t kMsgCapacity = 128;
constexpr std::int32_t kDataCapacity = 512;
constexpr std::int32_t kKeyCapacity = 66;
constexpr const char* kDefaultLibrary = "zoltkme.so";
constexpr const char* kDefaultProc = "zoltkme";

// The library is looked for in the program's directory first, then through
// the system's library search.
std::string library_path(const char* name)
{
    std::string given = name;
    std::size_t slash = given.find_last_of('/');
    std::string beside = std::string(program_directory()) + (slash == std::string::npos ? given : given.substr(slash + 1));
    if (std::FILE* f = std::fopen(beside.c_str(), "rb")) {
        std::fclose(f);
        return beside;
    }
    return given;
}

bool ensure_buffer(unsigned char*& buf, std::int32_t& cap, std::int32_t want)
{
    if (buf && cap >= want)
        return true;
    heap_free_clear(buf);
    buf = static_cast<unsigned char*>(heap_alloc(static_cast<std::size_t>(want) + 2));
    cap = buf ? want : 0;
    return buf != nullptr;
}

}  // namespace

int km_setup(RunContext* ctx, std::int32_t* rc)
{
    *rc = 0;
    if (!ctx->kmParm && ctx->kmExitName[0] == 0 && ctx->kmLibParm.empty())
        return 0;
    if (ctx->passwordLen > 0) {
        log_text("%s\n", "Password + KmExit");
        msg_report(kMsgError, kPasswordAndExit, "vfbijwut/fpvldws/czrgdfz");
        *rc = kPasswordAndExit;
        return 0;
    }
    if (ctx->kmExitName[0] == 0)
        std::strcpy(ctx->kmExitName, kDefaultProc);
    if (ctx->kmLibParm.empty())
        ctx->kmLibParm.set(kDefaultLibrary);
    if (!ctx->kmParm) {
        ctx->kmParm = heap_strdup("");
        ctx->kmParmLen = 0;
    }
    unsigned char* msg = reinterpret_cast<unsigned char*>(ctx->kmMsgBuf);
    bool ok = ctx->kmParm && ensure_buffer(msg, ctx->kmMsgCap, kMsgCapacity);
    ctx->kmMsgBuf = reinterpret_cast<char*>(msg);
    ok = ok && ensure_buffer(ctx->kmKeyBuf, ctx->kmKeyCap, kDataCapacity);
    if (!ok) {
        msg_system(-1);
        *rc = -1;
        return 0;
    }
    return 1;
}

void* km_load(std::int32_t* rc, void** module, const char* libraryName, const char* procName)
{
    std::string path = library_path(libraryName);
    if (path.empty()) {
        *rc = -1;
        return nullptr;
    }
    if (!*module) {
        *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!*module) {
            *rc = kLibraryNotLoaded;
            return nullptr;
        }
    }
    void* proc = dlsym(*module, procName);
    *rc = proc ? 0 : kProcNotFound;
    return proc;
}

void km_unload(void** module)
{
    if (*module)
        dlclose(*module);
    *module = nullptr;
}

std::int32_t km_prepare(RunContext* ctx)
{
    std::int32_t rc = 0;
    if (km_setup(ctx, &rc) != 1)
        return rc;
    ctx->kmProc = km_load(&rc, &ctx->kmModule, ctx->kmLibParm.c_str(), ctx->kmExitName);
    if (rc != 0) {
        log_text("ZKME DLL: %s Procedure: %s\n", ctx->kmLibParm.c_str(), ctx->kmExitName);
        msg_report_bare(kMsgError, rc);
        return rc;
    }
    return km_call(ctx, kKmOpen, nullptr, 0);
}

int km_call(RunContext* ctx, std::int32_t function, const unsigned char* data, std::int32_t dataLength)
{
    auto proc = reinterpret_cast<zoltkme_proc>(ctx->kmProc);
    if (!proc)
        return kExitFailed;
    std::int32_t fn = function, rc = 0, msgLength = kMsgCapacity, keyLength = kKeyCapacity;
    std::int32_t parmLength = ctx->kmParmLen, length = dataLength;
    if (function == kKmOpen) {
        proc(&fn, &rc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &msgLength, ctx->kmMsgBuf);
    } else {
        if (function == kKmRead) {
            if (dataLength > ctx->kmKeyCap &&
                !ensure_buffer(ctx->kmKeyBuf, ctx->kmKeyCap, dataLength > kDataCapacity ? dataLength : kDataCapacity))
                return -1;
            if (dataLength > 0)
                std::memcpy(ctx->kmKeyBuf, data, static_cast<std::size_t>(dataLength));
        } else {
            length = ctx->kmKeyCap;
        }
        // The key area holds 66 bytes: the 64-byte password, its NUL and one spare.
        // From here on a key may be in memory.
        secret_hold(ctx->secretHeld);
        unsigned char key[kKeyCapacity] = {};
        proc(&fn, &rc, &parmLength, ctx->kmParm, &length, ctx->kmKeyBuf, &keyLength, key, &msgLength,
             ctx->kmMsgBuf);
        if (rc == 0) {
            if (keyLength < 0 || keyLength > 64)
                keyLength = keyLength < 0 ? 0 : 64;
            std::memcpy(ctx->password, key, static_cast<std::size_t>(keyLength));
            ctx->password[keyLength] = 0;
            ctx->passwordLen = keyLength;
        }
        secure_wipe(key, sizeof key);
        if (function == kKmWrite)
            ctx->kmKeyLen = length;
    }
    if (msgLength > 0) {
        if (msgLength > kMsgCapacity)
            msgLength = kMsgCapacity;
        ctx->kmMsgBuf[msgLength] = 0;
        ctx->kmMsgLen = msgLength;
        log_text("%s\n", ctx->kmMsgBuf);
    }
    if (rc != 0) {
        log_text("*ERROR* ZOLTKMEXIT %d (0x%08X)\n", rc, static_cast<unsigned>(rc));
        return kExitFailed;
    }
    return 0;
}

void km_release(RunContext* ctx)
{
    heap_free_clear(ctx->kmParm);
    heap_free_clear(ctx->kmKeyBuf);
    heap_free_clear(ctx->kmMsgBuf);
    km_unload(&ctx->kmModule);
    ctx->kmProc = nullptr;
}
