#include "log/line_viewer.h"

TFInfo::TFInfo(const std::string& text) : TForm("FInfo", "TFInfo") {
  SetCaption("Info");
  Tag = 2000;
  HelpContext = 107;
  BorderIcons = biSystemMenu | biMaximize;
  SetClientSize(474 - kFrameWidth, 458 - kFrameHeight);
  Memo1 = Add<TMemo>("Memo1");
  Memo1->ReadOnly = true;
  Memo1->Align = alClient;
  Panel1 = Add<TPanel>("Panel1");
  Panel1->BevelOuter = bvNone;
  Panel1->Align = alBottom;
  Panel1->Height = 44;
  // The viewer changes nothing: its one button closes it, as Escape does.
  BitBtn1 = Panel1->Add<TBitBtn>("BitBtn1", bkCustom);
  BitBtn1->SetCaption("Zavřít");
  BitBtn1->Tag = 104;
  BitBtn1->ModalResult = mrCancel;
  BitBtn1->Cancel = true;
  OnResize = [this] { FormResize(); };
  AlignControls();
  FormResize();
  Memo1->SetText(text);
}

void TFInfo::FormResize() {
  // The button stays in the middle of the bottom row.
  BitBtn1->SetBounds((ClientWidth - 96) / 2, 7, 96, 30);
}
