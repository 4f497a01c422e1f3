// The agent's windows as a user meets them, in the real Qt build on a small
// (virtual) screen: windows stay on it, the help window stays usable while
// a dialog is open, and every dialog speaks the chosen language in full.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "controller/main_form.h"
#include "dialogs/about_box.h"
#include "dialogs/dir_dialog.h"
#include "platform/core/application.h"
#include "platform/system/ini_file.h"
#include "platform/qt/qt_backend.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Saves a picture of the whole screen into the folder named by VESTA_SHOTS; without that variable
// nothing is saved.
void Shot(const std::string& name) {
  const char* folder = std::getenv("VESTA_SHOTS");
  if (!folder) return;
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Runs the event loop until done() or the time is up.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
    // Each pass handles events for at most 50 ms, then sleeps 10 ms before checking again.
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last check after the deadline, so a condition met during the final pass still counts.
  return done();
}

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// frameGeometry includes the window frame, so the decorations must fit on the screen too.
bool OnScreen(const QWidget& w) { return Available().contains(w.frameGeometry()); }

QWidget* TopLevel(const char* objectName) {
  // Only visible windows match, so a help window hidden by an earlier step or test is not found.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == objectName && w->isVisible()) return w;
  return nullptr;
}

QMainWindow* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<QMainWindow*>(w); main && main->isVisible()) return main;
  return nullptr;
}

// A click as the window system delivers it: a window blocked by a modal
// dialog never gets it.
void ClickAsTheUser(QWidget& target) {
  QWindow* window = target.window()->windowHandle();
  // The target's centre in its window's coordinates, as QTest expects for a click sent to a
  // QWindow.
  const QPoint at = target.mapTo(target.window(), target.rect().center());
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
}

void TypeAsTheUser(QWidget& target, const QString& text) {
  QWindow* window = target.window()->windowHandle();
  // Each character goes as one key press to the window, followed by Return; the text is taken as
  // Latin-1.
  for (QChar c : text) QTest::keyClick(window, c.toLatin1());
  QTest::keyClick(window, Qt::Key_Return);
}

// While the modal dialog that open() brings up is shown, inspect runs on
// it; then the dialog is closed with Escape.
void WithDialog(const std::function<void()>& open, const std::function<void(QDialog&)>& inspect) {
  bool seen = false;
  // The timer is set before open(), since open() runs the dialog's modal loop and returns only
  // once the dialog closes; the timer fires inside that loop.
  QTimer::singleShot(300, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen = true;
    inspect(*dialog);
    // Queued, so the dialog closes only after inspect and this callback have finished.
    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
  });
  open();
  EXPECT_TRUE(seen) << "no modal dialog came up";
}

// One Qt application for all the tests: a virtual X server may refuse a
// second connection made right after the first one closed.
class QtApplication : public ::testing::Environment {
 public:
  void SetUp() override {
    // Without a display no backend is made, and each Desktop test skips.
    if (DisplayAvailable()) Backend = std::make_unique<QtBackend>(argc_, argv_, true);
  }
  void TearDown() override {
    // Forms and applications go before the backend they were built on.
    Forms.clear();
    Applications.clear();
    Backend.reset();
  }
  static inline std::unique_ptr<QtBackend> Backend;
  // The renderer keeps a window per form for the program's life: the forms
  // stay until the end too, so that no new form takes an old one's place.
  static inline std::vector<std::unique_ptr<TMainForm>> Forms;
  static inline std::vector<std::unique_ptr<TApplication>> Applications;

 private:
  // QApplication keeps references to argc and argv, so they live in the environment object for the
  // whole program.
  int argc_ = 1;
  char arg0_[12] = "vesta-agent";
  char* argv_[2] = {arg0_, nullptr};
};
// Registered during static initialisation; Google Test takes ownership and calls SetUp before the
// first test.
const auto* const kQtApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);

