/*
 * Tests the agent's help wiring without opening a viewer: menu items and F1 in each dialog leave a
 * help request (command, folder, page, keyword) in backend_.HelpRequests, and the tests read that
 * list. SetUp writes a settings file with only an empty [Set] section, starts the agent and calls
 * OnActivate before any item is looked up by name. One test reads the [Map] section of the source
 * tree's AGENT.map and checks that each target page exists and, for "page#place", that the page
 * holds an element with that id. The last test checks where the about box opens and that the
 * global AboutBox is still the fixture's instance.
 */
#include <fstream>
#include <iterator>

#include "agent_fixture.h"
#include "dialogs/dir_dialog.h"
#include "mail/mail_settings_dialog.h"
#include "mail/trap_settings_dialog.h"
#include "platform/system/ini_file.h"

// Each test starts from a running agent whose settings all take their defaults.
class HelpMenu : public AgentFixture {
 protected:
  void SetUp() override {
    AgentFixture::SetUp();
    WriteIni("[Set]\r\n");
    Start();
    form_->OnActivate();
  }
  // Looks up a menu item by its component name in MainMenu1 and casts it to TMenuItem, so the name
  // must be one that exists in the menu.
  TMenuItem& Item(const char* name) { return *static_cast<TMenuItem*>(form_->MainMenu1->FindChild(name)); }
};

TEST_F(HelpMenu, ItemsRunTheirHelpCommandsOnTheAgentsHelpFile) {
  struct Case {
    const char* item;
    const char* shortcut;
    THelpCommand command;
    const char* page;
  };
  // An empty shortcut means the item has none; an empty page means the request must carry an empty
  // page, as for hcPartialKey.
  const Case cases[] = {
      {"Obsah1", "Shift+F1", hcContents, "index.html"},
      {"Kontextovnpovda1", "F1", hcPartialKey, ""},
      {"Pouvnnpovdu1", "", hcHelpOnHelp, "using-help.html"},
  };
  EXPECT_EQ(app_->HelpFile, "AGENT.HLP");
  // The help folder sits beside the executable: everything up to the last '/' of ExePath plus
  // "/help", so "/a/b/agent" gives "/a/b/help".
  std::string folder = ExePath().substr(0, ExePath().rfind('/')) + "/help";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // Cleared for each case, so a size of 1 means this click alone made exactly one request.
    backend_.HelpRequests.clear();
    EXPECT_EQ(Item(c.item).ShortCut, c.shortcut);
    EXPECT_TRUE(Item(c.item).Enabled());
    Item(c.item).Click();
    ASSERT_EQ(backend_.HelpRequests.size(), 1u);
    EXPECT_EQ(backend_.HelpRequests[0].Command, c.command);
    EXPECT_EQ(backend_.HelpRequests[0].Folder, folder);
    // A named page is expected as folder + "/" + page, e.g. "/a/b/help/index.html"; no page
    // expects an empty string.
    EXPECT_EQ(backend_.HelpRequests[0].Page, *c.page ? folder + "/" + c.page : "");
    EXPECT_EQ(backend_.HelpRequests[0].Keyword, "") << "the search starts with an empty keyword";
  }
}

