// Output names of a decompression run: member selectors, the rename rule,
// cleaning and confinement of names formed from an archive.
#pragma once
#include <cstdint>
#include <string>

struct RunContext;

// Forms the output name for source name `source` and selector `selector`
// into ctx->output.outTarget (and outPattern for reports); mode is set to 0
// or -3. Returns 0, BadMemberSelector (not selected) or 0x0F000000 +
// ENAMETOOLONG (the full name does not fit). fromArchive says that the
// source is a member name read from the archive: such names are kept inside
// the output directory (outBaseLength tells how long that directory's name is). An empty
// output name without a selector is the standard output (empty outTarget).
std::int32_t name_output(RunContext* ctx, const char* source, const char* selector, std::int32_t* mode,
                         bool fromArchive);

// SameFile when both names denote the same file, else 0.
std::int32_t same_file_check(const char* outputName, const char* archiveName);

// Turns a name formed from an archive into a relative path that stays
// below its base: leading separators dropped, ".." components replaced.
// Returns true when the name had to be changed.
bool confine_name(std::string& name);
