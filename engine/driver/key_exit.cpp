#include "driver/key_exit.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "driver/zoltkme.h"
#include "messages/log.h"
#include "support/codes.h"
#include "support/heap.h"
#include "support/secrets.h"
#include "support/startup.h"

namespace {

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
    // "lib/x.so" is tried as "x.so" in the program's directory; the full given name goes back when
    // that file cannot be opened.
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
    // Two bytes beyond the counted capacity leave room for a terminator at index want. The old
    // content is not carried over.
    buf = static_cast<unsigned char*>(heap_alloc(static_cast<std::size_t>(want) + 2));
    cap = buf ? want : 0;
    return buf != nullptr;
}

// The exit's names with their defaults and its buffers: 1 when an exit is
// wanted and ready to load, 0 when none is wanted; rc gets 348 or -1 on
// failure.
int km_setup(KeyExitState& exit, const RunSettings& settings, std::int32_t& rc)
{
    rc = 0;
    if (!settings.kmParm && settings.kmExitName[0] == 0 && settings.kmLibParm.empty())
        return 0;
    if (settings.passwordLen > 0) {
        log_text("%s\n", "Password + KmExit");
        msg_report(kMsgError, Msg::PasswordAndExit, "vfbijwut/fpvldws/czrgdfz");
        rc = code(Msg::PasswordAndExit);
        return 0;
    }
    std::strcpy(exit.procedure, settings.kmExitName[0] != 0 ? settings.kmExitName : kDefaultProc);
    exit.library = settings.kmLibParm;
    if (exit.library.empty())
        exit.library.set(kDefaultLibrary);
    exit.kmParm = settings.kmParm;
    exit.kmParmLen = settings.kmParmLen;
    if (!exit.kmParm) {
        exit.ownParm = heap_strdup("");
        exit.kmParm = exit.ownParm;
        exit.kmParmLen = 0;
    }
    unsigned char* msg = reinterpret_cast<unsigned char*>(exit.kmMsgBuf);
    bool ok = exit.kmParm && ensure_buffer(msg, exit.kmMsgCap, kMsgCapacity);
    exit.kmMsgBuf = reinterpret_cast<char*>(msg);
    ok = ok && ensure_buffer(exit.kmKeyBuf, exit.kmKeyCap, kDataCapacity);
    if (!ok) {
        msg_system(-1);  // the system's text for errno
        rc = zc::kNoMemory;
        return 0;
    }
    return 1;
}

// Loads the library (once) and finds the procedure; rc 0, 40, 41 or -1.
void* km_load(std::int32_t& rc, void** module, const char* libraryName, const char* procName)
{
    std::string path = library_path(libraryName);
    if (path.empty()) {
        rc = zc::kNoMemory;
        return nullptr;
    }
    if (!*module) {
        *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!*module) {
            rc = code(Msg::KeyExitNotLoaded);
            return nullptr;
        }
    }
    void* proc = dlsym(*module, procName);
    rc = proc ? 0 : code(Msg::KeyExitProcNotFound);
    return proc;
}

void km_unload(void** module)
{
    if (*module)
        dlclose(*module);
    *module = nullptr;
}

}  // namespace

std::int32_t km_start(KeyExitState& exit, const RunSettings& settings)
{
    std::int32_t rc = 0;
    if (km_setup(exit, settings, rc) != 1)
        return rc;
    exit.kmProc = km_load(rc, &exit.kmModule, exit.library.c_str(), exit.procedure);
    if (rc != 0) {
        log_text("ZKME DLL: %s Procedure: %s\n", exit.library.c_str(), exit.procedure);
        msg_report_bare(kMsgError, rc);
        return rc;
    }
    return km_call(exit, kKmOpen, nullptr, 0);
}

std::int32_t km_call(KeyExitState& exit, std::int32_t function, const unsigned char* data, std::int32_t dataLength)
{
    auto proc = reinterpret_cast<zoltkme_proc>(exit.kmProc);
    if (!proc)
        return code(Msg::KeyExitFailed);
    std::int32_t fn = function, rc = 0, msgLength = kMsgCapacity, keyLength = kKeyCapacity;
    std::int32_t parmLen = exit.kmParmLen, length = dataLength;
    if (function == kKmOpen) {
        proc(&fn, &rc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &msgLength, exit.kmMsgBuf);
    } else {
        if (function == kKmRead) {
            if (dataLength > exit.kmKeyCap &&
                !ensure_buffer(exit.kmKeyBuf, exit.kmKeyCap, dataLength > kDataCapacity ? dataLength : kDataCapacity))
                return zc::kNoMemory;
            if (dataLength > 0)
                std::memcpy(exit.kmKeyBuf, data, static_cast<std::size_t>(dataLength));
        } else {
            length = exit.kmKeyCap;
        }
        // The key area holds 66 bytes: the 64-byte password, its NUL and one spare.
        // From here on a key may be in memory.
        secret_hold(exit.secretHeld);
        unsigned char key[kKeyCapacity] = {};
        proc(&fn, &rc, &parmLen, exit.kmParm, &length, exit.kmKeyBuf, &keyLength, key,
             &msgLength, exit.kmMsgBuf);
        if (rc == 0) {
            if (keyLength < 0 || keyLength > 64)
                keyLength = keyLength < 0 ? 0 : 64;
            std::memcpy(exit.key, key, static_cast<std::size_t>(keyLength));
            exit.key[keyLength] = 0;
            exit.keyLen = keyLength;
        }
        secure_wipe(key, sizeof key);
        if (function == kKmWrite)
            exit.kmKeyLen = length;
    }
    if (msgLength > 0) {
        if (msgLength > kMsgCapacity)
            msgLength = kMsgCapacity;
        exit.kmMsgBuf[msgLength] = 0;
        exit.kmMsgLen = msgLength;
        log_text("%s\n", exit.kmMsgBuf);
    }
    if (rc != 0) {
        log_text("*ERROR* ZOLTKMEXIT %d (0x%08X)\n", rc, static_cast<unsigned>(rc));
        return code(Msg::KeyExitFailed);
    }
    return 0;
}

void km_release(KeyExitState& exit)
{
    heap_free_clear(exit.ownParm);
    exit.kmParm = nullptr;
    heap_free_clear(exit.kmKeyBuf);
    heap_free_clear(exit.kmMsgBuf);
    km_unload(&exit.kmModule);
    exit.kmProc = nullptr;
    secure_wipe(exit.key, sizeof exit.key);
    exit.keyLen = 0;
    secret_release(exit.secretHeld);
}
