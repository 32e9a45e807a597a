// Which password a command uses: from -p, --password-file, or asked for
// when an archive needs one and the standard input is a terminal.
#pragma once
#include <string>
#include <vector>

#include "options.h"
#include "secret.h"

// Fills password as the options ask. Returns -1 to go on, or the exit
// status after a reported failure.
int choose_password(const PasswordOptions& options, const std::vector<std::string>& archives, Secret& password);

// The password of zolt c when it encrypts: from --password-file, or asked
// for twice on the terminal (with -p, or when no key exit gives the key).
// Returns -1 to go on, or the exit status after a reported failure.
int choose_compress_password(const PasswordOptions& options, bool encrypting, Secret& password);
