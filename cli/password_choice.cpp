#include "password_choice.h"

#include <cstdio>

#include "archive_reader.h"
#include "exit_status.h"
#include "password_input.h"

namespace {

constexpr std::int32_t kEncryptionBits = 0xF0;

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
        for (const std::string& archive : archives) {
            if (needs_password(archive)) {
                error = prompt_password("Password for " + archive + ": ", password);
                break;
            }
        }
    }
    return error.empty() ? -1 : failed(error, kExitPassword);
}
