/*
 * Checks the command-line functions on their own, without starting the agent. ServiceSwitchGiven
 * looks for the service switch, ParseCommandLine picks an action and rewrites the Linux spellings,
 * and UsageText lists the switches. Each case puts the program path first, as argv does.
 */
#include "controller/command_line.h"

#include <gtest/gtest.h>

// The lowercase text /service counts as a substring of any parameter after the first one. So
// x/servicey counts, /serv split over two arguments does not, and the program's own path is
// skipped even when it holds /service.
TEST(CommandLine, ServiceSwitchAnywhereAfterTheProgramEvenInsideAWordAndOnlyInSmallLetters) {
  struct Case {
    std::vector<std::string> Params;
    bool Service;
  } cases[] = {
      {{"/usr/bin/vesta-agent"}, false},
      {{"/usr/bin/vesta-agent", "/service"}, true},
      {{"/usr/bin/vesta-agent", "/hide", "/service"}, true},
      {{"/usr/bin/vesta-agent", "x/servicey"}, true},
      {{"/usr/bin/vesta-agent", "/SERVICE"}, false},
      {{"/usr/bin/vesta-agent", "-service"}, false},
      {{"/usr/bin/vesta-agent", "/serv", "ice"}, false},
      {{"/srv/service/vesta-agent"}, false},   // the program's own path
      {{"/srv/service/vesta-agent", "/service"}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(ServiceSwitchGiven(c.Params), c.Service) << ::testing::PrintToString(c.Params);
}

// A known switch counts only as typed. An argument holding /service anywhere is known. Either
// --help or -h beats --version in any order. The first unknown switch is reported and outranks
// help, as in --help -v. An argument that starts with neither a slash nor a dash is not a switch.
TEST(CommandLine, HelpVersionAndUnknownSwitchesAreToldApart) {
  using A = TCommandLineAction;
  struct Case {
    std::vector<std::string> Args;  // after the program
    A Action;
    std::string Unknown;
  } cases[] = {
      {{}, A::Run, ""},
      {{"/hide", "/console"}, A::Run, ""},
      {{"--hide", "--console"}, A::Run, ""},
      {{"/service"}, A::Run, ""},
      {{"-x/service"}, A::Run, ""},            // holds "/service": known
      {{"/services"}, A::Run, ""},
      {{"settings.ini"}, A::Run, ""},          // not a switch
      {{"--help"}, A::Help, ""},
      {{"--version"}, A::Version, ""},
      {{"--version", "--help"}, A::Help, ""},
      {{"/Service"}, A::UnknownSwitch, "/Service"},
      {{"-service"}, A::UnknownSwitch, "-service"},
      {{"/HIDE"}, A::UnknownSwitch, "/HIDE"},
      {{"-h"}, A::Help, ""},
      {{"-h", "--version"}, A::Help, ""},
      {{"-H"}, A::UnknownSwitch, "-H"},
      {{"-help"}, A::UnknownSwitch, "-help"},
      {{"--hide", "--bogus", "/x"}, A::UnknownSwitch, "--bogus"},
      {{"--help", "-v"}, A::UnknownSwitch, "-v"},
      {{"-"}, A::UnknownSwitch, "-"},
  };
  for (const Case& c : cases) {
    // The program path is prepended here, so the table holds only the arguments.
    std::vector<std::string> params{"/usr/bin/vesta-agent"};
    params.insert(params.end(), c.Args.begin(), c.Args.end());
    TCommandLine line = ParseCommandLine(params);
    EXPECT_EQ(line.Action, c.Action) << ::testing::PrintToString(c.Args);
    EXPECT_EQ(line.UnknownSwitch, c.Unknown) << ::testing::PrintToString(c.Args);
  }
}

TEST(CommandLine, LinuxSpellingsBecomeTheProgramsOwnSwitches) {
  // --hide and --console become /hide and /console in Params and other arguments are kept. Console
  // is set from either spelling.
  TCommandLine line = ParseCommandLine({"/usr/bin/vesta-agent", "--hide", "--console", "x"});
  EXPECT_EQ(line.Params, (std::vector<std::string>{"/usr/bin/vesta-agent", "/hide", "/console", "x"}));
  EXPECT_TRUE(line.Console);
  EXPECT_FALSE(line.Service);
  EXPECT_TRUE(ParseCommandLine({"/usr/bin/vesta-agent", "/console"}).Console);
  EXPECT_FALSE(ParseCommandLine({"/usr/bin/vesta-agent", "--hide"}).Console);
  EXPECT_TRUE(ParseCommandLine({"/usr/bin/vesta-agent", "a/serviceb"}).Service);
  // The first element is the program itself and is not rewritten, even when it looks like a
  // switch.
  EXPECT_EQ(ParseCommandLine({"--hide"}).Params, (std::vector<std::string>{"--hide"}))
      << "the program's own name stays as it is";
}

TEST(CommandLine, TheUsageNamesEverySwitch) {
  std::string usage = UsageText("vesta-agent");
  // Each name must follow a space, so a switch found only inside a longer word does not count.
  for (const char* name : {"/hide", "--hide", "/console", "--console", "/service", "--help", "-h", "--version"})
    EXPECT_NE(usage.find(std::string(" ") + name), std::string::npos) << name;
}
