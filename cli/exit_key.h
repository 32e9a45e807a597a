// The key from a key-management exit for zolt t, which reads archives
// through the read interface instead of a run: the engine's exit calls,
// with an exit state of their own that holds the exit and its key.
#pragma once
#include <cstdint>

#include "driver/key_exit.h"
#include "options.h"
#include "secret.h"

class ArchiveReader;

class ExitKey {
public:
    ExitKey() = default;
    ExitKey(const ExitKey&) = delete;
    ExitKey& operator=(const ExitKey&) = delete;
    ~ExitKey();

    // Loads the exit the options name (--key-exit, else the default
    // library) and makes its opening call: 0, or the engine's code (40,
    // 41, 43, -1), reported in the log.
    std::int32_t open(const PasswordOptions& options);
    bool is_open() const { return open_; }
    // The exit's key for a freshly opened archive, given the archive's
    // stored user data: 0, or 43 when the exit fails.
    std::int32_t key_for(ArchiveReader& reader, Secret& key);

private:
    void release();

    KeyExitState exit_{};
    char* parm_ = nullptr;  // the exit's parameter text, which exit_ points to
    bool open_ = false;
};
