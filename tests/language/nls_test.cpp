#include "language/nls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

class NlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("nls-test-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void WriteLanguage(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / ("VAgent." + name), std::ios::binary) << bytes;
  }
  void Load(TNLS& nls, const std::string& language) {
    nls.SetLanguage(language);
    nls.LoadTexts();
    nls.CloseFile();
  }
  fs::path dir_;
};

TEST_F(NlsTest, TextsAreFoundByTheirNumberAndTheFirstLineOfANumberCounts) {
  WriteLanguage("Tst",
                "[Menu]\r\n102=Exit\r\n[Texty]\r\n100=Configuration record\r\n102=Port states\r\n"
                "102=Second\r\n0105=Padded\r\n 107 =  Spaced \r\n108=\r\n");
  TNLS nls(dir_.string());
  Load(nls, "Tst");
  struct Case {
    int number;
    const char* text;
  } cases[] = {{100, "Configuration record"}, {102, "Port states"}, {105, ""},
               {107, "Spaced"}, {108, ""}, {999, ""}, {-1, ""}};
  for (const auto& c : cases) EXPECT_EQ(nls.GetText(c.number), c.text) << c.number;
}

TEST_F(NlsTest, AnotherLanguageReplacesEveryText) {
  WriteLanguage("One", "[Texty]\r\n100=One hundred\r\n101=One hundred and one\r\n");
  WriteLanguage("Two", "[Texty]\r\n100=Hundert\r\n");
  TNLS nls(dir_.string());
  Load(nls, "One");
  Load(nls, "Two");
  EXPECT_EQ(nls.GetText(100), "Hundert");
  EXPECT_EQ(nls.GetText(101), "");
  EXPECT_EQ(nls.Texts().Count(), 1);
}

TEST_F(NlsTest, WithoutAnOpenFileTheTextsStayAsTheyWere) {
  WriteLanguage("One", "[Texty]\r\n100=One hundred\r\n");
  TNLS nls(dir_.string());
  Load(nls, "One");
  nls.LoadTexts();
  EXPECT_EQ(nls.GetText(100), "One hundred");
}

TEST_F(NlsTest, AMissingLanguageFileLeavesNoTexts) {
  WriteLanguage("One", "[Texty]\r\n100=One hundred\r\n");
  TNLS nls(dir_.string());
  Load(nls, "One");
  Load(nls, "Missing");
  EXPECT_EQ(nls.GetText(100), "");
}