// A check box, a button or a label with words (not a picture).
bool HasText(const QWidget& w) {
  // Check boxes and push buttons count even when their text is empty; labels count only with text
  // and no picture.
  if (qobject_cast<const QCheckBox*>(&w) || qobject_cast<const QPushButton*>(&w)) return true;
  const auto* label = qobject_cast<const QLabel*>(&w);
  return label && !label->text().isEmpty() && label->pixmap().isNull();
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QtApplication::Backend) GTEST_SKIP() << "no display";
    dir_ = fs::temp_directory_path() / ("vesta-qt-desktop-" + std::to_string(::getpid()));
    // The folder is cleared first, so files left by an earlier run with the same process id do not
    // carry into this test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy(std::string(VESTA_SOURCE_DIR) + "/resources/help", dir_ / "help", fs::copy_options::recursive);
    for (const char* language : {"Cz", "De", "Eng", "Spa"})
      fs::copy_file(std::string(VESTA_SOURCE_DIR) + "/lang/VAgent." + language, dir_ / ("VAgent." + std::string(language)));
    // Settings with CRLF line ends: English, IP binding to loopback with port 0, and a serial port
    // at a path that does not exist.
    std::ofstream(dir_ / "vesta-agent.INI") << "[Set]\r\nLang=Eng\r\nIPBind=127.0.0.1\r\nIPPort=0\r\n"
                                               "Port=/nonexistent/tty:19200,N,8,1\r\n";
    // The executable path points into the test folder, where the settings file and the language
    // files lie beside it.
    app_ = std::make_unique<TApplication>(*QtApplication::Backend,
                                          std::vector<std::string>{(dir_ / "vesta-agent").string()});
    form_ = std::make_unique<TMainForm>();
    form_->FormCreate();
    about_ = std::make_unique<TAboutBox>(form_->FNls.get());
    // Waits up to 2 s for the main window to become visible.
    RunUntil([] { return MainWindow() != nullptr; }, 2s);
  }
  void TearDown() override {
    // The form is destroyed as a form, but its object is kept, following the rule stated on Forms.
    if (form_) form_->FormDestroy();
    about_.reset();
    if (form_) form_->Hide();
    QtApplication::Forms.push_back(std::move(form_));
    QtApplication::Applications.push_back(std::move(app_));
    // Windows of this test (the help window) do not carry over.
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    // dir_ is still empty when SetUp skipped.
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void Choose(const char* language) {
    // Finds the item named after the language plus 1 under Volbajazyka1 and runs the form's
    // language handler with it.
    form_->LanguageClick(*static_cast<TMenuItem*>(form_->Volbajazyka1->FindChild(std::string(language) + "1")));
  }
  std::string Common(const char* language, int key) const {
    // Reads the text with this number from the Common section of the test folder's language file,
    // or ? when it is missing.
    return TIniFile((dir_ / ("VAgent." + std::string(language))).string()).ReadString("Common", std::to_string(key), "?");
  }

  fs::path dir_;
  std::unique_ptr<TApplication> app_;
  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<TAboutBox> about_;
};

}  // namespace

TEST_F(Desktop, HideThenShowPutsTheMainWindowBackWhereItWasAndInsideTheScreen) {
  QMainWindow* window = MainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(OnScreen(*window)) << "first shown inside the screen";
  struct Case {
    QPoint placed, expected;
  };
  const QRect area = Available();
  // In the second case the window is placed at right-100, bottom-50. Its frame's right and bottom
  // edges must then land on the last column and row of the available area, because right() and
  // bottom() are one less than the edge.
  const Case cases[] = {
      {{21, 32}, {21, 32}},
      // Half off the screen's bottom right: moved in, as little as needed.
      {{area.right() - 100, area.bottom() - 50},
       {area.right() + 1 - window->frameGeometry().width(), area.bottom() + 1 - window->frameGeometry().height()}},
  };
  for (const Case& c : cases) {
    window->move(c.placed);
    // Moves reach the window system later, so the loop waits until the new position is reported
    // before hiding.
    RunUntil([&] { return window->pos() == c.placed; }, 1s);
    form_->Hide();
    RunUntil([&] { return !window->isVisible(); }, 1s);
    form_->Show();
    RunUntil([&] { return window->isVisible(); }, 1s);
    // One more pass lets the placement made while showing settle before the frame is read.
    QApplication::processEvents();
    EXPECT_EQ(window->frameGeometry().topLeft(), c.expected);
    EXPECT_TRUE(OnScreen(*window));
  }
}

