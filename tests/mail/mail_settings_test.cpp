// The mail gateway's settings, its start and stop, and the local traps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "codec/data.h"
#include "fake_k9.h"
#include "mail/mail602.h"
#include "mail/password_scrambler.h"
#include "main_thread_queue.h"
#include "platform/system/ini_file.h"

namespace fs = std::filesystem;

// Each test gets its own temporary folder named by the process id. Gateway builds a TMail602 on
// k9_'s function table, with hooks that log "tag text" into log_, give "back" for
// rtTrapLinkRestored and "down" for any other text number, and post results to mainThread_.
class MailSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mail-settings-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Ini(const std::string& text) {
    const std::string path = (dir_ / "agent.INI").string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  TMail602 Gateway(bool withMessageId = true) {
    // k9_ must outlive every gateway made here, since the table's functions reach it through
    // FakeK9's file-scope pointer.
    return TMail602(FakeK9::Functions(withMessageId),
                    {[this](const std::string& tag, const std::string& text) { log_.push_back(tag + " " + text); },
                     [](SectionTextNumber n) { return n == rtTrapLinkRestored ? "back" : "down"; },
                     [] { return false; }, mainThread_.Poster(), [] { return 46000.5; },
                     nullptr});
  }
  // Runs the results of the sends on "the main thread" until none is left.
  bool AllSent(TMail602& mail) {
    // Runs posted work on mainThread_ until Sending() is false, so each send's result has been
    // acted on before the test checks log_.
    return mainThread_.RunUntil([&] { return !mail.Sending(); });
  }
  fs::path dir_;
  FakeK9 k9_;
  MainThreadQueue mainThread_;
  std::vector<std::string> log_;
};

