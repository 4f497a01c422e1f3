#include "controller/command_line.h"

bool ServiceSwitchGiven(const std::vector<std::string>& params) {
  std::string commandLine;
  for (size_t i = 1; i < params.size(); ++i) commandLine += params[i] + " ";
  return commandLine.find("/service") != std::string::npos;
}