TEST_F(Desktop, MenuSeparatorsCarryNoText) {
  int separators = 0;
  for (QAction* action : MainWindow()->findChildren<QAction*>())
    if (action->isSeparator()) {
      ++separators;
      EXPECT_TRUE(action->text().isEmpty()) << action->text().toStdString();
    }
  EXPECT_GE(separators, 1) << "the help menu has one";
}

TEST_F(Desktop, TheHelpWindowFitsTheScreen) {
  Application->HelpCommand(hcContents);
  QWidget* help = nullptr;
  // help is assigned inside the condition, so it holds the window once it is found.
  ASSERT_TRUE(RunUntil([&] { return (help = TopLevel("HelpWindow")) != nullptr; }, 2s));
  EXPECT_TRUE(OnScreen(*help)) << help->frameGeometry().width() << "x" << help->frameGeometry().height() << " at "
                               << help->x() << "," << help->y();
}

TEST_F(Desktop, HelpOpenedWithF1InADialogTakesClicksAndSearchesWhileTheDialogStaysOpen) {
  for (auto* open : {form_->VpisuLogu1, form_->tovn1}) {
    SCOPED_TRACE(open->Name());
    WithDialog([&] { open->Click(); }, [&](QDialog& dialog) {
      EXPECT_FALSE(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
      ASSERT_NE(dialog.windowHandle()->transientParent(), nullptr) << "a dialog of the main window";
      // F1 goes to the dialog's window, so the help must open while the modal dialog stays open.
      QTest::keyClick(dialog.windowHandle(), Qt::Key_F1);
      QWidget* help = nullptr;
      ASSERT_TRUE(RunUntil([&] { return (help = TopLevel("HelpWindow")) != nullptr; }, 2s));
      auto* page = help->findChild<QTextBrowser*>("Page");
      // Each dialog opens its own help page.
      const std::string expected = open == form_->VpisuLogu1 ? "log-settings.html" : "billing.html";
      EXPECT_EQ(page->source().fileName().toStdString(), expected);
      Shot(std::string("help-over-") + (open == form_->VpisuLogu1 ? "log" : "billing"));
      // A click on "Using help" and a search with Enter reach the window.
      ClickAsTheUser(*help->findChild<QPushButton*>("Usinghelp"));
      EXPECT_TRUE(RunUntil([&] { return page->source().fileName() == "using-help.html"; }, 2s));
      auto* keyword = help->findChild<QLineEdit*>("Keyword");
      keyword->clear();
      keyword->setFocus();
      TypeAsTheUser(*keyword, "IPAllow");
      // The first hit, the settings file's keyword, opens where the word
      // stands, not at the top of the page.
      EXPECT_TRUE(RunUntil([&] { return page->source().fileName() == "settings-file.html"; }, 2s))
          << page->source().toString().toStdString();
      EXPECT_EQ(page->textCursor().selectedText(), "IPAllow");
      // A cursor past character 500 shows the page was not merely opened at its top.
      EXPECT_GT(page->textCursor().position(), 500);
      EXPECT_TRUE(page->viewport()->rect().contains(page->cursorRect())) << "the hit is in view";
      EXPECT_TRUE(dialog.isVisible()) << "the dialog is still open";
      // Hidden so that the next dialog's F1 must bring the help window up again for TopLevel to
      // find it.
      help->hide();
    });
  }
}

TEST_F(Desktop, OpenInBrowserWithoutABrowserSaysSo) {
  // No browser and nothing that would start one.
  const QByteArray path = qgetenv("PATH");
  // PATH names a folder inside the test folder that is never created, so no program can be found
  // through it.
  qputenv("PATH", (dir_ / "no-programs").string().c_str());
  qunsetenv("BROWSER");
  qunsetenv("DEFAULT_BROWSER");
  Application->HelpCommand(hcContents);
  QWidget* help = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (help = TopLevel("HelpWindow")) != nullptr; }, 2s));
  // click() calls the button directly; the message box that follows is looked up by its object
  // name.
  help->findChild<QPushButton*>("Openinbrowser")->click();
  QWidget* box = nullptr;
  EXPECT_TRUE(RunUntil([&] { return (box = help->findChild<QMessageBox*>("NoBrowser")) && box->isVisible(); }, 2s));
  Shot("help-no-browser");
  if (box) box->close();
  qputenv("PATH", path);
}

