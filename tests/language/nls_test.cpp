/*
 * Exercises TNLS, which reads a language file named "VAgent." plus the language from one
 * directory, keeps its numbered [Texty] texts and rewrites form and menu captions by their Tag
 * from [Common] and [Menu]. Each test writes its files into a temporary directory of its own, and
 * Load sets the language, reads the texts with LoadTexts and closes the file again. The
 * translation tests build trees of TControl children whose captions all start as "old", then check
 * which ones the file's "new" keys reach. ReadText reads [Text] one number at a time, opening the
 * file at a multiple of a hundred and closing it at the ninety-nine.
 */
#include "language/nls.h"
#include "platform/components/form.h"
#include "platform/components/menus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

class NlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named by process id so that parallel test processes do not share files; TearDown removes the
    // whole directory.
    dir_ = fs::temp_directory_path() / ("nls-test-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void WriteLanguage(const std::string& name, const std::string& bytes) {
    // Written in binary so the bytes, CRLF and code-page bytes included, reach the file as given.
    std::ofstream(dir_ / ("VAgent." + name), std::ios::binary) << bytes;
  }
  // LoadTexts reads only from a file that is already open (see WithoutAnOpenFile below), so
  // SetLanguage must come before it and CloseFile after it.
  void Load(TNLS& nls, const std::string& language) {
    nls.SetLanguage(language);
    nls.LoadTexts();
    nls.CloseFile();
  }
  fs::path dir_;
};

TEST_F(NlsTest, TextsAreFoundByTheirNumberAndTheFirstLineOfANumberCounts) {
  // The cases read as follows. The first 102 line wins over the second, and the 102 under [Menu]
  // does not count. "0105" does not answer 105. Spaces around " 107 " and "  Spaced " are trimmed.
  // An empty value, an unknown number and -1 all give "".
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
  // A count of 1 shows that the texts of "One" were dropped, not merged with those of "Two".
  EXPECT_EQ(nls.Texts().Count(), 1);
}

