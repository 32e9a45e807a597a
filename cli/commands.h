// The subcommands that walk archives themselves through the read interface.
#pragma once
#include <cstdint>

#include "exit_key.h"
#include "options.h"
#include "secret.h"

// Each returns the engine's code of the first failure (0 when all went well).
std::int32_t list_archives(const ListOptions& options);
// t takes the key of each archive from exitKey when that is open, else
// the password.
std::int32_t test_archives(const TestOptions& options, const Secret& password, ExitKey& exitKey);
