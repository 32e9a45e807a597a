/*
 * Gives tests scratch directories, whole-file input and output, and a view of what the engine
 * logs. Files are opened in binary mode, so bytes and line ends pass unchanged. A LogCapture
 * redirects the global log stream, so nested captures must end in reverse order for the right
 * stream to come back.
 */
#include "test_util.h"

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "messages/log.h"

namespace testutil {

TempDir::TempDir()
{
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("zolt-test-" + std::to_string(rd()));
        // False means the name is already taken, so another number is tried; other errors throw
        // and end the loop.
        if (std::filesystem::create_directory(path_))
            break;
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload reports failure without throwing from the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string read_text(const std::string& path)
{
    auto bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

// The old stream is saved before the body replaces it.
LogCapture::LogCapture() : file_(std::tmpfile()), previous_(log_stream())
{
    log_set_stream(file_);
}

LogCapture::~LogCapture()
{
    log_set_stream(previous_);
    if (file_)
        std::fclose(file_);
}

std::string LogCapture::text() const
{
    std::string out;
    if (!file_)
        return out;
    std::fflush(file_);
    long pos = std::ftell(file_);
    std::rewind(file_);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
        out.append(buf, n);
    // Puts the position back so that logging continues where it stopped and text() can be called
    // repeatedly.
    std::fseek(file_, pos, SEEK_SET);
    return out;
}

std::vector<std::string> LogCapture::lines() const
{
    std::vector<std::string> out;
    std::istringstream in(text());
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

}  // namespace testutil
