#pragma once
// Standard output as the console agent's event log goes there: a pass of
// the message loop's lines in one write.
#include <string>

// Writes all of text to standard output (after anything the C library
// still buffers there); false when the system refused it (a pipe nobody
// reads, a full disk).
bool WriteStandardOutput(const std::string& text);
