/*
 * Keeps one key-management exit open and asks it for the key of one archive after another. open()
 * starts the exit, key_for() hands it the archive's user data and passes the key on, and release()
 * undoes everything and may be repeated.
 */
#include "exit_key.h"

#include <vector>

#include "archive_reader.h"
#include "driver/key_exit.h"
#include "driver/run_context.h"
#include "support/codes.h"
#include "support/heap.h"
#include "support/secrets.h"

ExitKey::~ExitKey() { release(); }

void ExitKey::release()
{
    // The exit is released before its parameter text is freed, because exit_ points to that text.
    if (open_)
        km_release(exit_);
    exit_ = KeyExitState{};
    heap_free_clear(parm_);
    open_ = false;
}

std::int32_t ExitKey::open(const PasswordOptions& options)
{
    release();
    parm_ = heap_strdup(options.keyParm.c_str());
    if (parm_ == nullptr)
        return zc::kNoMemory;
    RunSettings settings{};
    if (!options.keyExit.empty())
        settings.kmLibParm.set(options.keyExit);
    settings.kmParm = parm_;
    settings.kmParmLen = static_cast<std::int32_t>(options.keyParm.size());
    // Set before the start, so that a failed start is also undone through km_release.
    open_ = true;
    const std::int32_t rc = km_start(exit_, settings);
    if (rc != 0)
        release();
    return rc;
}

std::int32_t ExitKey::key_for(ArchiveReader& reader, Secret& key)
{
    std::vector<unsigned char> userData(RunContext::kWorkBufSize);
    auto length = static_cast<std::int32_t>(userData.size());
    if (archive_get_user_data(reader.handle(), &length, userData.data()) != 0)
        length = 0;  // an archive without user data
    std::int32_t rc = km_call(exit_, kKmRead, userData.data(), length);
    if (rc == 0)
        key.assign({reinterpret_cast<const char*>(exit_.key), static_cast<std::size_t>(exit_.keyLen)});
    // Wiped on failure too, so no key lingers until the next archive.
    secure_wipe(exit_.key, sizeof exit_.key);
    exit_.keyLen = 0;
    return rc;
}