TEST_F(Desktop, TheFolderChooserOpensWithTheSelectedFolderInView) {
  // Among many, in a hidden folder as the mail library's default work folder is.
  const fs::path many = dir_ / ".cache";
  // Eighty folders, folder100 to folder179, so folder165 sits far enough down that the tree must
  // scroll to show it.
  for (int i = 0; i < 80; ++i) fs::create_directories(many / ("folder" + std::to_string(100 + i)));
  std::string path = (many / "folder165").string();
  TFSetDir chooser(path, form_->FNls.get());
  form_->CenterOverMainForm(chooser);
  WithDialog([&] { chooser.ShowModal(); }, [&](QDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>();
    ASSERT_NE(tree, nullptr);
    auto* model = static_cast<QFileSystemModel*>(tree->model());
    EXPECT_TRUE(RunUntil([&] { return model->filePath(tree->currentIndex()).endsWith("folder165"); }, 3s));
    // Half a second more for scrolling to finish after the selection is set.
    RunUntil([] { return false; }, 500ms);
    EXPECT_TRUE(tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex())))
        << "the selected folder is in view";
    Shot("folder-chooser");
  });
}

TEST_F(Desktop, EveryDialogSpeaksTheChosenLanguageWholeAndUnclipped) {
  // A line is selected before the line viewer is opened by double click.
  form_->ListBox1->SetItemIndex(0);
  struct Case {
    const char* name;
    std::function<void()> open;
  };
  const Case cases[] = {
      {"about", [&] { static_cast<TMenuItem*>(form_->MainMenu1->FindChild("Oaplikaci1"))->Click(); }},
      {"log-settings", [&] { form_->VpisuLogu1->Click(); }},
      {"line-viewer", [&] { form_->ListBox1DblClick(); }},
      {"billing", [&] { form_->tovn1->Click(); }},
      {"serial-port", [&] { form_->Volbasriovhoportu1->Click(); }},
      {"services", [&] { form_->StartItem->Click(); }},
  };
  for (const char* language : {"Cz", "De", "Eng", "Spa"}) {
    // Every dialog is opened again after each language change, so its texts are checked in all
    // four languages.
    Choose(language);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(language) + " " + c.name);
      WithDialog(c.open, [&](QDialog& dialog) {
        for (QWidget* w : dialog.findChildren<QWidget*>()) {
          if (!w->isVisibleTo(&dialog) || !HasText(*w)) continue;
          // A control narrower than its size hint cuts its text off.
          EXPECT_GE(w->width(), w->sizeHint().width()) << "clipped: " << w->metaObject()->className() << " \""
                                                       << w->property("text").toString().toStdString() << "\"";
        }
        if (std::string(c.name) == "about") {
          // Key 1000 of the Common section must be the about dialog's title, and key 1003 must
          // appear as one label's full text.
          EXPECT_EQ(dialog.windowTitle().toStdString(), Common(language, 1000));
          bool notice = false;
          for (QLabel* label : dialog.findChildren<QLabel*>())
            notice |= label->text().toStdString() == Common(language, 1003);
          EXPECT_TRUE(notice) << "the notice line in " << language;
        }
        Shot(std::string("dialog-") + c.name + "-" + language);
      });
    }
  }
}
