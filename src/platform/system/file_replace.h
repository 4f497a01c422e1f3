#pragma once
// Replacing a file's contents whole, the way a settings file must be written:
// a reader sees the old bytes or the new, never a part of them.
#include <sys/types.h>

#include <string>

// The file a write to fileName reaches: followed through every symbolic link,
// also a dangling last one (whose target is then created), with its folder
// made absolute. Empty, with errno telling why, when the links loop or a
// folder on the way is missing.
std::string WriteTargetOf(const std::string& fileName);

// Writes bytes to a new file beside the target and renames it over the
// target, so that a symbolic link at fileName stays a link and the file it
// names gets the bytes. The target keeps its permission bits and, as far as
// the caller may set them, its owner and group; a new target gets
// newFileMode less the umask. The new file has its final permissions before
// a byte is written into it. Returns false (and leaves the target as it
// was) when any step fails, with errno telling why.
bool ReplaceFileContents(const std::string& fileName, const std::string& bytes,
                         mode_t newFileMode = 0666);
