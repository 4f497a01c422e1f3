// The shipped language files hold every key the program looks up. The keys
// come from the program itself: its forms and menus are translated with a
// probe file that answers every key with its own number, and the numbered
// texts come from the program's lists of them.
#include <fstream>
#include <map>
#include <set>

#include "agent_fixture.h"
#include "codec/billing_settings_dialog.h"
#include "dialogs/dir_dialog.h"
#include "language/text_numbers.h"
#include "link/port_dialog.h"
#include "log/line_viewer.h"
#include "log/log_settings_dialog.h"
#include "mail/mail_settings_dialog.h"
#include "mail/trap_settings_dialog.h"
#include "platform/system/ini_file.h"
#include "service/service_dialog.h"
#include "service/services.h"
#include "vesta/desksrvr.h"

namespace {
constexpr char kProbeMark[] = "probe:";
constexpr int kHighestKey = 7000;

struct Key {
  std::string section;
  int number;
  bool operator<(const Key& o) const { return std::tie(section, number) < std::tie(o.section, o.number); }
};

class LanguageFiles : public AgentFixture {
 protected:
  void SetUp() override {
    AgentFixture::SetUp();
    WriteIni("[Set]\r\nLang=Eng\r\n");
    // Without its language file the main form keeps its built-in captions.
    std::filesystem::remove(std::filesystem::path(ExePath()).parent_path() / "VAgent.Eng");
    std::ofstream probe(std::filesystem::path(ExePath()).parent_path() / "VAgent.Probe",
                        std::ios::binary);
    for (const char* section : {"Common", "Menu"}) {
      probe << "[" << section << "]\r\n";
      for (int key = 0; key <= kHighestKey; ++key) probe << key << "=" << kProbeMark << key << "\r\n";
    }
  }

  // Translates the form with the probe and notes each key it asked for,
  // with the caption the form itself gave that control.
  void ProbeForm(TForm& form, bool builtInCaptionsAreCzech) {
    std::map<const TComponent*, std::string> before;
    Walk(form, [&](const TComponent& c) { before[&c] = c.Caption(); });
    TNLS probe(std::filesystem::path(ExePath()).parent_path().string());
    probe.SetLanguage("Probe");
    probe.TranslateForm(form, false);
    Walk(form, [&](const TComponent& c) {
      int key;
      if (!ProbedKey(c, key)) return;
      keys_.insert({"Common", key});
      if (builtInCaptionsAreCzech && !before[&c].empty()) czechCaptions_[key] = before[&c];
    });
  }
  void ProbeMenu(TComponent& menu) {
    TNLS probe(std::filesystem::path(ExePath()).parent_path().string());
    probe.SetLanguage("Probe");
    probe.TranslateMenu(menu);
    Walk(menu, [&](const TComponent& c) {
      int key;
      if (ProbedKey(c, key)) keys_.insert({"Menu", key});
    });
  }
  void AddTexts() {
    for (TextNumber n : kTextyNumbers) keys_.insert({"Texty", n});
    for (int n = 0; n < kCommandCount; ++n) keys_.insert({"Texty", CommandText(n)});
    for (int n = 0; n < kStructureCount; ++n) keys_.insert({"Texty", StructureText(n)});
    for (SectionTextNumber n : kTextNumbers) keys_.insert({"Text", n});
    // The operator panel's words, which the agent hands its library.
#define VESTA_DESK_TEXT(name, number) keys_.insert({"Texty", number});
    DESK_TEXT_NUMBERS(VESTA_DESK_TEXT)
#undef VESTA_DESK_TEXT
  }

  static bool ProbedKey(const TComponent& c, int& key) {
    const std::string& caption = c.Caption();
    if (caption.rfind(kProbeMark, 0) != 0) return false;
    key = std::stoi(caption.substr(sizeof kProbeMark - 1));
    return true;
  }
  static void Walk(const TComponent& c, const std::function<void(const TComponent&)>& visit) {
    visit(c);
    for (const auto& child : c.Children()) Walk(*child, visit);
  }

  std::set<Key> keys_;
  std::map<int, std::string> czechCaptions_;
};
}  // namespace

TEST_F(LanguageFiles, EveryShippedLanguageHasEveryKeyTheProgramUses) {
  Start();
  bool flag = false;
  std::string text;
  int index = 0;
  ProbeForm(*form_, true);
  ProbeForm(*aboutBox_, true);
  TFInfo info("line");
  ProbeForm(info, true);
  TFSetDir dir(text, nullptr);
  ProbeForm(dir, true);
  TFSetUct billing(flag, flag, text, "/", [](TextNumber) { return std::string(); });
  ProbeForm(billing, true);
  TFSetPis log(flag, flag, flag, flag, flag, flag);
  ProbeForm(log, true);
  char type = 0;
  TFSetTrap trap(text, type, text, text, text, nullptr);
  ProbeForm(trap, true);
  TFSetM602 mail(text, text, text, text, nullptr, nullptr);
  ProbeForm(mail, true);
  TServices services(backend_.Services, TAutostartEntry(""), "/opt/vesta/vesta-agent",
                     [](TextNumber) { return std::string(); });
  TFSetServ service(services, nullptr);
  ProbeForm(service, false);  // its pages are named after the systems they start on
  TFSetPort port(index, {"COM1"});
  ProbeForm(port, false);  // its built-in captions are English
  ProbeMenu(*form_->MainMenu1);
  ProbeMenu(*form_->PopupMenu1);
  AddTexts();
  // The probe reached the forms and both menus.
  ASSERT_TRUE(keys_.count({"Common", 1001}) && keys_.count({"Common", 5008}) && keys_.count({"Common", 1}));
  ASSERT_TRUE(keys_.count({"Menu", 100}) && keys_.count({"Menu", 401}));

  for (const char* language : {"Cz", "De", "Eng", "Spa"}) {
    const TIniFile file(std::string(VESTA_SOURCE_DIR) + "/lang/VAgent." + language);
    ASSERT_TRUE(file.FileExists()) << language;
    for (const Key& key : keys_)
      EXPECT_NE(file.ReadString(key.section, std::to_string(key.number), ""), "")
          << "VAgent." << language << " [" << key.section << "] " << key.number;
  }
  const TIniFile czech(std::string(VESTA_SOURCE_DIR) + "/lang/VAgent.Cz");
  for (const auto& [key, caption] : czechCaptions_)
    EXPECT_EQ(czech.ReadString("Common", std::to_string(key), ""), caption) << "[Common] " << key;
}