TEST_F(NlsTest, WithoutAnOpenFileTheTextsStayAsTheyWere) {
  WriteLanguage("One", "[Texty]\r\n100=One hundred\r\n");
  TNLS nls(dir_.string());
  Load(nls, "One");
  // After Load closed the file, this LoadTexts finds nothing open and leaves the texts alone.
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

// A form with one control of each kind the translation meets; every caption
// is "old" and every key of the file below says "new".
class TranslationTest : public NlsTest {
 protected:
  void SetUp() override {
    NlsTest::SetUp();
    // Has a key for every Tag the tests below use: 0 and 1 for the pages of an untagged page
    // control, 20 and 21 for the one tagged 20, 10 for the form.
    WriteLanguage("New",
                  "[Common]\r\n0=new page 0\r\n1=new page 1\r\n10=new form\r\n11=new\r\n12=new\r\n"
                  "13=new\r\n14=new\r\n15=new\r\n16=new\r\n17=new\r\n18=new\r\n20=new page 20\r\n"
                  "21=new page 21\r\n"
                  "[Menu]\r\n31=new\r\n32=new\r\n33=new\r\n"
                  "[Text]\r\n100=first\r\n199=last\r\n");
  }
  template <typename T = TControl>
  static TComponent* Add(TComponent& parent, const std::string& cls, int tag) {
    auto* c = parent.Add<T>(cls, cls);
    c->SetCaption("old");
    c->Tag = tag;
    return c;
  }
};

TEST_F(TranslationTest, OnlyTheExactClassesWithATagAreTranslated) {
  TForm form("F");
  form.Tag = 10;
  struct Case {
    const char* cls;
    int tag;
    const char* after;
  } cases[] = {{"TLabel", 11, "new"},        {"TButton", 12, "new"},       {"TBitBtn", 13, "new"},
               {"TCheckBox", 14, "new"},     {"TLabel", 0, "old"},         {"TRadioGroup", 15, "old"},
               {"TSpeedButton", 16, "old"},  {"TEdit", 17, "old"}};
  // Children are checked by index below, so the order of the cases must match the order in which
  // they are added. TRadioGroup, TSpeedButton and TEdit keep "old" even though their keys exist.
  for (const auto& c : cases) Add(form, c.cls, c.tag);
  TNLS nls(dir_.string());
  nls.SetLanguage("New");
  nls.TranslateForm(form, false);
  EXPECT_EQ(form.Caption(), "new form");
  for (int i = 0; i < form.ChildCount(); ++i)
    EXPECT_EQ(form.Child(i)->Caption(), cases[i].after) << cases[i].cls << " Tag " << cases[i].tag;
}

TEST_F(TranslationTest, ContainersFollowTheirOwnRulesAndDeeperControlsAreNotVisited) {
  TForm form("F");
  // What the expectations require: a TPanel keeps its own caption but its direct children are
  // translated. A TGroupBox and its children are translated, while controls two levels down are
  // not. Tab sheets take their page control's Tag plus their index, so tagged1 reads key 21 and
  // page1 reads key 1.
  TComponent* panel = Add(form, "TPanel", 11);
  TComponent* inPanel = Add(*panel, "TLabel", 12);
  TComponent* box = Add(form, "TGroupBox", 13);
  TComponent* inBox = Add(*box, "TCheckBox", 14);
  TComponent* deeper = Add(*Add(*box, "TPanel", 0), "TLabel", 15);
  TComponent* pages = Add(form, "TPageControl", 0);
  TComponent* page0 = Add(*pages, "TTabSheet", 0);
  TComponent* page1 = Add(*pages, "TTabSheet", 0);
  TComponent* onPage = Add(*page1, "TButton", 16);
  TComponent* tagged = Add(form, "TPageControl", 20);
  TComponent* tagged0 = Add(*tagged, "TTabSheet", 0);
  TComponent* tagged1 = Add(*tagged, "TTabSheet", 0);
  TNLS nls(dir_.string());
  nls.SetLanguage("New");
  nls.TranslateForm(form, false);
  EXPECT_EQ(panel->Caption(), "old");
  EXPECT_EQ(inPanel->Caption(), "new");
  EXPECT_EQ(box->Caption(), "new");
  EXPECT_EQ(inBox->Caption(), "new");
  EXPECT_EQ(deeper->Caption(), "old");
  EXPECT_EQ(page0->Caption(), "new page 0");
  EXPECT_EQ(page1->Caption(), "new page 1");
  EXPECT_EQ(onPage->Caption(), "new");
  EXPECT_EQ(tagged0->Caption(), "new page 20");
  EXPECT_EQ(tagged1->Caption(), "new page 21");
}

TEST_F(TranslationTest, MenusAreTranslatedAtEveryDepthWhateverTheParentsTag) {
  TMenu menu(nullptr, "TMainMenu", "M");
  TMenuItem* top = menu.AddItem("Top", "old", 31);
  // An item with Tag 0 keeps its caption, yet its child tagged 32 is still reached. Tag 34 has no
  // key and stays "old".
  TMenuItem* untagged = top->AddItem("Untagged", "old", 0);
  TMenuItem* inner = untagged->AddItem("Inner", "old", 32);
  TMenuItem* unknown = top->AddItem("Unknown", "old", 34);
  TNLS nls(dir_.string());
  nls.SetLanguage("New");
  nls.TranslateMenu(menu);
  EXPECT_EQ(top->Caption(), "new");
  EXPECT_EQ(untagged->Caption(), "old");
  EXPECT_EQ(inner->Caption(), "new");
  EXPECT_EQ(unknown->Caption(), "old");
}

TEST_F(TranslationTest, ALanguageWithoutAKeyKeepsThePreviousLanguagesCaption) {
  WriteLanguage("Other", "[Common]\r\n11=other\r\n");
  TForm form("F");
  TComponent* first = Add(form, "TLabel", 11);
  TComponent* second = Add(form, "TLabel", 12);
  TNLS nls(dir_.string());
  nls.SetLanguage("New");
  nls.TranslateForm(form, false);
  nls.SetLanguage("Other");
  // "Other" has no key 12, so the second label keeps the "new" caption from the first pass rather
  // than going back to "old".
  nls.TranslateForm(form, true);
  EXPECT_EQ(first->Caption(), "other");
  EXPECT_EQ(second->Caption(), "new");
  EXPECT_FALSE(nls.IsOpen());
}

TEST_F(TranslationTest, ReadTextOpensAtAHundredAndClosesAtNinetyNine) {
  TNLS nls(dir_.string());
  nls.FLanguage = "New";
  // With no file open, a number not ending in 00 reads nothing. 100 opens the block, and 199 reads
  // the last text and closes the file.
  EXPECT_EQ(nls.ReadText(101), "");  // no file open yet
  EXPECT_EQ(nls.ReadText(100), "first");
  EXPECT_TRUE(nls.IsOpen());
  EXPECT_EQ(nls.ReadText(199), "last");
  EXPECT_FALSE(nls.IsOpen());
}

TEST_F(NlsTest, ACodePage1250FileReadsAsTheSameCzechText) {
  // "Příliš žluťoučký kůň" in code page 1250.
  WriteLanguage("Old",
                "[Common]\r\n1=P\xF8\xED\x6C\x69\x9A \x9E\x6C\x75\x9D\x6F\x75\xE8\x6B\xFD "
                "\x6B\xF9\xF2\r\n[Texty]\r\n100=\xC8\x65\x73\x6B\xFD\r\n");
  TNLS nls(dir_.string());
  Load(nls, "Old");
  EXPECT_EQ(nls.GetText(100), "Český");
  TForm form("F");
  form.Tag = 1;
  nls.TranslateForm(form, true);
  EXPECT_EQ(form.Caption(), "Příliš žluťoučký kůň");
}

TEST_F(NlsTest, ALanguageFileGivenAsTextReadsAsTheFileWould) {
  const std::string text =
      "[Texty]\r\n100=Configuration record\r\n[Text]\r\n101=Block\r\n[Common]\r\n7=Translated\r\n"
      "[Menu]\r\n3=Item\r\n";
  WriteLanguage("Tst", text);
  TNLS fromFile(dir_.string());
  // The directory does not exist, so any result must come from the text given to SetFileText.
  // FileExists must report it as present, and both objects must answer alike for all four
  // sections.
  TNLS fromText("/nonexistent");
  fromText.SetFileText(text);
  EXPECT_TRUE(fromText.FileExists());
  for (TNLS* nls : {&fromFile, &fromText}) {
    Load(*nls, "Tst");
    EXPECT_EQ(nls->GetText(100), "Configuration record");
    nls->ReadText(100);
    EXPECT_EQ(nls->ReadText(101), "Block");
    TForm form("Form");
    form.Tag = 7;
    nls->TranslateForm(form, true);
    EXPECT_EQ(form.Caption(), "Translated");
  }
}
