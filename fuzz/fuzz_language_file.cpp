// The language file reader (TNLS) on arbitrary file content. Input: ten
// control Tags, then the file. Properties: every numbered text is the
// file's [Texty] (GetText) or [Text] (ReadText) entry and empty when
// missing; ReadText opens the file at a multiple of 100 and closes it at
// one ending in 99; translating a form and a menu changes exactly the
// captions the Tag rules name, each to its [Common] or [Menu] entry, and
// leaves every other caption as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "language/nls.h"
#include "platform/components/form.h"
#include "platform/system/ini_file.h"

namespace {

constexpr size_t kTagCount = 10;

// What a caption must read after the translation.
struct Expectation {
  TComponent* Control;
  std::string Caption;
};

class Oracle {
 public:
  explicit Oracle(const TIniFile& file) : file_(file) {}
  std::string Entry(const char* section, int tag, const std::string& current) const {
    return file_.ReadString(section, std::to_string(tag), current);
  }
  // A control translated by its Tag: only the five plain classes, never Tag 0.
  std::string Control(const TComponent& c) const {
    static const char* const kTranslated[] = {"TLabel", "TButton", "TBitBtn", "TGroupBox", "TCheckBox"};
    bool translated = false;
    for (const char* name : kTranslated) translated = translated || c.ClassName() == name;
    return translated && c.Tag != 0 ? Entry("Common", c.Tag, c.Caption()) : c.Caption();
  }

 private:
  const TIniFile& file_;
};

TComponent* Control(TComponent* parent, const char* className, int tag) {
  auto* c = parent->Add<TControl>(className, std::string(className) + std::to_string(tag));
  c->Tag = tag;
  c->SetCaption("built-in " + c->Name());
  return c;
}

// A form with every kind of child the translation distinguishes, and the
// captions it must have afterwards.
std::vector<Expectation> BuildForm(TForm& form, const uint8_t* tags, const Oracle& oracle) {
  std::vector<Expectation> expected;
  form.Tag = tags[0];
  form.SetCaption("built-in form");
  expected.push_back({&form, oracle.Entry("Common", form.Tag, form.Caption())});
  auto direct = [&](const char* cls, int tag) {
    TComponent* c = Control(&form, cls, tag);
    expected.push_back({c, oracle.Control(*c)});
    return c;
  };
  direct("TLabel", tags[1]);
  direct("TButton", tags[2]);
  direct("TBitBtn", tags[3]);
  direct("TCheckBox", tags[4]);
  direct("TSpeedButton", tags[2]);   // a class of its own keeps its caption
  direct("TRadioGroup", tags[3]);

  TComponent* panel = Control(&form, "TPanel", tags[5]);
  expected.push_back({panel, panel->Caption()});
  TComponent* inPanel = Control(panel, "TLabel", tags[6]);
  expected.push_back({inPanel, oracle.Control(*inPanel)});
  TComponent* deeper = Control(inPanel, "TLabel", tags[6]);   // not visited
  expected.push_back({deeper, deeper->Caption()});

  TComponent* group = Control(&form, "TGroupBox", tags[7]);
  expected.push_back({group, oracle.Control(*group)});
  TComponent* inGroup = Control(group, "TButton", tags[8]);
  expected.push_back({inGroup, oracle.Control(*inGroup)});

  TComponent* pages = Control(&form, "TPageControl", tags[9]);
  expected.push_back({pages, pages->Caption()});
  for (int j = 0; j < 3; ++j) {
    TComponent* page = Control(pages, "TTabSheet", 0);
    page->SetCaption("built-in page " + std::to_string(j));
    expected.push_back({page, oracle.Entry("Common", pages->Tag + j, page->Caption())});
    TComponent* onPage = Control(page, "TLabel", tags[1 + j]);
    expected.push_back({onPage, oracle.Control(*onPage)});
  }
  return expected;
}

// Every item with a Tag takes its [Menu] entry, at any depth, whatever the
// Tag of the item above it.
std::vector<Expectation> BuildMenu(TMenu& menu, const uint8_t* tags, const Oracle& oracle) {
  std::vector<Expectation> expected;
  auto item = [&](TComponent* parent, int tag) {
    auto* i = parent->Add<TMenuItem>("item", "built-in item " + std::to_string(tag), tag);
    expected.push_back({i, tag ? oracle.Entry("Menu", tag, i->Caption()) : i->Caption()});
    return i;
  };
  TMenuItem* top = item(&menu, 0);
  item(top, tags[1]);
  TMenuItem* sub = item(top, tags[2]);
  item(sub, tags[3]);
  item(item(&menu, tags[4]), tags[5]);
  return expected;
}

void CheckCaptions(const std::vector<Expectation>& expected) {
  for (const Expectation& e : expected) FUZZ_CHECK(e.Control->Caption() == e.Caption);
}

void CheckNumberedTexts(TNLS& nls, const TIniFile& file) {
  TStringList keys;
  file.ReadSection("Texty", keys);
  // Every lookup reads the whole file: a few of its keys are enough.
  std::vector<int> numbers{0, 100, 116, 1000, 2049};
  for (size_t i = 0; i < keys.Lines.size() && i < 8; ++i) {
    int n = 0;
    if (ParseInteger(keys.Lines[i], n)) numbers.push_back(n);
  }
  for (int n : numbers) FUZZ_CHECK(nls.GetText(n) == file.ReadString("Texty", std::to_string(n), ""));

  for (int n : {100, 101, 102, 103, 199}) {
    FUZZ_CHECK(nls.ReadText(n) == file.ReadString("Text", std::to_string(n), ""));
    FUZZ_CHECK(nls.IsOpen() == (n != 199));
  }
  FUZZ_CHECK(nls.ReadText(150).empty());   // outside a block the file is closed
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kTagCount) return 0;
  // The file is held in memory; it is read by the rules of a file on disk.
  const std::string text(reinterpret_cast<const char*>(data + kTagCount), size - kTagCount);
  const TIniFile file = TIniFile::FromText(text);
  const Oracle oracle(file);

  TNLS nls("");
  nls.SetFileText(text);
  nls.SetLanguage("Fz");
  nls.LoadTexts();
  nls.CloseFile();
  CheckNumberedTexts(nls, file);

  TForm form("FuzzForm");
  const auto formCaptions = BuildForm(form, data, oracle);
  nls.TranslateForm(form, true);
  FUZZ_CHECK(!nls.IsOpen());
  CheckCaptions(formCaptions);

  TMenu menu(nullptr, "TMainMenu", "menu");
  const auto menuCaptions = BuildMenu(menu, data, oracle);
  nls.OpenFile();
  nls.TranslateMenu(menu);
  nls.CloseFile();
  CheckCaptions(menuCaptions);
  return 0;
}
