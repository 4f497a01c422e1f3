#pragma once
// The command-line switches the program acts on before the main form runs.
#include <string>
#include <vector>

// "/service" anywhere in the command line after the program's own name,
// even inside a longer word; letter case counts. params[0] is the program:
// its path is made of "/"-separated names here, and a folder named
// "service" must not turn every start into a service.
bool ServiceSwitchGiven(const std::vector<std::string>& params);

enum class TCommandLineAction { Run, Help, Version, UnknownSwitch };

struct TCommandLine {
  TCommandLineAction Action = TCommandLineAction::Run;
  // The first argument that looks like a switch and is none.
  std::string UnknownSwitch;
  bool Service = false;
  bool Console = false;
  // The parameters with the Linux spellings "--hide" and "--console" put
  // as the program names them, "/hide" and "/console".
  std::vector<std::string> Params;
};

// A switch starts with '-' or '/'. An unknown one wins over --help (or -h)
// and --version, --help over --version.
TCommandLine ParseCommandLine(const std::vector<std::string>& params);
// The usage text for the program name given.
std::string UsageText(const std::string& program);
