#include "support/secrets.h"

#include <openssl/crypto.h>

#include <mutex>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace {

std::mutex holdLock;
int holders = 0;
int dumpableBefore = 1;

int dumpable_state()
{
#if defined(__linux__)
    return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
#else
    return -1;
#endif
}

// Only 0 and 1 can be set; a state of 2 (which the system gives to
// set-user-ID programs) is not restored and the process stays not dumpable.
void set_dumpable(int value)
{
#if defined(__linux__)
    if (value == 0 || value == 1)
        prctl(PR_SET_DUMPABLE, static_cast<unsigned long>(value), 0, 0, 0);
#else
    (void)value;
#endif
}

}  // namespace

void secure_wipe(void* data, std::size_t length)
{
    if (data != nullptr && length > 0)
        OPENSSL_cleanse(data, length);
}

void secret_hold(bool& held)
{
    if (held)
        return;
    std::lock_guard<std::mutex> lock(holdLock);
    if (holders++ == 0) {
        dumpableBefore = dumpable_state();
        set_dumpable(0);
    }
    held = true;
}

void secret_release(bool& held)
{
    if (!held)
        return;
    std::lock_guard<std::mutex> lock(holdLock);
    if (--holders == 0)
        set_dumpable(dumpableBefore);
    held = false;
}
