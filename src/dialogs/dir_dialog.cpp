/*
 * A folder chooser that edits a caller's path string. The constructor lays out a drive box and a
 * directory list, translates them, and then runs FormCreate through DoCreate. FormCreate points
 * the list at the incoming path, and the drive box follows the list. OK copies the list's
 * directory back into the caller's string; Cancel writes nothing.
 */
#include "dialogs/dir_dialog.h"

#include "language/nls.h"

TFSetDir::TFSetDir(std::string& path, TNLS* nls) : TForm("FSetDir", "TFSetDir"), path_(path) {
  SetCaption("Výběr adresáře");
  Tag = 3000;
  HelpContext = 108;
  BorderIcons = biSystemMenu;
  SetClientSize(360, 372);
  DriveComboBox1 = Add<TDriveComboBox>("DriveComboBox1");
  DriveComboBox1->SetBounds(8, 8, 344, 28);
  DirectoryListBox1 = Add<TDirectoryListBox>("DirectoryListBox1");
  DirectoryListBox1->SetBounds(8, 42, 344, 280);
  // Linking the two controls makes choosing a drive refill the directory list.
  DriveComboBox1->DirList = DirectoryListBox1;
  BitBtn2 = Add<TBitBtn>("BitBtn2", bkOK);
  BitBtn2->Tag = 102;
  BitBtn2->SetBounds(82, 332, 90, 30);
  BitBtn2->OnClick = [this] { BitBtn2Click(); };
  BitBtn1 = Add<TBitBtn>("BitBtn1", bkCancel);
  BitBtn1->SetCaption("Zrušit");
  BitBtn1->Tag = 100;
  BitBtn1->SetBounds(188, 332, 90, 30);
  // Translation runs before DoCreate, so the Tags set above (3000 for the form, 102 for OK, 100
  // for Cancel) pick the captions first.
  if (nls) nls->TranslateForm(*this, true);
  OnCreate = [this] { FormCreate(); };
  DoCreate();
}

void TFSetDir::FormCreate() {
  // A path that does not exist opens on its nearest existing parent.
  DirectoryListBox1->SetDirectory(path_);
  // The drive box takes the list's resolved directory, not path_, so both controls show the same
  // drive.
  DriveComboBox1->FollowDirectory(DirectoryListBox1->Directory());
}

// path_ refers to the caller's string, so the choice lands there directly.
void TFSetDir::BitBtn2Click() { path_ = DirectoryListBox1->Directory(); }
