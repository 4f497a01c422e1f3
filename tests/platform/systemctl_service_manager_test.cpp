/*
 * Tests TSystemctlServiceManager with systemctl replaced by a recorder. The fixture's Manager
 * builds options whose Run adds each command line to Calls and answers from the Answers queue,
 * whose Sleep adds to SleptMs instead of waiting, and whose unit and runtime folders lie under a
 * temp folder. Each Manager() call gives a fresh manager that shares this state, so a test fills
 * Answers, makes one call, then compares Calls and the files left behind. ParseServiceQuery,
 * SystemctlError and RunCommand are also checked on their own, RunCommand against real processes.
 */
#include "platform/systemd/systemctl_service_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Joins the arguments with single spaces, so a recorded call compares as one string.
std::string Joined(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& a : argv) line += (line.empty() ? "" : " ") + a;
  return line;
}

// systemctl as the tests play it: each call is recorded and answered from
// a queue (an empty queue answers success with no output).
class FakeSystemctl : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vesta-systemctl-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "units");
    // Only run is made, not run/systemd, so Present starts out false.
    fs::create_directories(dir_ / "run");
  }
  void TearDown() override { fs::remove_all(dir_); }

  TSystemctlServiceManager Manager() {
    TSystemctlServiceManager::Options options;
    options.RuntimeFolder = (dir_ / "run" / "systemd").string();
    options.UnitFolder = (dir_ / "units").string();
    options.Run = [this](const std::vector<std::string>& argv) {
      Calls.push_back(Joined(argv));
      // An empty queue answers with no start error, exit 0 and no output.
      if (Answers.empty()) return TCommandResult{0, 0, "", ""};
      TCommandResult answer = Answers.front();
      Answers.pop_front();
      return answer;
    };
    options.Sleep = [this](int ms) { SleptMs += ms; };
    // StopWaitMs bounds the total time Stop spends waiting.
    options.StopWaitMs = 5000;
    return TSystemctlServiceManager(options);
  }
  // Shows is a run that exited 0 with the given output; Fails is one that exited nonzero with the
  // text on its error output.
  static TCommandResult Shows(const std::string& out) { return {0, 0, out, ""}; }
  static TCommandResult Fails(const std::string& err, int exitCode = 1) { return {0, exitCode, "", err}; }
  std::string UnitFile() const { return (dir_ / "units" / "VestaAgent.service").string(); }

  fs::path dir_;
  std::vector<std::string> Calls;
  std::deque<TCommandResult> Answers;
  int SleptMs = 0;
};

}  // namespace

TEST_F(FakeSystemctl, SystemdIsPresentWhenItsRuntimeFolderIs) {
  EXPECT_FALSE(Manager().Present());
  fs::create_directories(dir_ / "run" / "systemd");
  EXPECT_TRUE(Manager().Present());
}

TEST(SystemctlQuery, LoadStartTypeAndActivityAreReadFromShow) {
  // enabled means automatic start, disabled on demand, and any other file state other start;
  // activating and deactivating count as running, failed does not. A unit is installed unless its
  // LoadState is not-found or missing, and the order of lines does not matter.
  struct Case {
    const char* Show;
    bool Installed;
    int StartType;
    bool Running;
  } cases[] = {
      {"LoadState=loaded\nActiveState=active\nUnitFileState=enabled\n", true, stAutomatic, true},
      {"UnitFileState=disabled\nLoadState=loaded\nActiveState=inactive\n", true, stOnDemand, false},
      {"LoadState=loaded\nActiveState=failed\nUnitFileState=static\n", true, stOtherStart, false},
      {"LoadState=loaded\nActiveState=deactivating\nUnitFileState=enabled-runtime\n", true, stOtherStart, true},
      {"LoadState=loaded\nActiveState=activating\nUnitFileState=disabled\n", true, stOnDemand, true},
      {"LoadState=masked\nActiveState=inactive\nUnitFileState=masked\n", true, stOtherStart, false},
      {"LoadState=not-found\nActiveState=inactive\nUnitFileState=\n", false, stOtherStart, false},
      {"", false, stOtherStart, false},
  };
  for (const Case& c : cases) {
    TServiceQuery q = ParseServiceQuery(c.Show);
    EXPECT_EQ(q.Installed, c.Installed) << c.Show;
    EXPECT_EQ(q.StartType, c.StartType) << c.Show;
    EXPECT_EQ(q.Running, c.Running) << c.Show;
  }
}