TEST_F(HelpMenu, F1InEveryDialogOpensThePageAboutIt) {
  // The context requests below resolve to pages under the executable's help folder, so the map is
  // copied there before any dialog opens.
  std::filesystem::path help = std::filesystem::path(ExePath()).parent_path() / "help";
  std::filesystem::create_directories(help);
  std::filesystem::copy_file(std::string(VESTA_SOURCE_DIR) + "/resources/help/AGENT.map", help / "AGENT.map");
  // ListBox1DblClick opens a viewer for the selected line, so one line is added and selected
  // first.
  form_->ListBox1->AddItem("a line to view");
  form_->ListBox1->SetItemIndex(0);
  // Lvalues handed to the mail dialogs' constructors.
  std::string text;
  char type = 0;
  struct Case {
    const char* dialog;
    std::function<void()> open;
    const char* page;
  };
  const Case cases[] = {
      {"TFSetPis", [this] { form_->VpisuLogu1->Click(); }, "log-settings.html"},
      {"TFSetUct", [this] { form_->tovn1->Click(); }, "billing.html"},
      {"TFSetPort", [this] { form_->Volbasriovhoportu1->Click(); }, "serial-port.html"},
      {"TFSetServ", [this] { form_->StartItem->Click(); }, "services.html"},
      {"TFInfo", [this] { form_->ListBox1DblClick(); }, "event-log.html#viewer"},
      {"TAboutBox", [this] { Item("Oaplikaci1").Click(); }, "index.html"},
      // Opened from the mail gateway's menu items, which need the library.
      {"TFSetM602", [&] { TFSetM602(text, text, text, text, nullptr, nullptr).ShowModal(); }, "mail-gateway.html"},
      {"TFSetTrap", [&] { TFSetTrap(text, type, text, text, text, nullptr).ShowModal(); }, "local-traps.html"},
      {"TFSetDir", [&] { TFSetDir(text, nullptr).ShowModal(); }, "mail-gateway.html#folders"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    backend_.HelpRequests.clear();
    std::string shown;
    // The queued action receives the form that c.open shows modally; it records the class name and
    // presses help inside it, which should make one hcContext request.
    backend_.ModalActions.push_back([&shown](TForm& f) {
      shown = f.ClassName();
      f.HelpKey();
    });
    c.open();
    EXPECT_EQ(shown, c.dialog);
    ASSERT_EQ(backend_.HelpRequests.size(), 1u);
    EXPECT_EQ(backend_.HelpRequests[0].Command, hcContext);
    // The page is the mapped file under the copied help folder, anchor included, e.g.
    // ".../help/event-log.html#viewer".
    EXPECT_EQ(backend_.HelpRequests[0].Page, help.string() + "/" + c.page);
  }
}

TEST_F(HelpMenu, EveryMappedContextHasItsPageAndPlace) {
  TIniFile map(std::string(VESTA_SOURCE_DIR) + "/resources/help/AGENT.map");
  TStringList lines;
  map.ReadSectionValues("Map", lines);
  // At least as many entries as the nine dialogs checked by F1InEveryDialogOpensThePageAboutIt.
  ASSERT_GE(lines.Count(), 9);
  for (const auto& line : lines.Lines) {
    SCOPED_TRACE(line);
    // ValueOf gives the part after '=' on each map line.
    std::string page = TStringList::ValueOf(line);
    std::string place;
    // "event-log.html#viewer" splits into page "event-log.html" and place "viewer"; a value
    // without '#' keeps place empty.
    if (auto hash = page.find('#'); hash != std::string::npos) {
      place = page.substr(hash + 1);
      page.resize(hash);
    }
    std::ifstream file(std::string(VESTA_SOURCE_DIR) + "/resources/help/" + page);
    ASSERT_TRUE(file) << page;
    std::string html((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!place.empty()) {
      // The place must appear as an id attribute, e.g. id="viewer".
      EXPECT_NE(html.find("id=\"" + place + "\""), std::string::npos) << place;
    }
  }
}

TEST_F(HelpMenu, TheAboutBoxOpensCentredAndIsKept) {
  // The main form is moved to 200,100; the box is expected centred in a 640 by 420 area from
  // there, so a box 300 wide gets Left = 200 + (640 - 300) / 2 = 370.
  form_->Moved(200, 100);
  Item("Oaplikaci1").Click();
  Item("Oaplikaci1").Click();
  // Opening twice records two modal showings, both checked through the first.
  ASSERT_EQ(backend_.Modals.size(), 2u);
  EXPECT_EQ(backend_.Modals[0].ClassName, "TAboutBox");
  EXPECT_EQ(backend_.Modals[0].Left, 200 + (640 - aboutBox_->Width) / 2);
  EXPECT_EQ(backend_.Modals[0].Top, 100 + (420 - aboutBox_->Height) / 2);
  EXPECT_EQ(AboutBox, aboutBox_.get());
}
