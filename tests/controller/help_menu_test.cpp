#include "agent_fixture.h"
#include "log/log_settings_dialog.h"

class HelpMenu : public AgentFixture {
 protected:
  void SetUp() override {
    AgentFixture::SetUp();
    WriteIni("[Set]\r\n");
    Start();
    form_->OnActivate();
  }
  TMenuItem& Item(const char* name) { return *static_cast<TMenuItem*>(form_->MainMenu1->FindChild(name)); }
};

TEST_F(HelpMenu, ItemsRunTheirHelpCommandsOnTheAgentsHelpFile) {
  struct Case {
    const char* item;
    const char* shortcut;
    THelpCommand command;
    const char* page;
  };
  const Case cases[] = {
      {"Obsah1", "Shift+F1", hcContents, "index.html"},
      {"Kontextovnpovda1", "F1", hcPartialKey, ""},
      {"Pouvnnpovdu1", "", hcHelpOnHelp, "using-help.html"},
  };
  EXPECT_EQ(app_->HelpFile, "AGENT.HLP");
  std::string folder = ExePath().substr(0, ExePath().rfind('/')) + "/help";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    backend_.HelpRequests.clear();
    EXPECT_EQ(Item(c.item).ShortCut, c.shortcut);
    EXPECT_TRUE(Item(c.item).Enabled());
    Item(c.item).Click();
    ASSERT_EQ(backend_.HelpRequests.size(), 1u);
    EXPECT_EQ(backend_.HelpRequests[0].Command, c.command);
    EXPECT_EQ(backend_.HelpRequests[0].Folder, folder);
    EXPECT_EQ(backend_.HelpRequests[0].Page, *c.page ? folder + "/" + c.page : "");
    EXPECT_EQ(backend_.HelpRequests[0].Keyword, "") << "the search starts with an empty keyword";
  }
}

TEST_F(HelpMenu, F1InADialogOpensItsContextPage) {
  std::filesystem::path help = std::filesystem::path(ExePath()).parent_path() / "help";
  std::filesystem::create_directories(help);
  std::filesystem::copy_file(std::string(VESTA_SOURCE_DIR) + "/resources/help/AGENT.map", help / "AGENT.map");
  backend_.ModalActions.push_back([](TForm& f) {
    f.HelpKey();
    static_cast<TFSetPis&>(f).BitBtnCancel->Click();
  });
  form_->VpisuLogu1->Click();
  ASSERT_EQ(backend_.HelpRequests.size(), 1u);
  EXPECT_EQ(backend_.HelpRequests[0].Command, hcContext);
  EXPECT_EQ(backend_.HelpRequests[0].Page, help.string() + "/log-settings.html");
  EXPECT_TRUE(std::filesystem::exists(std::string(VESTA_SOURCE_DIR) + "/resources/help/log-settings.html"));
}

TEST_F(HelpMenu, EveryMappedContextHasItsPage) {
  TIniFile map(std::string(VESTA_SOURCE_DIR) + "/resources/help/AGENT.map");
  for (int context : {101, 102, 103, 104}) {
    std::string page = map.ReadString("Map", std::to_string(context), "");
    ASSERT_FALSE(page.empty()) << context;
    EXPECT_TRUE(std::filesystem::exists(std::string(VESTA_SOURCE_DIR) + "/resources/help/" + page)) << page;
  }
}

TEST_F(HelpMenu, TheAboutBoxOpensCentredAndIsKept) {
  form_->Moved(200, 100);
  Item("Oaplikaci1").Click();
  Item("Oaplikaci1").Click();
  ASSERT_EQ(backend_.Modals.size(), 2u);
  EXPECT_EQ(backend_.Modals[0].ClassName, "TAboutBox");
  EXPECT_EQ(backend_.Modals[0].Left, 200 + (640 - aboutBox_->Width) / 2);
  EXPECT_EQ(backend_.Modals[0].Top, 100 + (420 - aboutBox_->Height) / 2);
  EXPECT_EQ(AboutBox, aboutBox_.get());
}
