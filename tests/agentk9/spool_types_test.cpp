// Every address type the mail spool takes gets a mail file of its own that
// names the type, and the configuration file's size bound holds both ways.
#include <sys/stat.h>

#include <filesystem>

#include "agentk9_fixture.h"

namespace {

class SpoolTypes : public Agentk9Test {
 protected:
  std::string MailSpool() const { return temp_.Path() + "/spool"; }
};

TEST_F(SpoolTypes, EachTypeOfTheMailSpoolIsNamedInItsFile) {
  ASSERT_EQ(0, Init("mail_spool = " + MailSpool() + "\n"));
  std::filesystem::create_directory(MailSpool());
  for (char type : {'F', 'L', 'V', 'Z'}) {
    SCOPED_TRACE(type);
    for (const auto& entry : std::filesystem::directory_iterator(MailSpool()))
      std::filesystem::remove(entry.path());
    ASSERT_EQ(0, PosliStavovouZpravu("603123456", type, "Alarm", "Link down", 1));
    const std::vector<std::string> names = FileNames(MailSpool());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("agentk9.") && names[0].ends_with(".eml")) << names[0];
    const std::string mail = ReadFile(MailSpool() + "/" + names[0]);
    EXPECT_NE(mail.find(std::string("\nX-Address-Type: ") + type + "\n"), std::string::npos)
        << mail;
    EXPECT_NE(mail.find("\nAuto-Submitted: auto-generated\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find("\nMessage-ID: <"), std::string::npos) << mail;
  }
}

TEST_F(SpoolTypes, AConfigurationOfExactly1MiBIsReadAndOneByteMoreIsRefused) {
  const std::string valid = "[transport]\nsendmail = /usr/sbin/sendmail\n";
  for (size_t extra : {0, 1}) {
    SCOPED_TRACE(extra);
    // Padded to the bound with a comment line.
    const size_t total = (1u << 20) + extra;
    std::string text = valid + "#" + std::string(total - valid.size() - 2, 'x') + "\n";
    ASSERT_EQ(text.size(), total);
    WriteFile(configPath_, text);
    const int32_t result =
        InicializaceK9Komunikace(configPath_.c_str(), "", workDirectory_.c_str(), "");
    EXPECT_EQ(result, extra ? K9_ERR_CONFIG : 0);
    DeInicializaceK9Komunikace();
  }
}

}  // namespace
