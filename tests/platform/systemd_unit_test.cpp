/*
 * Checks the systemd service unit text that ServiceUnitText builds from an executable's path. It
 * covers the exact text for a path with a blank, which paths are refused, and how per cent signs
 * are doubled. Where systemd-analyze is installed, it also checks that systemd verifies the
 * written unit without complaint. The verify test writes each unit into a per-process temporary
 * folder and judges what the tool prints, not only its exit code.
 */
#include "platform/systemd/systemd_unit.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/system/run_command.h"

namespace fs = std::filesystem;

TEST(SystemdUnit, RunsTheExecutableWithServiceFromItsFolderAsANotifyService) {
  std::string unit;
  // A folder with a blank: ExecStart quotes the whole path and appends /service, while
  // WorkingDirectory is the folder without the file name and stays unquoted.
  ASSERT_TRUE(ServiceUnitText("/opt/vesta agent/vesta-agent", unit));
  EXPECT_EQ(unit,
            "[Unit]\n"
            "Description=Vesta Agent\n"
            "After=network.target\n"
            "\n"
            "[Service]\n"
            "Type=notify\n"
            "ExecStart=\"/opt/vesta agent/vesta-agent\" /service\n"
            "WorkingDirectory=/opt/vesta agent\n"
            "Restart=on-failure\n"
            "RestartSec=5\n"
            "LimitNOFILE=65536\n"
            "WatchdogSec=30s\n"
            "SupplementaryGroups=dialout\n"
            "CacheDirectory=vesta-agent\n"
            "CacheDirectoryMode=0700\n"
            "Environment=XDG_CACHE_HOME=/var/cache\n"
            "ProtectHome=read-only\n"
            "ReadWritePaths=\"/opt/vesta agent\"\n"
            "PrivateTmp=true\n"
            "ProtectKernelTunables=true\n"
            "ProtectControlGroups=true\n"
            "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n");
  // Besides the exact text, these settings are pinned as absent, so adding any of them fails here
  // even if the expected text above is updated.
  for (const char* absent : {"User=", "NoNewPrivileges", "PrivateDevices", "DevicePolicy"})
    EXPECT_EQ(unit.find(absent), std::string::npos) << absent;
}

TEST(SystemdUnit, PathsAUnitCannotExpressAreRefusedAndPercentSignsEscaped) {
  struct Case {
    std::string Executable;
    bool Accepted;
    std::string ExecStartLine;
  } cases[] = {
      {"/usr/bin/vesta-agent", true, "ExecStart=\"/usr/bin/vesta-agent\" /service\n"},
      {"/srv/50%/vesta-agent", true, "ExecStart=\"/srv/50%%/vesta-agent\" /service\n"},
      {"/vesta-agent", true, "ExecStart=\"/vesta-agent\" /service\n"},
      {"vesta-agent", false, ""},
      {"", false, ""},
      {"/srv/a\"b/vesta-agent", false, ""},
      {"/srv/a'b/vesta-agent", false, ""},
      {"/srv/a\\b/vesta-agent", false, ""},
      {"/srv/a\nb/vesta-agent", false, ""},
      {"/srv/trailing /vesta-agent", false, ""},
  };
  // An accepted path must produce its ExecStart line somewhere in the unit; for a refused one the
  // unit's contents are not checked.
  for (const Case& c : cases) {
    std::string unit;
    EXPECT_EQ(ServiceUnitText(c.Executable, unit), c.Accepted) << c.Executable;
    if (c.Accepted) {
      EXPECT_NE(unit.find(c.ExecStartLine), std::string::npos) << unit;
    }
  }
  std::string unit;
  ASSERT_TRUE(ServiceUnitText("/srv/50%/vesta-agent", unit));
  // The per cent sign is doubled in WorkingDirectory too: /srv/50%/vesta-agent gives /srv/50%%.
  EXPECT_NE(unit.find("WorkingDirectory=/srv/50%%\n"), std::string::npos);
  ASSERT_TRUE(ServiceUnitText("/vesta-agent", unit));
  // An executable in the root folder gets / as its working folder rather than an empty value.
  EXPECT_NE(unit.find("WorkingDirectory=/\n"), std::string::npos);
  // Started from a home folder, it can still write its billing file there.
  ASSERT_TRUE(ServiceUnitText("/home/op/vesta/vesta-agent", unit));
  EXPECT_NE(unit.find("ProtectHome=read-only\nReadWritePaths=\"/home/op/vesta\"\n"), std::string::npos) << unit;
}

namespace {

// What systemd-analyze verify says about a unit file: "" when it accepts
// it. It returns success for settings it ignores, so what it prints about
// the file counts as well.
std::string VerifyComplaints(const fs::path& unitFile) {
  TCommandResult result = RunCommand({"systemd-analyze", "verify", unitFile.string()}, 60000);
  std::string said = result.Out + result.Err;
  // A failing exit code is a complaint in itself, reported together with everything the tool
  // printed.
  if (result.ExitCode != 0) return "exit code " + std::to_string(result.ExitCode) + ": " + said;
  // On success, output counts only if it names the unit file, so messages about other units on the
  // system are not taken as complaints.
  return said.find(unitFile.filename().string()) == std::string::npos ? "" : said;
}

std::string ThisExecutable() {
  char path[PATH_MAX];
  // readlink does not end the name with a NUL, so the string is built from the returned length; a
  // failed call gives an empty path.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
}

}  // namespace

TEST(SystemdUnit, SystemdAnalyzeVerifyAcceptsTheUnit) {
  if (RunCommand({"systemd-analyze", "--version"}, 10000).ExitCode != 0)
    GTEST_SKIP() << "systemd-analyze is not installed";
  // The process id keeps concurrent runs from sharing a folder.
  fs::path dir = fs::temp_directory_path() / ("vesta-unit-" + std::to_string(getpid()));
  // A folder with a blank and a per cent sign, as an installation may have.
  fs::path odd = dir / "with blank 50%";
  fs::create_directories(odd);
  // A real executable at the odd path, so verify finds a program that exists and only the path's
  // quoting is under test.
  fs::copy_file(ThisExecutable(), odd / "vesta-agent");
  struct Case {
    const char* Name;
    std::string Executable;
    std::string Damage;  // appended to the unit's [Service] section
    bool Accepted;
  } cases[] = {
      {"this program", ThisExecutable(), "", true},
      {"a folder with a blank and a per cent sign", (odd / "vesta-agent").string(), "", true},
      // The checks themselves: what systemd refuses or ignores is seen.
      {"a missing program", (dir / "missing").string(), "", false},
      {"an ignored setting", ThisExecutable(), "ProtectHome=sometimes\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string unit;
    ASSERT_TRUE(ServiceUnitText(c.Executable, unit));
    // The damage goes just before the blank line ahead of [Install], that is, at the end of
    // [Service].
    if (!c.Damage.empty()) unit.insert(unit.find("\n[Install]"), c.Damage);
    fs::path file = dir / "VestaAgent.service";
    // The temporary stream is closed, and so flushed, at the end of this statement, before
    // systemd-analyze reads the file; each case overwrites the same file.
    std::ofstream(file) << unit;
    std::string complaints = VerifyComplaints(file);
    if (c.Accepted) {
      EXPECT_EQ(complaints, "") << unit;
    } else {
      EXPECT_NE(complaints, "");
    }
  }
  fs::remove_all(dir);
}