TEST(SystemctlQuery, RefusalsAreReadAsPermissionDenied) {
  // Access denied, interactive authentication and Permission denied map to EACCES, and any other
  // text maps to EIO; the text is kept without its trailing line end.
  struct Case {
    const char* Said;
    int Code;
  } cases[] = {
      {"Failed to stop VestaAgent.service: Access denied\n", EACCES},
      {"Failed to enable unit: Interactive authentication required.\n", EACCES},
      {"Failed to connect to bus: Permission denied\n", EACCES},
      {"Failed to stop VestaAgent.service: Unit VestaAgent.service not loaded.\n", EIO},
      {"System has not been booted with systemd as init system (PID 1). Can't operate.\n", EIO},
  };
  for (const Case& c : cases) {
    TSystemError e = SystemctlError(c.Said);
    EXPECT_EQ(e.Code, c.Code) << c.Said;
    EXPECT_EQ(e.Text + "\n", c.Said) << "systemctl's words are kept";
  }
}

TEST_F(FakeSystemctl, QueryAsksShowWithoutAPasswordPrompt) {
  Answers = {Shows("LoadState=loaded\nActiveState=active\nUnitFileState=enabled\n")};
  TServiceQuery q;
  TSystemError e;
  ASSERT_TRUE(Manager().Query(q, e));
  // --no-ask-password keeps systemctl from waiting at a password prompt, and only the three
  // properties the parser reads are asked for.
  EXPECT_EQ(Calls, (std::vector<std::string>{
                       "systemctl --no-ask-password show "
                       "--property=LoadState,UnitFileState,ActiveState VestaAgent.service"}));
  EXPECT_TRUE(q.Running);

  // A start error from Run, here ENOENT, is passed on as the error code.
  Answers = {TCommandResult{ENOENT, -1, "", ""}};
  EXPECT_FALSE(Manager().Query(q, e));
  EXPECT_EQ(e.Code, ENOENT) << "systemctl is not installed";
}

TEST_F(FakeSystemctl, InstallWritesTheUnitReloadsAndEnablesOnlyForAutomaticStart) {
  for (bool automatic : {true, false}) {
    Calls.clear();
    TSystemError e;
    ASSERT_TRUE(Manager().Install("/opt/vesta/vesta-agent", automatic, e)) << e.Text;
    // daemon-reload runs after the unit is written in both cases; enable runs only for automatic
    // start.
    std::vector<std::string> expected{"systemctl --no-ask-password daemon-reload"};
    if (automatic) expected.push_back("systemctl --no-ask-password enable VestaAgent.service");
    EXPECT_EQ(Calls, expected);
    std::stringstream unit;
    unit << std::ifstream(UnitFile()).rdbuf();
    // ExecStart quotes the executable path and follows it with /service.
    EXPECT_NE(unit.str().find("ExecStart=\"/opt/vesta/vesta-agent\" /service\n"), std::string::npos);
  }
}

TEST_F(FakeSystemctl, AnInstallThatFailsLeavesNoUnitFileBehind) {
  TSystemError e;
  // A relative executable path is refused with EINVAL before systemctl is ever called.
  EXPECT_FALSE(Manager().Install("relative/vesta-agent", true, e));
  EXPECT_EQ(e.Code, EINVAL);
  EXPECT_TRUE(Calls.empty());

  // A refused reload fails the install with EACCES, and the unit file written before it is removed
  // again.
  Answers = {Fails("Failed to reload daemon: Access denied")};
  EXPECT_FALSE(Manager().Install("/opt/vesta/vesta-agent", true, e));
  EXPECT_EQ(e.Code, EACCES);
  EXPECT_FALSE(fs::exists(UnitFile()));

  fs::remove_all(dir_ / "units");
  EXPECT_FALSE(Manager().Install("/opt/vesta/vesta-agent", true, e));
  EXPECT_EQ(e.Code, ENOENT) << "the unit folder is missing";
}

