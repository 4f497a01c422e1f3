// What every lookup falls back to when the language file lacks a key or is
// not there at all: captions stay as they are, numbered texts are empty.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "language/nls.h"
#include "platform/components/form.h"
#include "platform/components/menus.h"

namespace fs = std::filesystem;

namespace {

class NlsFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/nls-fallback-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Keys for none of the captions below, and a few texts.
    std::ofstream(dir_ / "VAgent.Few", std::ios::binary)
        << "[Common]\r\n999=unused\r\n[Menu]\r\n999=unused\r\n[Texty]\r\n100=hundred\r\n"
        << "[Text]\r\n100=first\r\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // One caption holder of each kind the translation visits, all "old".
  struct Holders {
    TForm Form{"F"};
    TMenu Menu{nullptr, "TMainMenu", "M"};
    std::vector<TComponent*> All;
    Holders() {
      Form.Tag = 10;
      Form.SetCaption("old");
      All.push_back(&Form);
      for (const char* cls : {"TLabel", "TButton", "TBitBtn", "TCheckBox", "TGroupBox"})
        All.push_back(Add(Form, cls, 11));
      TComponent* pages = Add(Form, "TPageControl", 0);
      All.push_back(Add(*pages, "TTabSheet", 0));
      TComponent* tagged = Add(Form, "TPageControl", 20);
      All.push_back(Add(*tagged, "TTabSheet", 0));
      TMenuItem* top = Menu.AddItem("Top", "old", 31);
      All.push_back(top);
      All.push_back(top->AddItem("Inner", "old", 32));
    }
    static TComponent* Add(TComponent& parent, const std::string& cls, int tag) {
      auto* c = parent.Add<TControl>(cls, cls);
      c->SetCaption("old");
      c->Tag = tag;
      return c;
    }
  };

  void Translate(TNLS& nls, Holders& h) {
    nls.OpenFile();
    nls.TranslateForm(h.Form, false);
    nls.TranslateMenu(h.Menu);
    nls.LoadTexts();
    nls.CloseFile();
  }

  fs::path dir_;
};

}  // namespace

TEST_F(NlsFallback, EveryCaptionStaysWhereTheFileLacksItsKeyOrIsMissing) {
  for (const char* language : {"Few", "Missing"}) {
    SCOPED_TRACE(language);
    TNLS nls(dir_.string());
    nls.FLanguage = language;
    Holders h;
    Translate(nls, h);
    for (TComponent* c : h.All)
      EXPECT_EQ(c->Caption(), "old") << c->ClassName() << " " << c->Name();
    EXPECT_FALSE(nls.IsOpen());
  }
}

TEST_F(NlsFallback, TextsAreEmptyWhereTheFileLacksThemOrIsMissing) {
  struct Case {
    const char* Language;
    int Number;
    const char* Texty;
    const char* Text;
  } cases[] = {
      {"Few", 100, "hundred", "first"},
      {"Few", 101, "", ""},
      {"Missing", 100, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Language) + " " + std::to_string(c.Number));
    TNLS nls(dir_.string());
    nls.SetLanguage(c.Language);
    nls.LoadTexts();
    nls.CloseFile();
    EXPECT_EQ(nls.GetText(c.Number), c.Texty);
    nls.ReadText(c.Number - c.Number % 100);  // opens the block
    EXPECT_EQ(nls.ReadText(c.Number), c.Text);
    nls.ReadText(c.Number - c.Number % 100 + 99);
    EXPECT_FALSE(nls.IsOpen());
  }
}

// A language without a file after one with texts empties them all: no text
// of the language before is shown in the new one.
TEST_F(NlsFallback, SwitchingToAMissingFileEmptiesTheTextsButKeepsTheCaptions) {
  std::ofstream(dir_ / "VAgent.Full", std::ios::binary)
      << "[Common]\r\n10=form\r\n11=label\r\n[Menu]\r\n31=menu\r\n[Texty]\r\n100=hundred\r\n";
  TNLS nls(dir_.string());
  Holders h;
  nls.FLanguage = "Full";
  Translate(nls, h);
  ASSERT_EQ(h.Form.Caption(), "form");
  nls.FLanguage = "Missing";
  Translate(nls, h);
  EXPECT_EQ(h.Form.Caption(), "form");
  EXPECT_EQ(h.All[1]->Caption(), "label");
  EXPECT_EQ(h.All[8]->Caption(), "menu");
  EXPECT_EQ(nls.GetText(100), "");
  EXPECT_EQ(nls.Texts().Count(), 0);
}
