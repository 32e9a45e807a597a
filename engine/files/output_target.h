// Where an output file is written and how it takes the place of what stands
// under its name.
//
// A regular output is written to a temporary file in its target directory
// (created exclusively, mode 0600) and renamed over its name only when it is
// complete; a failed output is removed and leaves an earlier file of that
// name untouched. Appending writes into the existing file and cuts it back to
// its old length on failure. Devices, FIFOs and sockets the user named are
// written directly, opened write-only. Names formed from an archive are
// resolved beneath their base directory without following a symbolic link,
// and only ever get a regular file.
#pragma once
#include <climits>
#include <cstddef>
#include <sys/types.h>

namespace output_target {

struct Placement {
    // Length of the leading part of the path that names the directory the
    // rest must stay beneath (the rest came from an archive; a symbolic link
    // on its way is refused with ELOOP). 0: the whole path is the user's,
    // links in it are followed.
    std::size_t baseLength = 0;
    bool append = false;       // write behind the existing content
    bool privateMode = false;  // the finished file keeps mode 0600
    bool noReplace = false;    // an existing file is kept: EEXIST
};

enum class Kind : unsigned char { None, Replace, AppendInPlace, Direct };

struct Target {
    int fd = -1;
    int dirFd = -1;
    Kind kind = Kind::None;
    bool noReplace = false;
    mode_t finalMode = 0;
    off_t oldLength = 0;
    char leaf[NAME_MAX + 1] = {};
    char temp[32] = {};
};

// Opens the output for writing: 0, or the errno value of the failure
// (ELOOP: a symbolic link in the way of a name from an archive; EEXIST:
// noReplace and the file exists; ENAMETOOLONG: a component longer than the
// file system allows).
int open(const char* path, const Placement& placement, Target& target);

// Completes the output: the final mode set and the temporary file renamed
// over the name (appended and direct outputs are just closed). 0, or the
// errno value of the failure, after which the output has been discarded.
int commit(Target& target);

// Abandons the output: the temporary file is removed, an appended file cut
// back to its old length. The target is closed.
void discard(Target& target);

}  // namespace output_target
