#pragma once
// Why a serial device could not be opened or used, in words an operator can
// act on.
#include <string>

// "path: the system's reason", followed by what to do where that is known
// (the group to join when access is denied, the line being held by another
// program). error is an errno value; -1 gives only the path.
std::string DescribeSerialFailure(const std::string& path, int error);
