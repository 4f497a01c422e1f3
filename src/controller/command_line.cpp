#include "controller/command_line.h"

bool ServiceSwitchGiven(const std::vector<std::string>& params) {
  std::string commandLine;
  for (const auto& p : params) commandLine += p + " ";
  return commandLine.find("/service") != std::string::npos;
}
