// Passwords and keys held by the command line: a fixed buffer that never
// reallocates (so no copy is left behind) and is wiped when it goes. While
// it holds one, the process is not dumpable.
#pragma once
#include <cstddef>
#include <span>
#include <string>

class Secret {
public:
    static constexpr std::size_t kRoom = 256;

    Secret() = default;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { clear(); }

    // False when the text does not fit.
    bool assign(std::span<const char> text);
    void clear();
    bool empty() const { return length_ == 0; }
    std::size_t size() const { return length_; }
    std::span<const unsigned char> bytes() const { return {bytes_, length_}; }

private:
    unsigned char bytes_[kRoom] = {};
    std::size_t length_ = 0;
    bool held_ = false;  // this secret keeps the process out of core dumps
};

// Overwrites a string's characters (requests that held a password).
void wipe_string(std::string& text);
