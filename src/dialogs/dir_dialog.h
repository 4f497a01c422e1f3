#pragma once
// TFSetDir, "Výběr adresáře": chooses a folder for the caller's path text,
// which changes only on OK.
#include <string>

#include "platform/components/dialog_controls.h"
#include "platform/components/file_controls.h"
#include "platform/components/form.h"

class TNLS;

class TFSetDir : public TForm {
 public:
  // nls translates the dialog at construction; may be null.
  TFSetDir(std::string& path, TNLS* nls);

  void FormCreate();
  void BitBtn2Click();

  TDriveComboBox* DriveComboBox1;
  TDirectoryListBox* DirectoryListBox1;
  TBitBtn* BitBtn2;
  TBitBtn* BitBtn1;

 private:
  std::string& path_;
};