TEST_F(FakeSystemctl, StopWaitsInStepsWhileDeactivatingAndGivesUpAfterItsBound) {
  const std::string deactivating = "ActiveState=deactivating\n";
  // The first answer goes to stop, each later one to a status show. While the service is
  // deactivating, Stop sleeps 1000 ms between checks, so two deactivating answers make 2000 ms.
  // Inactive or failed counts as stopped; active means not stopped, with no wait. An unreadable
  // status ends the wait, and the wait gives up at 5000 ms.
  struct Case {
    const char* Name;
    std::deque<TCommandResult> Answers;
    bool Stopped;
    int SleptMs;
  } cases[] = {
      {"stopped at once", {Shows(""), Shows("ActiveState=inactive\n")}, true, 0},
      {"failed counts as stopped", {Shows(""), Shows("ActiveState=failed\n")}, true, 0},
      {"two steps", {Shows(""), Shows(deactivating), Shows(deactivating), Shows("ActiveState=inactive\n")}, true, 2000},
      {"still active", {Shows(""), Shows("ActiveState=active\n")}, false, 0},
      {"status unreadable while waiting", {Shows(""), Shows(deactivating), Fails("Failed")}, false, 1000},
      {"never ends", {Shows("")}, false, 5000},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Calls.clear();
    SleptMs = 0;
    Answers = c.Answers;
    // Ten deactivating answers are more than the 5000 ms bound lets Stop use, so the loop ends on
    // the bound and not on an empty queue's empty status.
    if (std::string(c.Name) == "never ends")
      for (int i = 0; i < 10; ++i) Answers.push_back(Shows(deactivating));
    bool stopped = false;
    TSystemError e;
    // Stop returns true even when the service has not stopped; stopped tells the two apart.
    ASSERT_TRUE(Manager().Stop(stopped, e));
    EXPECT_EQ(stopped, c.Stopped);
    EXPECT_EQ(SleptMs, c.SleptMs);
    EXPECT_EQ(Calls.front(), "systemctl --no-ask-password stop VestaAgent.service");
  }
}

TEST_F(FakeSystemctl, ARefusedStopIsAnError) {
  Answers = {Fails("Failed to stop VestaAgent.service: Access denied\n")};
  bool stopped = false;
  TSystemError e;
  // A refused stop returns false with EACCES, and no status is read after it.
  EXPECT_FALSE(Manager().Stop(stopped, e));
  EXPECT_EQ(e.Code, EACCES);
  EXPECT_EQ(Calls.size(), 1u);
}

TEST_F(FakeSystemctl, RemoveDisablesDeletesTheUnitFileAndReloads) {
  std::ofstream(UnitFile()) << "[Unit]\n";
  TSystemError e;
  ASSERT_TRUE(Manager().Remove(e));
  // disable runs before the file is deleted, and daemon-reload after.
  EXPECT_EQ(Calls, (std::vector<std::string>{"systemctl --no-ask-password disable VestaAgent.service",
                                             "systemctl --no-ask-password daemon-reload"}));
  EXPECT_FALSE(fs::exists(UnitFile()));
  Calls.clear();
  EXPECT_TRUE(Manager().Remove(e)) << "a packaged unit has no file here: it is only disabled";
  Answers = {Fails("Failed to disable unit: Access denied\n")};
  std::ofstream(UnitFile()) << "[Unit]\n";
  // With disable refused, Remove fails with EACCES.
  EXPECT_FALSE(Manager().Remove(e));
  EXPECT_EQ(e.Code, EACCES);
  EXPECT_TRUE(fs::exists(UnitFile())) << "nothing is deleted after a refusal";
}

TEST(RunCommand, CollectsOutputErrorsAndExitCodeWithoutAShellInBetween) {
  // Output and error output are collected separately and the exit status is returned; 10000 is the
  // time limit in ms.
  TCommandResult r = RunCommand({"sh", "-c", "echo out; echo err >&2; exit 3"}, 10000);
  EXPECT_EQ(r.StartError, 0);
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_EQ(r.Out, "out\n");
  EXPECT_EQ(r.Err, "err\n");

  // The arguments go straight to the program, so shell characters reach echo as plain text.
  r = RunCommand({"echo", "a;", "$HOME", "|", "b"}, 10000);
  EXPECT_EQ(r.Out, "a; $HOME | b\n") << "arguments reach the program as they are";

  // A program that cannot be started gives its errno as StartError.
  r = RunCommand({"/nonexistent/systemctl", "show"}, 10000);
  EXPECT_EQ(r.StartError, ENOENT);

  // 200 ms is too short for sleep 30, so the run ends with ETIMEDOUT and exit code 128 + 9, the
  // shell convention for a process killed by SIGKILL.
  r = RunCommand({"sleep", "30"}, 200);
  EXPECT_EQ(r.StartError, ETIMEDOUT);
  EXPECT_EQ(r.ExitCode, 128 + 9) << "killed when its time ran out";
}
