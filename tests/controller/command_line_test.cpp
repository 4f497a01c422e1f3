#include "controller/command_line.h"

#include <gtest/gtest.h>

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
