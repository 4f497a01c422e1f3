// The main form's components, as its form resource lays them out.
#include "controller/main_form.h"
#include "platform/core/application.h"

// The order of steps matters: the client size is set first because the list box bounds are
// computed from ClientWidth and ClientHeight, and the list box is sized before Button4 because the
// button's top is read from ListBox1->Height.
void TMainForm::BuildComponents() {
  Tag = 1001;
  SetCaption("Vesta Agent");
  SetClientSize(640, 420);
  ListBox1 = Add<TListBox>("ListBox1");
  // The list box leaves 16 px of width and 70 px of height free: at 640 by 420 it sits at 7,0 and
  // measures 624 by 350.
  ListBox1->SetBounds(7, 0, ClientWidth - 16, ClientHeight - 70);
  ListBox1->OnDblClick = [this] { ListBox1DblClick(); };
  Button4 = Add<TButton>("Button4");
  Button4->Tag = 101;
  Button4->SetCaption("Skrýt");
  // The button is right-aligned 8 px from the client edge and placed 8 px below the list box: 640
  // - 8 - 75 = 557 across and 350 + 8 = 358 down, with a size of 75 by 25.
  Button4->SetBounds(ClientWidth - 8 - 75, ListBox1->Height + 8, 75, 25);
  // The button and the ShowOnTrayClick menu item share the number 101 and call the same handler.
  Button4->OnClick = [this] { ShowOnTrayClickClick(); };
  StatusBar1 = Add<TStatusBar>("StatusBar1");
  BuildMainMenu();
  BuildPopupMenu();
  OnResize = [this] { FormResize(); };
  OnClose = [this](TCloseAction& action) { FormClose(action); };
  // HelpFile is set again on every activation, so the help items below always find it set whenever
  // the form has been active.
  OnActivate = [] { Application->HelpFile = "AGENT.HLP"; };
}

