// The browse buttons of the mail gateway dialog: a file chooser for the
// configuration file, the folder chooser for the work folder.
#include <gtest/gtest.h>

#include "mail/mail_settings_dialog.h"
#include "platform/core/application.h"
#include "platform/virtual/virtual_backend.h"

namespace {

// The dialog is bound to config_, work_, user_ and password_. Its folder-chooser callback logs the
// starting path it gets and answers "/srv/chosen", so each test can see which chooser ran.
class MailDialogBrowse : public ::testing::Test {
 protected:
  std::string config_ = "/etc/opt/vesta-agent/agentk9.conf", work_ = "/var/tmp/k9", user_, password_;
  std::vector<std::string> foldersAsked_;
  VirtualBackend backend_;
  TApplication app_{backend_, {"/opt/vesta-agent/vesta-agent"}};
  // The nullptr argument is passed as it stands; only the folder-chooser callback after it is used
  // here.
  TFSetM602 dialog_{config_, work_, user_, password_, nullptr, [this](std::string& path) {
                      foldersAsked_.push_back(path);
                      path = "/srv/chosen";
                    }};
};

TEST_F(MailDialogBrowse, TheConfigurationFileIsChosenAsAFileStartingInItsFolder) {
  backend_.OpenDialogAnswer = "/srv/mail/agentk9.conf";
  dialog_.BitBtn3Click();
  // Each entry in OpenDialogStarts is "folder|file", so the file chooser opens in the
  // configuration file's folder with that file preselected.
  EXPECT_EQ(backend_.OpenDialogStarts,
            std::vector<std::string>{"/etc/opt/vesta-agent|/etc/opt/vesta-agent/agentk9.conf"});
  EXPECT_TRUE(foldersAsked_.empty()) << "no folder chooser for a file";
  EXPECT_EQ(dialog_.MaskEdit1->Text(), "/srv/mail/agentk9.conf");
  EXPECT_EQ(dialog_.MaskEdit2->Text(), "/var/tmp/k9");
}

// With no OpenDialogAnswer set, the file choice counts as cancelled and MaskEdit1 keeps the old
// path.
TEST_F(MailDialogBrowse, ACancelledFileChoiceKeepsTheFile) {
  dialog_.BitBtn3Click();
  EXPECT_EQ(backend_.OpenDialogStarts.size(), 1u);
  EXPECT_EQ(dialog_.MaskEdit1->Text(), "/etc/opt/vesta-agent/agentk9.conf");
}

TEST_F(MailDialogBrowse, TheWorkFolderIsChosenWithTheFolderChooser) {
  dialog_.BitBtn4Click();
  EXPECT_TRUE(backend_.OpenDialogStarts.empty());
  EXPECT_EQ(foldersAsked_, std::vector<std::string>{"/var/tmp/k9"});
  EXPECT_EQ(dialog_.MaskEdit2->Text(), "/srv/chosen");
  EXPECT_EQ(dialog_.MaskEdit1->Text(), "/etc/opt/vesta-agent/agentk9.conf");
}

}  // namespace
