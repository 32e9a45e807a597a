/*
 * Decides where a password comes from and gets it before the engine runs. Both functions refuse
 * contradictory options first, then read the file or ask at the terminal, leaving the result in
 * the caller's Secret. Failures are printed here, so the caller only returns the status it gets;
 * -1 means go on, with the Secret possibly still empty.
 */
#include "password_choice.h"

#include <algorithm>
#include <cstdio>

#include "archive_reader.h"
#include "exit_status.h"
#include "password_input.h"

namespace {

constexpr std::int32_t kEncryptionBits = 0xF0;

// Keeps the upper four bits of the first segment's method: 0x12 gives 0x10 and asks, 0x02 gives 0
// and does not. An archive that cannot be opened counts as needing none.
bool needs_password(const std::string& archive)
{
    if (archive == "-")
        return false;  // cannot be read twice; the run reports a missing password
    ArchiveReader reader;
    return reader.open(archive) == 0 && (reader.first_segment_method() & kEncryptionBits) != 0;
}

int failed(const std::string& reason, int status)
{
    std::fprintf(stderr, "zolt: %s\n", reason.c_str());
    return status;
}

}  // namespace

int choose_password(const PasswordOptions& options, const std::vector<std::string>& archives, Secret& password)
{
    if (options.prompt && !options.passwordFile.empty())
        return failed("give either -p or --password-file", kExitUsage);
    if (options.password_given() && (!options.keyExit.empty() || !options.keyParm.empty()))
        return failed("a password and a key exit exclude each other", kExitUsage);
    std::string error;
    if (!options.passwordFile.empty()) {
        error = read_password_file(options.passwordFile, password);
    } else if (options.prompt) {
        error = prompt_password("Password: ", password);
    } else if (options.keyExit.empty() && options.keyParm.empty() && stdin_is_terminal()) {
        // The first encrypted archive triggers the one prompt, and its password then serves all
        // the archives.
        for (const std::string& archive : archives) {
            if (needs_password(archive)) {
                error = prompt_password("Password for " + archive + ": ", password);
                break;
            }
        }
    }
    return error.empty() ? -1 : failed(error, kExitPassword);
}

int choose_compress_password(const PasswordOptions& options, bool encrypting, Secret& password)
{
    if (options.prompt && !options.passwordFile.empty())
        return failed("give either -p or --password-file", kExitUsage);
    if (options.password_given() && (!options.keyExit.empty() || !options.keyParm.empty()))
        return failed("a password and a key exit exclude each other", kExitUsage);
    if (!encrypting || !options.keyExit.empty())
        return -1;
    if (!options.passwordFile.empty()) {
        std::string error = read_password_file(options.passwordFile, password);
        return error.empty() ? -1 : failed(error, kExitPassword);
    }
    // With -p a piped standard input is no obstacle, because prompt_password opens /dev/tty
    // itself.
    if (!options.prompt && !stdin_is_terminal())
        return failed("encrypting needs a password: -p, --password-file FILE or --key-exit LIB", kExitUsage);
    // Typed twice: a mistyped password would lock the archive for good.
    Secret again;
    std::string error = prompt_password("Password: ", password);
    if (error.empty())
        error = prompt_password("Repeat the password: ", again);
    // The sizes go first: std::equal reads as many bytes of again as password has, past its end if
    // again were shorter.
    if (error.empty() && (password.size() != again.size() ||
                          !std::equal(password.bytes().begin(), password.bytes().end(), again.bytes().begin())))
        error = "the passwords differ";
    return error.empty() ? -1 : failed(error, kExitPassword);
}
