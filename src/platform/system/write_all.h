#pragma once
// Writing a whole buffer to a descriptor, through short writes and signals.
#include <string>

// Writes all of bytes to fd, again after EINTR and after a short write;
// false when the system refused (errno says why).
bool WriteAll(int fd, const std::string& bytes);
