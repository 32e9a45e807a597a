// Memory that holds secrets (passwords, keys from the key-management exit,
// cipher state): one way to wipe it, and keeping the process out of core
// dumps while a run holds a secret.
#pragma once
#include <cstddef>

// Overwrites memory that held a secret, in a way the compiler keeps.
void secure_wipe(void* data, std::size_t length);

// A run takes a secret into memory. The first holder in the process makes
// it not dumpable (no core dump, no tracing by other processes of the user)
// and remembers the state before; `held` marks that this run holds one, so
// further calls of the same run change nothing.
void secret_hold(bool& held);
// The run has wiped its secrets. When the last holder lets go, the process
// gets its earlier dumpable state back.
void secret_release(bool& held);
