/*
 * Turns the program's argument vector into a TCommandLine. ParseCommandLine copies each argument
 * and rewrites the double-dash spellings of hide and console into slash form through Canonical.
 * While it copies, it notes help, version, console and the first unrecognised switch. The service
 * flag is found separately by ServiceSwitchGiven over the joined arguments, and the action is
 * chosen last from the collected flags. UsageText only builds the help text and reads no parse
 * state.
 */
#include "controller/command_line.h"

namespace {

bool IsSwitch(const std::string& argument) {
  // Emptiness is tested first so argument[0] is never read on an empty string; an empty argument
  // is no switch.
  return !argument.empty() && (argument[0] == '-' || argument[0] == '/');
}

bool KnownSwitch(const std::string& argument) {
  // Only exact matches count, so "-H" or "--Help" falls through and becomes an unknown switch.
  for (const char* known : {"/hide", "/console", "--hide", "--console", "--help", "-h", "--version"})
    if (argument == known) return true;
  // The service switch is a substring rule: any word holding it counts.
  return argument.find("/service") != std::string::npos;
}

std::string Canonical(const std::string& argument) {
  if (argument == "--hide") return "/hide";
  if (argument == "--console") return "/console";
  return argument;
}

}  // namespace

bool ServiceSwitchGiven(const std::vector<std::string>& params) {
  std::string commandLine;
  for (size_t i = 1; i < params.size(); ++i) commandLine += params[i] + " ";
  // Example: {"/opt/service/agent", "--hide"} joins to "--hide " and gives false, because index 0
  // is skipped.
  return commandLine.find("/service") != std::string::npos;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& params) {
  TCommandLine result;
  bool help = false, version = false;
  for (size_t i = 0; i < params.size(); ++i) {
    const std::string& argument = params[i];
    // params[0] is kept as written; every later argument goes through Canonical, so "--hide" is
    // stored as "/hide".
    result.Params.push_back(i == 0 ? argument : Canonical(argument));
    if (i == 0) continue;
    help = help || argument == "--help" || argument == "-h";
    version = version || argument == "--version";
    // Tested on the canonical form, so both "--console" and "/console" set Console.
    result.Console = result.Console || result.Params.back() == "/console";
    // Only the first unknown switch is kept; later ones are still copied into Params but not
    // reported. Words holding "/service" pass KnownSwitch and are never reported.
    if (IsSwitch(argument) && !KnownSwitch(argument) && result.UnknownSwitch.empty())
      result.UnknownSwitch = argument;
  }
  result.Service = ServiceSwitchGiven(params);
  // Example: {"agent", "--version", "-q", "--help"} gives UnknownSwitch for "-q", although help
  // and version are both set too.
  result.Action = !result.UnknownSwitch.empty() ? TCommandLineAction::UnknownSwitch
                  : help                        ? TCommandLineAction::Help
                  : version                     ? TCommandLineAction::Version
                                                : TCommandLineAction::Run;
  return result;
}

std::string UsageText(const std::string& program) {
  return "Usage: " + program + " [/hide | --hide] [/console | --console]\n"
         "       " + program + " /service\n"
         "       " + program + " --help | -h | --version\n"
         "\n"
         "Vesta Agent keeps the serial line to the telephone exchange and serves its\n"
         "TCP/IP clients; its settings file is the executable's path with the\n"
         "extension .INI.\n"
         "\n"
         "  /hide, --hide        start with the window hidden in the tray\n"
         "  /console, --console  run without a window; every event-log line also goes\n"
         "                       to standard output (also chosen when no display answers)\n"
         "  /service             run as the system service under systemd (Type=notify;\n"
         "                       SIGTERM stops it); written in small letters, it also\n"
         "                       counts inside a longer argument such as x/service\n"
         "  --help, -h           show this text and exit\n"
         "  --version            show the version, with the package's, and exit\n";
}