// The user's runtime folder for the test's life.
class RuntimeFolder {
 public:
  // The previous XDG_RUNTIME_DIR is restored when the object is destroyed; an empty or missing
  // previous value leads to unsetenv.
  explicit RuntimeFolder(const fs::path& folder) {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }
  ~RuntimeFolder() {
    if (old_.empty())
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

TEST_F(MailSettings, DefaultsWhenTheFileSaysNothing) {
  RuntimeFolder runtime(dir_ / "run");
  TMail602 mail = Gateway();
  mail.LoadMailSettings(TIniFile(Ini("")));
  EXPECT_EQ(mail.ConfigPath, "");
  EXPECT_EQ(mail.Password, "");
  // With no key in the file, the work folder is vesta-agent under XDG_RUNTIME_DIR.
  EXPECT_EQ(mail.WorkDirectory, (dir_ / "run" / "vesta-agent").string()) << "not the shared /tmp";
  EXPECT_EQ(mail.TrapAddressType, 0);
  EXPECT_EQ(mail.MessageComOn, "back");
  EXPECT_EQ(mail.MessageComOff, "down");
  EXPECT_EQ(mail.DebugLevel, 0u);
  EXPECT_TRUE(log_.empty());
}

TEST_F(MailSettings, ValuesAsTheFileHasThem) {
  struct Case {
    const char* type;
    char expectedType;
    const char* debug;
    uint32_t expectedDebug;
  } cases[] = {{"Q", 'Q', "1F", 31}, {"", 0, "0x1f", 31}, {"QX", 'Q', "0", 0}, {"I", 'I', "nonsense", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::string coded = "Heslo ž1";
    // The password is written scrambled, as SaveMailSettings would store it, and must load back as
    // plain text.
    ScramblePassword(coded, TScramble::Code);
    TMail602 mail = Gateway();
    mail.LoadMailSettings(TIniFile(Ini(std::string("[M602]\r\nHeslo=") + coded + "\r\nDebug=" + c.debug +
                                       "\r\nCestaKPracovnimuAdresari=/var/k9\r\n[Trapy]\r\nTypAdresyPrijemce=" +
                                       c.type + "\r\nZpravaComOff=" + std::string(150, 'x') + "\r\n")));
    EXPECT_EQ(mail.Password, "Heslo ž1");
    EXPECT_EQ(mail.WorkDirectory, "/var/k9");
    EXPECT_EQ(mail.TrapAddressType, c.expectedType);
    EXPECT_EQ(mail.DebugLevel, c.expectedDebug);
    // The 150-character failure text is kept whole rather than cut.
    EXPECT_EQ(mail.MessageComOff.size(), 150u) << "the failure text holds 200";
  }
  EXPECT_EQ(log_.size(), 1u) << "the debug level that is not a number";
}

TEST_F(MailSettings, SavingWritesTheKeysInOrderAndHidesTheFile) {
  const std::string path = Ini("[Set]\r\nLang=Eng\r\n");
  TMail602 mail = Gateway();
  mail.ConfigPath = "/etc/k9.conf";
  mail.WorkDirectory = "/tmp";
  mail.User = "operator";
  mail.Password = "tajné heslo";
  mail.TrapAddress = "noc@example.cz";
  mail.TrapAddressType = 0;
  mail.TrapSubject = "Vesta";
  mail.MessageComOn = "up";
  mail.MessageComOff = "";
  // The file starts at 0644; saving must leave it at 0640 because it now holds the scrambled
  // password.
  fs::permissions(path, fs::perms(0644));
  TIniFile ini(path);
  mail.SaveMailSettings(ini);
  mail.SaveTrapSettings(ini);
  TStringList keys;
  ini.ReadSection("M602", keys);
  EXPECT_EQ(keys.Lines, (std::vector<std::string>{"CestaKeKonfiguraciMail602", "CestaKPracovnimuAdresari",
                                                  "Uzivatel", "Heslo"}));
  ini.ReadSection("Trapy", keys);
  EXPECT_EQ(keys.Lines, (std::vector<std::string>{"AdresaPrijemce", "TypAdresyPrijemce", "Subject",
                                                  "ZpravaComOn", "ZpravaComOff"}));
  EXPECT_NE(ini.ReadString("M602", "Heslo", ""), "tajné heslo");
  // TrapAddressType 0 is saved as an empty value, not as a character.
  EXPECT_EQ(ini.ReadString("Trapy", "TypAdresyPrijemce", "?"), "");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  TMail602 again = Gateway();
  again.LoadMailSettings(ini);
  EXPECT_EQ(again.Password, "tajné heslo");
  EXPECT_EQ(again.MessageComOff, "") << "an emptied text stays empty";
}

// A default work directory is created only by InitMailGateway, with mode 0700. A directory named
// in the settings is passed to the library as given and not created.
TEST_F(MailSettings, TheDefaultWorkDirectoryIsMadePrivateAtStartAGivenOneIsLeftAlone) {
  RuntimeFolder runtime(dir_ / "run");
  TMail602 mail = Gateway();
  mail.LoadMailSettings(TIniFile(Ini("")));
  EXPECT_FALSE(fs::exists(mail.WorkDirectory)) << "reading the settings makes nothing";
  ASSERT_TRUE(mail.InitMailGateway());
  struct stat st {};
  ASSERT_EQ(stat(mail.WorkDirectory.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Config, user and password are empty here, so the init line is "init ||<work directory>|".
  EXPECT_EQ(k9_.Calls.back(), "init ||" + mail.WorkDirectory + "|") << "the library is given the default";

  TMail602 given = Gateway();
  given.LoadMailSettings(TIniFile(Ini("[M602]\r\nCestaKPracovnimuAdresari=" + (dir_ / "given").string() + "\r\n")));
  ASSERT_TRUE(given.InitMailGateway());
  EXPECT_FALSE(fs::exists(dir_ / "given")) << "a work directory of the settings is the library's to make";
}

TEST_F(MailSettings, StartStopAndShutdownCallTheLibraryInOrder) {
  TMail602 mail = Gateway();
  mail.LoadMailSettings(TIniFile(Ini("[M602]\r\nDebug=1F\r\nUzivatel=u\r\nCestaKPracovnimuAdresari=/w\r\n")));
  ASSERT_TRUE(mail.InitMailGateway());
  mail.StopMailAction();
  mail.ShutdownMailGateway();
  // Debug=1F is handed over as 31 before init; StopMailAction and ShutdownMailGateway then reach
  // the library as "stop" and "deinit".
  EXPECT_EQ(k9_.Calls, (std::vector<std::string>{"debug 31", "init |u|/w|", "stop", "deinit"}));
}

// A non-zero init result makes the gateway refuse everything after it, so only the debug and init
// calls reach the library.
TEST_F(MailSettings, ARefusedStartLeavesTheGatewayAloneForTheRun) {
  k9_.InitResult = 7;
  TMail602 mail = Gateway();
  EXPECT_FALSE(mail.InitMailGateway());
  EXPECT_FALSE(mail.Ready());
  mail.TrapAddress = "a";
  mail.MessageComOff = "down";
  EXPECT_FALSE(mail.SendTrap(trapFailure));
  TData data;
  EXPECT_FALSE(mail.ReadMailboxChanges(data));
  mail.StopMailAction();
  mail.ShutdownMailGateway();
  EXPECT_EQ(k9_.Calls.size(), 2u) << "debug and init only";
}

TEST_F(MailSettings, TrapsGoOutWithTheirTextsAndTheirLogLineFollowsTheResult) {
  // The run is repeated with and without PosliStavovouZpravuId; both variants must log the same
  // calls and lines.
  for (bool withMessageId : {true, false}) {
    SCOPED_TRACE(withMessageId ? "with Message-IDs" : "a library without PosliStavovouZpravuId");
    k9_.Calls.clear();
    k9_.Ids.clear();
    log_.clear();
    TMail602 mail = Gateway(withMessageId);
    ASSERT_TRUE(mail.InitMailGateway());
    mail.TrapAddress = "noc@example.cz";
    mail.TrapAddressType = 'I';
    mail.TrapSubject = "Vesta";
    mail.MessageComOff = "link down";
    mail.MessageComOn = "";
    k9_.SendResult = 0;
    EXPECT_TRUE(mail.SendTrap(trapFailure));
    EXPECT_FALSE(mail.SendTrap(trapRecovery)) << "an empty text switches the trap off";
    // A trap kind outside the known ones is refused, like an empty text.
    EXPECT_FALSE(mail.SendTrap(static_cast<TTrapKind>(3)));
    ASSERT_TRUE(AllSent(mail));
    k9_.SendResult = 5;
    EXPECT_TRUE(mail.SendTrap(trapFailure));
    ASSERT_TRUE(AllSent(mail));
    // The first two calls are debug and init; SendResult 5 gives the same send line but an "!Err"
    // log line with the code.
    EXPECT_EQ(std::vector<std::string>(k9_.Calls.begin() + 2, k9_.Calls.end()),
              (std::vector<std::string>{"send I|noc@example.cz|Vesta|link down|1",
                                        "send I|noc@example.cz|Vesta|link down|1"}));
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[0], "Mail noc@example.cz > link down");
    EXPECT_EQ(log_[1], "!Err Mail noc@example.cz > link down: refused by the mail gateway (5)");
    const auto ids = k9_.MessageIds();
    ASSERT_EQ(ids.size(), 2u);
    if (withMessageId) {
      EXPECT_TRUE(std::regex_match(ids[0], std::regex(R"(vesta-agent\.trap1\.\d+\.\d+@[A-Za-z0-9.-]+)"))) << ids[0];
      EXPECT_NE(ids[0], ids[1]) << "each trap has its own";
    } else {
      EXPECT_EQ(ids, (std::vector<std::string>{"", ""}));
    }
    mail.ShutdownMailGateway();
  }
}

// Two traps are queued while sends are held; only the first begins. Shutdown must stop that send
// and wait for it, drop the second, and never log the first's result.
TEST_F(MailSettings, AHangingSendIsCutShortAndWaitedForAtShutdownAndItsResultIsDropped) {
  for (bool stoppedFirst : {true, false}) {
    SCOPED_TRACE(stoppedFirst ? "closed: StopMailAction first" : "destroyed at once, as a stopped service");
    k9_.Calls.clear();
    log_.clear();
    {
      TMail602 mail = Gateway();
      ASSERT_TRUE(mail.InitMailGateway());
      mail.TrapAddress = "noc@example.cz";
      mail.TrapAddressType = 'I';
      mail.MessageComOff = "link down";
      k9_.BlockSends();
      ASSERT_TRUE(mail.SendTrap(trapFailure));
      ASSERT_TRUE(mail.SendTrap(trapFailure));
      ASSERT_TRUE(mainThread_.RunUntil([&] { return k9_.SendsBegun() >= 1; }));
      EXPECT_TRUE(mail.Sending());
      if (stoppedFirst) mail.StopMailAction();
      mail.ShutdownMailGateway();
      EXPECT_FALSE(mail.SendTrap(trapFailure)) << "nothing more is handed over";
    }
    // The gateway is gone, so any result it posted runs now; log_ must still be empty.
    mainThread_.RunPending();
    EXPECT_EQ(std::vector<std::string>(k9_.Calls.begin() + 2, k9_.Calls.end()),
              (std::vector<std::string>{"send I|noc@example.cz||link down|1", "stop", "deinit"}))
        << "the trap queued behind is dropped";
    EXPECT_TRUE(log_.empty()) << "the result of the cut send is not acted on";
    // Releasing the sends and clearing Stopped and Begun lets the next pass start with sends
    // unblocked.
    k9_.ReleaseSends();
    k9_.Stopped = false;
    k9_.Begun = 0;
  }
}

// The package installs agentk9.conf beside the program: it is the
// configuration unless the settings name another.
TEST_F(MailSettings, TheConfigurationBesideTheProgramIsTheDefault) {
  // A configuration beside the program is used only when the settings hold no
  // CestaKeKonfiguraciMail602 key; a key that is present, even empty, wins.
  const std::string program = (dir_ / "program").string(), beside = program + "/agentk9.conf";
  fs::create_directories(program);
  struct Case {
    bool fileBeside;
    std::string settings;
    std::string configPath;
  } cases[] = {
      {false, "", ""},
      {true, "", beside},
      {true, "[M602]\r\nCestaKeKonfiguraciMail602=/etc/other.conf\r\n", "/etc/other.conf"},
      {true, "[M602]\r\nCestaKeKonfiguraciMail602=\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings + (c.fileBeside ? " beside" : ""));
    // The file beside is removed before each case so that only cases with fileBeside see it.
    fs::remove(beside);
    if (c.fileBeside) std::ofstream(beside) << "[transport]\n";
    TMail602 mail(program, {});
    mail.LoadMailSettings(TIniFile(Ini(c.settings)));
    EXPECT_EQ(mail.ConfigPath, c.configPath);
  }
}
