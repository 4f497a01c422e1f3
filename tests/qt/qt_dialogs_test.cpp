// Each dialog opened from its menu in the real Qt build, and closed again as
// a user would (Escape). With VESTA_SHOTS set to a folder, a screenshot of
// each goes there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "controller/main_form.h"
#include "dialogs/about_box.h"
#include "dialogs/dir_dialog.h"
#include "platform/core/application.h"
#include "platform/qt/qt_backend.h"
#include "platform/virtual/virtual_service_manager.h"

namespace fs = std::filesystem;

namespace {

// Saves a picture of the whole screen under the VESTA_SHOTS folder, and does nothing without that
// variable.
void Shot(const std::string& name) {
  const char* folder = std::getenv("VESTA_SHOTS");
  if (!folder) return;
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Opens a dialog through open(); a timer finds the modal window, lets
// inspect look at it, takes its picture and presses Escape in it. Returns
// the modal window's title, or "" when none came up.
std::string OpenAndEscape(const std::string& name, const std::function<void()>& open,
                          const std::function<void(QWidget&)>& inspect = nullptr) {
  std::string title;
  // Armed before open(), because open() runs the modal loop and returns only when the dialog
  // closes; after 500 ms the timer acts inside that loop.
  QTimer::singleShot(500, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    title = modal->windowTitle().toStdString();
    if (inspect) inspect(*modal);
    Shot(name);
    // Queued so the dialog closes once this callback returns, which ends the loop that open() is
    // waiting in.
    QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
  });
  open();
  return title;
}

// Every control shows whole inside its window: none sticks out past an edge.
void ExpectControlsInside(QWidget& dialog) {
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    // Hidden controls and separate windows are skipped; only what is drawn inside the dialog is
    // checked.
    if (!w->isVisibleTo(&dialog) || w->isWindow()) continue;
    // The control's rectangle in the dialog's own coordinates, to compare with the dialog's rect.
    const QRect inDialog(w->mapTo(&dialog, QPoint(0, 0)), w->size());
    EXPECT_TRUE(dialog.rect().contains(inDialog))
        << w->metaObject()->className() << " \"" << w->property("text").toString().toStdString()
        << "\" at " << inDialog.x() << "," << inDialog.y() << " " << inDialog.width() << "x" << inDialog.height()
        << " outside " << dialog.width() << "x" << dialog.height();
  }
}

// The settings menu with its speed submenu open, for the screenshots.
void ShotOfMenu(TMainForm& form) {
  if (!std::getenv("VESTA_SHOTS")) return;
  QMainWindow* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<QMainWindow*>(w); main && main->isVisible()) window = main;
  if (!window) return;
  QList<QAction*> menus = window->menuBar()->actions();
  // The second entry of the menu bar is taken as the settings menu.
  if (menus.size() < 2) return;
  QMenu* settings = menus[1]->menu();
  settings->popup(window->mapToGlobal(QPoint(60, 20)));
  QApplication::processEvents();
  for (QAction* a : settings->actions())
    if (a->menu() && a->text() == QString::fromStdString(form.N57600->Parent()->Caption())) {
      settings->setActiveAction(a);
      a->menu()->popup(settings->mapToGlobal(QPoint(settings->width(), settings->actionGeometry(a).top())));
    }
  // The popups only draw while events run, so a nested exec keeps them up until the picture is
  // taken and quit ends it.
  QTimer::singleShot(500, [] {
    Shot("menu");
    QApplication::quit();
  });
  QApplication::exec();
  settings->hide();
}

}  // namespace

