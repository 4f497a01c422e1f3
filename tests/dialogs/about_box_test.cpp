/*
 * Tests the About box against a virtual backend and a language file that each test writes into a
 * temporary folder. The version label shows the build's version text, and double-clicking the
 * notice shows the build stamp. Every ShowModal reads the texts from the [Common] section again.
 * Without a language file, the box keeps its built-in Czech caption.
 */
#include "dialogs/about_box.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "dialogs/version_text.h"
#include "language/nls.h"
#include "platform/core/application.h"
#include "platform/virtual/virtual_backend.h"

namespace {

class AboutBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vesta-about-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // With FLanguage set to Eng, nls_ reads VAgent.Eng, the file that WriteLanguage writes.
    nls_.FLanguage = "Eng";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void WriteLanguage(const std::string& common) {
    std::ofstream(dir_ / "VAgent.Eng") << "[Common]\r\n" << common;
  }
  std::filesystem::path dir_;
  VirtualBackend backend_;
  TApplication app_{backend_, {"/x/agent"}};
  // dir_ is set only in SetUp, after the members are built, so the same folder path is computed
  // again here for nls_.
  TNLS nls_{(std::filesystem::temp_directory_path() / ("vesta-about-" + std::to_string(::getpid()))).string()};
};

TEST_F(AboutBoxTest, ShowsThisBuildsVersionAndIsTheOneAboutBox) {
  TAboutBox box(&nls_);
  EXPECT_EQ(box.Version->Caption(), AgentVersionText());
  // The global AboutBox points at the box just built.
  EXPECT_EQ(AboutBox, &box);
  EXPECT_EQ(box.ClassName(), "TAboutBox");
  EXPECT_EQ(box.Tag, 1000);
}

TEST_F(AboutBoxTest, DoubleClickOnTheNoticeShowsTheBuildStampAndKeepsIt) {
  TAboutBox box(nullptr);
  EXPECT_EQ(box.LabelInfo->Caption(), "");
  box.Label4->DblClick();
  std::string stamp = box.LabelInfo->Caption();
  EXPECT_EQ(stamp, BuildStampText());
  // The stamp is a month abbreviation, a day padded with a space, a four-digit year, a comma and a
  // time.
  EXPECT_TRUE(std::regex_match(stamp, std::regex("[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4},[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
      << stamp;
  EXPECT_FALSE(box.LabelInfo->AutoSize);
  EXPECT_EQ(box.LabelInfo->Width, 185);
  box.ShowModal();
  EXPECT_EQ(box.LabelInfo->Caption(), stamp) << "the box is reused: the stamp stays";
}

TEST_F(AboutBoxTest, IsTranslatedEachTimeItIsShown) {
  WriteLanguage("1000=About\r\n1002=Version:\r\n1003=Vesta Agent for Linux\r\n102=OK\r\n");
  TAboutBox box(&nls_);
  EXPECT_EQ(box.Caption(), "O aplikaci");
  box.ShowModal();
  EXPECT_EQ(box.Caption(), "About");
  EXPECT_EQ(box.Label1->Caption(), "Version:");
  EXPECT_EQ(box.Label4->Caption(), "Vesta Agent for Linux");
  EXPECT_EQ(box.OKButton->Caption(), "OK");
  EXPECT_EQ(box.OKButton->ModalResult, mrOK) << "the box informs: it is closed with OK";
  // The next ShowModal reads the rewritten file again, so the caption follows it.
  WriteLanguage("1000=Info\r\n");
  box.ShowModal();
  EXPECT_EQ(box.Caption(), "Info");
}

}  // namespace
