/*
 * Fills and wipes the fixed buffer of Secret, and wipes strings that held a password.
 */
#include "secret.h"

#include <cstring>

#include "support/secrets.h"

bool Secret::assign(std::span<const char> text)
{
    // Clearing first means that a text too long to fit leaves the secret empty, not with its old
    // value.
    clear();
    if (text.size() > kRoom)
        return false;
    if (!text.empty())
        secret_hold(held_);
    std::memcpy(bytes_, text.data(), text.size());
    length_ = text.size();
    return true;
}

void Secret::clear()
{
    secure_wipe(bytes_, sizeof bytes_);
    length_ = 0;
    secret_release(held_);
}

void wipe_string(std::string& text)
{
    secure_wipe(text.data(), text.size());
    text.clear();
}