TEST(QtDialogs, EachDialogOpensFromItsMenuAndClosesWithEscape) {
  if (!DisplayAvailable()) GTEST_SKIP() << "no display";
  fs::path dir = fs::temp_directory_path() / ("vesta-qt-dialogs-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy(std::string(VESTA_SOURCE_DIR) + "/resources/help", dir / "help", fs::copy_options::recursive);
  // No Lang line unless VESTA_LANG names a language; that language's file is then copied in and
  // the line appended.
  std::ofstream(dir / "vesta-agent.INI") << "[Set]\r\nIPBind=127.0.0.1\r\nIPPort=0\r\n"
                                            "Port=/nonexistent/tty:19200,N,8,1\r\n";
  const char* lang = std::getenv("VESTA_LANG");
  if (lang) {
    fs::copy_file(std::string(VESTA_SOURCE_DIR) + "/lang/VAgent." + lang, dir / ("VAgent." + std::string(lang)));
    std::ofstream(dir / "vesta-agent.INI", std::ios::app) << "Lang=" << lang << "\r\n";
  }
  int argc = 1;
  char arg0[] = "vesta-agent";
  char* argv[] = {arg0, nullptr};
  {
    // The block ends the backend, application and form before the test folder is removed.
    QtBackend backend(argc, argv, true);
    TApplication app(backend, {(dir / "vesta-agent").string()});
    TMainForm form;
    form.FormCreate();
    TAboutBox about(form.FNls.get());
    QApplication::processEvents();
    // A line is selected before the cases run, since the line viewer is opened by double click on
    // the list.
    form.ListBox1->SetItemIndex(0);
    EXPECT_FALSE(QApplication::windowIcon().isNull()) << "the program's icon is linked in";
    // A menu item shows a check box only while it is ticked.
    int ticked = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
      for (QAction* action : window->findChildren<QAction*>()) {
        // A checkable item must also be checked, so none shows an empty check box.
        EXPECT_EQ(action->isCheckable(), action->isChecked()) << action->text().toStdString();
        ticked += action->isChecked();
      }
    EXPECT_GE(ticked, 1) << "the speed of the port string is ticked";
    // The three tray pictures must load from the compiled-in resources.
    for (const char* icon : {":/icons/tray0.png", ":/icons/tray1.png", ":/icons/tray2.png"})
      EXPECT_FALSE(QPixmap(icon).isNull()) << icon;

    struct Case {
      std::string name;
      std::function<void()> open;
    };
    const Case cases[] = {
        {"log-settings", [&] { form.VpisuLogu1->Click(); }},
        {"line-viewer", [&] { form.ListBox1->DblClick(); }},
        {"about", [&] { static_cast<TMenuItem*>(form.MainMenu1->FindChild("Oaplikaci1"))->Click(); }},
        {"billing", [&] { form.tovn1->Click(); }},
        {"serial-port", [&] { form.Volbasriovhoportu1->Click(); }},
        {"mail-gateway", [&] { form.Mail6021->Click(); }},
        {"traps", [&] { form.LoklnTrapy1->Click(); }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_FALSE(OpenAndEscape(c.name, c.open, ExpectControlsInside).empty()) << "no modal window came up";
      // After Escape no modal window remains, so the next case starts from the main window.
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog is gone";
    }
    // The services dialog under systemd (the double of it) and without.
    auto services = std::make_unique<VirtualServiceManager>();
    // The reference stays usable after the backend takes ownership, so the test can change the
    // double between openings and read its calls.
    VirtualServiceManager& unit = *services;
    unit.Unit = {true, stOnDemand, true};
    backend.SetServiceManager(std::move(services));
    for (bool systemd : {true, false}) {
      SCOPED_TRACE(systemd ? "systemd" : "desktop session");
      unit.SystemdPresent = systemd;
      EXPECT_FALSE(OpenAndEscape(systemd ? "services" : "services-desktop", [&] { form.StartItem->Click(); },
                                 [systemd](QWidget& dialog) {
                                   auto* tabs = dialog.findChild<QTabWidget*>();
                                   ASSERT_NE(tabs, nullptr);
                                   EXPECT_EQ(tabs->count(), 2);
                                   // Only one of the two tabs shows: the first without systemd,
                                   // the second with it, and the shown one is current.
                                   EXPECT_EQ(tabs->isTabVisible(0), !systemd);
                                   EXPECT_EQ(tabs->isTabVisible(1), systemd);
                                   EXPECT_EQ(tabs->currentIndex(), systemd ? 1 : 0);
                                   auto radios = tabs->widget(1)->findChildren<QRadioButton*>();
                                   ASSERT_EQ(radios.size(), 2);
                                   // The unit starts on demand; unasked, Automatic stays.
                                   EXPECT_EQ(radios[0]->isChecked(), !systemd);
                                   EXPECT_EQ(radios[1]->isChecked(), systemd);
                                 })
                       .empty());
    }
    // Across both openings, the only call recorded is a single query; nothing else was asked of
    // the double.
    EXPECT_EQ(unit.Calls, (std::vector<std::string>{"query"})) << "Escape changes nothing";

    std::string path = dir.string();
    TFSetDir dirDialog(path, form.FNls.get());
    form.CenterOverMainForm(dirDialog);
    EXPECT_FALSE(OpenAndEscape("directory", [&] { dirDialog.ShowModal(); }).empty());
    // The path is passed by reference, and Escape leaves it as it was.
    EXPECT_EQ(path, dir.string()) << "Escape leaves the path";

    // Does anything only with VESTA_SHOTS set.
    ShotOfMenu(form);
    Application->HelpCommand(hcContents);
    QApplication::processEvents();
    // The help window gets 300 ms of a running event loop for its picture, then quit returns from
    // exec.
    QTimer::singleShot(300, [] {
      Shot("help");
      QApplication::quit();
    });
    QApplication::exec();
    // The form is destroyed before the application and backend leave scope at the block's end.
    form.FormDestroy();
  }
  fs::remove_all(dir);
}
