#pragma once
// The unit file the service dialog installs: the agent at its present place
// started with "/service", run as root (the local system account), with the
// hardening a serial-line daemon can bear.
#include <string>

// The unit text for executable, an absolute path. False when the path
// cannot be written in a unit file (not absolute, a quote, a backslash or
// a control character, or a folder ending in a blank): such a unit would
// not start.
bool ServiceUnitText(const std::string& executable, std::string& unit);
