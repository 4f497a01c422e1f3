#pragma once
// TFInfo, "Info": one event-log line in a read-only memo, for reading a
// line too long for the list.
#include <string>

#include "platform/components/dialog_controls.h"
#include "platform/components/form.h"

class TFInfo : public TForm {
 public:
  explicit TFInfo(const std::string& text);

  TMemo* Memo1;
  TPanel* Panel1;
  TBitBtn* BitBtn1;

 private:
  void FormResize();
};
