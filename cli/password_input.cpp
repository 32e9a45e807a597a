#include "password_input.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "support/secrets.h"

namespace {

// A descriptor that is closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads up to the end of the line into a fixed buffer, byte by byte, so
// nothing of the password stays in a stream buffer. Returns the length,
// or -1 on a read error or at the end of input before any line end.
long read_line(int fd, char* buffer, std::size_t room, bool& tooLong)
{
    std::size_t n = 0;
    tooLong = false;
    for (;;) {
        char c = 0;
        ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return n > 0 ? static_cast<long>(n) : -1;
        if (c == '\n')
            break;
        if (n < room)
            buffer[n++] = c;
        else
            tooLong = true;
    }
    if (n > 0 && buffer[n - 1] == '\r')
        --n;
    return static_cast<long>(n);
}

std::string take_line(int fd, Secret& password, const std::string& what)
{
    bool reading = false;
    secret_hold(reading);  // the line is a secret while it is typed
    char buffer[Secret::kRoom] = {};
    bool tooLong = false;
    long n = read_line(fd, buffer, sizeof buffer, tooLong);
    std::string error;
    if (n < 0)
        error = "no password in " + what;
    else if (n == 0)
        error = "the password in " + what + " is empty";
    else if (tooLong || static_cast<std::size_t>(n) > kMaxPasswordLength)
        error = "the password in " + what + " is longer than 64 bytes";
    else
        password.assign({buffer, static_cast<std::size_t>(n)});
    secure_wipe(buffer, sizeof buffer);
    secret_release(reading);
    return error;
}

}  // namespace

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

std::string read_password_file(const std::string& path, Secret& password)
{
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return "cannot open password file " + path + ": " + std::strerror(errno);
    return take_line(fd.get(), password, "the password file " + path);
}

std::string prompt_password(const std::string& prompt, Secret& password)
{
    Descriptor tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (tty.get() < 0)
        return "no terminal to ask for the password";
    termios saved{};
    bool echoOff = ::tcgetattr(tty.get(), &saved) == 0;
    if (echoOff) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ICANON;
        echoOff = ::tcsetattr(tty.get(), TCSAFLUSH, &quiet) == 0;
    }
    (void)!::write(tty.get(), prompt.data(), prompt.size());
    std::string error = take_line(tty.get(), password, "the terminal input");
    if (echoOff)
        ::tcsetattr(tty.get(), TCSAFLUSH, &saved);
    (void)!::write(tty.get(), "\n", 1);
    return error;
}