void TMainForm::BuildMainMenu() {
  MainMenu1 = Add<TMenu>("TMainMenu", "MainMenu1");
  // Assigning Menu is what attaches MainMenu1 to the form; adding the component alone does not do
  // it.
  Menu = MainMenu1;
  TMenuItem* agent = MainMenu1->AddItem("Agent1", "&Agent", 100);
  ShowOnTrayClick = agent->AddItem("ShowOnTrayClick", "&Skrýt", 101);
  ShowOnTrayClick->OnClick = [this](TMenuItem&) { ShowOnTrayClickClick(); };
  Zastavit1 = agent->AddItem("Zastavit1", "Zastavit", 103);
  Zastavit1->OnClick = [this](TMenuItem&) { Zastavit1Click(); };
  // This item calls the same ShutDownClick as the popup's Ukonit2.
  Ukonit1 = agent->AddItem("Ukonit1", "&Ukončit", 102);
  Ukonit1->OnClick = [this](TMenuItem&) { ShutDownClick(); };

  // The settings dialogs come with their own subsystems; until then their
  // items are shown disabled.
  TMenuItem* settings = MainMenu1->AddItem("Nastaven1", "Na&stavení", 200);
  Mail6021 = settings->AddItem("Mail6021", "Mail&602", 201);
  Mail6021->HelpContext = 101;
  Mail6021->OnClick = [this](TMenuItem&) { Mail6021Click(); };
  LoklnTrapy1 = settings->AddItem("LoklnTrapy1", "&Lokální Trapy", 202);
  LoklnTrapy1->HelpContext = 104;
  LoklnTrapy1->OnClick = [this](TMenuItem&) { LoklnTrapy1Click(); };
  Volbasriovhoportu1 = settings->AddItem("Volbasriovhoportu1", "&Volba sériového portu", 203);
  Volbasriovhoportu1->HelpContext = 103;
  Volbasriovhoportu1->OnClick = [this](TMenuItem&) { Volbasriovhoportu1Click(); };
  // The "x1" item only holds the four speeds and has no handler of its own.
  TMenuItem* baud = settings->AddItem("x1", "Baudová rychlost COM", 210);
  N57600 = baud->AddItem("N57600", "57600");
  N38400 = baud->AddItem("N38400", "38400");
  N19200 = baud->AddItem("N19200", "19200");
  N9600 = baud->AddItem("N9600", "9600");
  // All four speeds are radio items with one handler; COMBaudClick parses the clicked caption as
  // the speed and falls back to 9600, so each caption must stay a plain number.
  for (TMenuItem* item : {N57600, N38400, N19200, N9600}) {
    item->RadioItem = true;
    item->OnClick = [this](TMenuItem& sender) { COMBaudClick(sender); };
  }
  Ulo6itdosouboru1 = settings->AddItem("Ulo6itdosouboru1", "Uložit do souboru", 211);
  Ulo6itdosouboru1->OnClick = [this](TMenuItem&) { Ulo6itdosouboru1Click(); };
  VpisuLogu1 = settings->AddItem("VpisuLogu1", "Výpisu Lo&gu", 204);
  VpisuLogu1->HelpContext = 102;
  VpisuLogu1->OnClick = [this](TMenuItem&) { VpisuLogu1Click(); };
  tovn1 = settings->AddItem("tovn1", "Účtování", 205);
  tovn1->HelpContext = 105;
  tovn1->OnClick = [this](TMenuItem&) { tovn1Click(); };
  Volbajazyka1 = settings->AddItem("Volbajazyka1", "Volba jazyka", 206);
  // Each item's name is the language text plus "1", for example "Cz" becomes "Cz1", and
  // LanguageClick tells the items apart only by the sender it gets.
  for (const char* language : {"Cz", "De", "Eng", "Spa"}) {
    TMenuItem* item = Volbajazyka1->AddItem(std::string(language) + "1", language);
    item->OnClick = [this](TMenuItem& sender) { LanguageClick(sender); };
  }
  StartItem = settings->AddItem("StartItem", "Služby", 212);
  StartItem->HelpContext = 106;
  StartItem->OnClick = [this](TMenuItem&) { StartItemClick(); };
  DESK1 = settings->AddItem("DESK1", "DESK", 231);
  DESK1->OnClick = [this](TMenuItem&) { DESK1Click(); };
  Callcentrum1 = settings->AddItem("Callcentrum1", "Callcentrum", 230);
  // Callcentrum1 is created hidden but still gets its handler, so making it visible is all it
  // takes to use it.
  Callcentrum1->SetVisible(false);
  Callcentrum1->OnClick = [this](TMenuItem&) { Callcentrum1Click(); };

  TMenuItem* help = MainMenu1->AddItem("Napoveda1", "&Nápověda", 300);
  TMenuItem* contents = help->AddItem("Obsah1", "Obsah", 301);
  contents->ShortCut = "Shift+F1";
  contents->OnClick = [](TMenuItem&) { Application->HelpCommand(hcContents); };
  TMenuItem* search = help->AddItem("Kontextovnpovda1", "Kontextová nápověda", 302);
  search->ShortCut = "F1";
  search->OnClick = [](TMenuItem&) { Application->HelpCommand(hcPartialKey, ""); };
  help->AddItem("Pouvnnpovdu1", "Používání nápovědu ", 303)->OnClick = [](TMenuItem&) {
    Application->HelpCommand(hcHelpOnHelp);
  };
  help->AddItem("N1", "-");
  help->AddItem("Oaplikaci1", "&O aplikaci...", 304)->OnClick = [this](TMenuItem&) { Oaplikaci1Click(); };
}

void TMainForm::BuildPopupMenu() {
  PopupMenu1 = Add<TMenu>("TPopupMenu", "PopupMenu1");
  Zobrazit1 = PopupMenu1->AddItem("Zobrazit1", "&Zobrazit", 400);
  // Zobrazit1 is marked as the popup menu's default item.
  Zobrazit1->Default = true;
  Zobrazit1->OnClick = [this](TMenuItem&) { ShowOnClick(); };
  Ukonit2 = PopupMenu1->AddItem("Ukonit2", "&Ukončit", 401);
  Ukonit2->OnClick = [this](TMenuItem&) { ShutDownClick(); };
}

// This keeps the margins BuildComponents set: only the list box's width and height change, and the
// button keeps its own size. It must run in this order because the button's top is read from the
// list box just resized; at 800 by 600 the list box becomes 784 by 530 and the button moves to
// 717, 538.
void TMainForm::FormResize() {
  ListBox1->SetBounds(ListBox1->Left, ListBox1->Top, ClientWidth - 16, ClientHeight - 70);
  Button4->SetBounds(ClientWidth - 8 - Button4->Width, ListBox1->Top + ListBox1->Height + 8,
                     Button4->Width, Button4->Height);
}
