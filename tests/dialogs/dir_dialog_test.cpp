/*
 * Tests the folder dialog on a virtual backend, where actions queued in ModalActions act on the
 * dialog while ShowModal runs. The path string is passed by reference: it takes the dialog's
 * folder on OK and stays as given on Cancel. The drive list offers the root and the home folder,
 * and the chosen drive sets the folder list's root.
 */
#include "dialogs/dir_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/application.h"
#include "platform/virtual/virtual_backend.h"

namespace {

namespace fs = std::filesystem;

class DirDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("vesta-dirdlg-" + std::to_string(::getpid()));
    // "start" and "other" are sibling folders, so clicking "other" moves out of "start".
    fs::create_directories(base_ / "start");
    fs::create_directories(base_ / "other");
  }
  void TearDown() override { fs::remove_all(base_); }
  std::string Path(const char* name) const { return (base_ / name).string(); }
  fs::path base_;
  VirtualBackend backend_;
  TApplication app_{backend_, {"/x/agent"}};
};

TEST_F(DirDialog, OkGivesTheSelectedFolderAndCancelLeavesThePath) {
  struct Case {
    const char* name;
    std::string start;
    const char* choose;  // a folder the user clicks, or none
    bool ok;
    std::string expected;
  };
  const Case cases[] = {
      {"OK without a click", Path("start"), nullptr, true, Path("start")},
      {"OK after a click", Path("start"), "other", true, Path("other")},
      {"Cancel after a click", Path("start"), "other", false, Path("start")},
      {"missing start, OK", Path("start") + "/gone/deeper", nullptr, true, Path("start")},
      {"missing start, Cancel", Path("start") + "/gone", nullptr, false, Path("start") + "/gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.start;
    TFSetDir dialog(path, nullptr);
    backend_.ModalActions.push_back([&](TForm& f) {
      auto& d = static_cast<TFSetDir&>(f);
      if (c.choose) d.DirectoryListBox1->SetDirectory(Path(c.choose));
      (c.ok ? d.BitBtn2 : d.BitBtn1)->Click();
    });
    EXPECT_EQ(dialog.ShowModal(), c.ok ? mrOK : mrCancel);
    EXPECT_EQ(path, c.expected);
  }
}

TEST_F(DirDialog, TheDrivesAreTheRootAndTheHomeFolder) {
  std::string path = HomeDirectory();
  TFSetDir dialog(path, nullptr);
  const auto& drives = dialog.DriveComboBox1->Items();
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives[0], "/");
  // The home entry is checked only when the list has one.
  if (drives.size() > 1) {
    EXPECT_EQ(drives[1], HomeDirectory());
    EXPECT_EQ(dialog.DriveComboBox1->ItemIndex(), 1) << "a path in the home folder chooses it";
    EXPECT_EQ(dialog.DirectoryListBox1->Root(), HomeDirectory());
  }
  // Choosing the root widens the folder list's root but keeps the current folder.
  dialog.DriveComboBox1->SetItemIndex(0);
  EXPECT_EQ(dialog.DirectoryListBox1->Root(), "/");
  EXPECT_EQ(dialog.DirectoryListBox1->Directory(), HomeDirectory()) << "the folder stays under the wider root";
}

}  // namespace
