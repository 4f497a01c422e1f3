#pragma once
// The command-line switches the program acts on before the main form runs.
#include <string>
#include <vector>

// "/service" anywhere in the command line after the program's own name,
// even inside a longer word; letter case counts. params[0] is the program:
// its path is made of "/"-separated names here, and a folder named
// "service" must not turn every start into a service.
bool ServiceSwitchGiven(const std::vector<std::string>& params);
