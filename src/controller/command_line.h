#pragma once
// The command-line switches the program acts on before the main form runs.
#include <string>
#include <vector>

// "/service" anywhere in the command line, even inside a longer word;
// letter case counts.
bool ServiceSwitchGiven(const std::vector<std::string>& params);
