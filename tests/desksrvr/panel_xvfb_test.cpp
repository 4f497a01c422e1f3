// The real operator panel in the real agent on a (virtual) display, against
// the real simulated exchange: the operator types a number and clicks, and
// the exchange receives the call-control requests.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../integration/child_process.h"
#include "codec/digit_codes.h"
#include "controller/main_form.h"
#include "platform/core/application.h"
#include "platform/system/ini_file.h"
#include "platform/qt/qt_backend.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Formats the bytes as upper-case two-digit hex separated by single spaces, so {18, 0} gives "12
// 00". The four-byte buffer holds a space, two digits and the terminator.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char byte[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", bytes[i]);
    text += byte;
  }
  return text;
}

// The '#' request for one piece of a number dialled at port 0.
std::string DialRequest(const std::string& piece) {
  // The request has ten bytes: the leading byte, a zero byte, then eight bytes that EncodeDigits
  // fills from the piece. The brackets match how the exchange's "calls" reply lists each request
  // it received.
  std::vector<uint8_t> request = {18, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EncodeDigits(piece, 8, request.data() + 2);
  return "[" + Hex(request) + "]";
}

class PanelAgainstExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named by the process id, so each test process gets its own, and it is emptied
    // first in case an earlier run left it behind.
    dir_ = fs::temp_directory_path() / ("vesta-desk-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Copies the English language file into the working folder, where both tests load it.
    fs::copy_file(std::string(VESTA_SOURCE_DIR) + "/lang/VAgent.Eng", dir_ / "VAgent.Eng");
  }
  void TearDown() override {
    // The exchange process is released before its working folder is removed.
    exchange_.reset();
    fs::remove_all(dir_);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  std::string StartExchange() {
    // Starts the simulated exchange in the test folder with its output going to exchange.out.
    // Callers read exchange.out.err when it fails to start.
    exchange_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{std::string(VESTA_BINARY_DIR) + "/vesta-exchange", "--path-file",
                                 Path("line.path"), "--control", "unix:" + Path("control.sock"),
                                 "--no-traffic"},
        Path("exchange.out"), dir_.string());
    // Polls for up to 5 s until the exchange has written its line path and created the control
    // socket, then returns that path with line endings stripped. An empty string means the
    // exchange did not come up in time.
    for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
      std::string path = ReadWholeFile(Path("line.path"));
      while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
      if (!path.empty() && fs::exists(Path("control.sock"))) return path;
      std::this_thread::sleep_for(20ms);
    }
    return "";
  }

  std::string AskExchange(const std::string& command) {
    // Opens one connection per command, writes the command with a newline, and returns what a
    // single read delivers, up to 2048 bytes. Returns "" if connecting, writing or reading fails.
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", Path("control.sock").c_str());
    const std::string line = command + "\n";
    char reply[2048];
    ssize_t n = -1;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        write(s, line.data(), line.size()) == static_cast<ssize_t>(line.size()))
      n = read(s, reply, sizeof reply);
    close(s);
    return n > 0 ? std::string(reply, static_cast<size_t>(n)) : "";
  }

  // Runs the event loop until done() or the time is up.
  static bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // Each round processes pending Qt events for up to 50 ms, checks done(), then sleeps 10 ms.
    // done() is checked once more after the deadline, so a condition met in the last round still
    // counts.
    for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }

  static std::string LogText(TMainForm& form) {
    std::string text;
    // Joins the agent's log list lines, one per line, so they can be searched and printed on
    // failure.
    for (const auto& item : form.ListBox1->Items()) text += item + "\n";
    return text;
  }

  static int Count(const std::string& text, const std::string& needle) {
    int n = 0;
    // The search resumes one character past each hit, so overlapping matches also count.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }

  static QWidget* Panel() {
    // The panel is the visible top-level window named DeskPanel. The function returns null until
    // the agent shows it.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "DeskPanel" && w->isVisible()) return w;
    return nullptr;
  }

  static void Shot(const std::string& name) {
    // Screenshots of the whole primary screen are saved only when VESTA_SHOTS names a folder;
    // otherwise nothing happens.
    const char* folder = std::getenv("VESTA_SHOTS");
    if (folder)
      QGuiApplication::primaryScreen()->grabWindow(0).save(
          QString::fromStdString(std::string(folder) + "/" + name + ".png"));
  }

  fs::path dir_;
  std::unique_ptr<ChildProcess> exchange_;
};

}  // namespace

TEST_F(PanelAgainstExchange, TypingANumberAndClickingReachTheExchangeAsCallControlRequests) {
  // Without a display the test is skipped rather than failed.
  if (!DisplayAvailable()) GTEST_SKIP() << "no display (xvfb-run is not installed)";
  const std::string line = StartExchange();
  ASSERT_NE(line, "") << ReadWholeFile(Path("exchange.out.err"));
  // The INI, with CRLF line ends, is written under the application path passed to TApplication. It
  // points the agent's serial port at the exchange's line path and sets DESK=1.
  std::ofstream(Path("vesta-agent.INI"), std::ios::binary)
      << "[Set]\r\nLang=Eng\r\nPort=" << line << ":19200,N,8,1\r\nIPBind=127.0.0.1\r\nIPPort=0\r\n"
      << "ReadUct=0\r\nDESK=1\r\n";
  int argc = 1;
  char arg0[] = "vesta-agent";
  char* argv[] = {arg0, nullptr};
  {
    // The backend, app and form live in this block, so they are destroyed before TearDown removes
    // the folder.
    QtBackend backend(argc, argv, true);
    TApplication app(backend, {Path("vesta-agent")});
    TMainForm form;
    form.FormCreate();
    ASSERT_TRUE(form.FDeskActive) << "the panel library beside the executable loads";
    QWidget* panel = nullptr;
    QTableWidget* ports = nullptr;
    ASSERT_TRUE(RunUntil([&] {
      panel = Panel();
      ports = panel ? panel->findChild<QTableWidget*>("Ports") : nullptr;
      // The panel counts as ready once its Ports table has more than two rows and the log holds at
      // least two "<COM Port states" entries.
      return ports && ports->rowCount() > 2 && Count(LogText(form), "<COM Port states") >= 2;
    }, 15s)) << "the panel shows the ports";
    // A call comes in: its caller data are read when the flag rises
    // between two port state answers.
    ASSERT_EQ(AskExchange("port 2 8 1 0601234567").substr(0, 2), "ok");
    ASSERT_TRUE(RunUntil([&] { return ports->item(2, 2) && !ports->item(2, 2)->text().isEmpty(); }, 10s))
        << "the caller of the ringing port is shown; the agent's log:\n" << LogText(form);
    EXPECT_EQ(ports->item(2, 1)->text().toStdString(), "ringing");
    EXPECT_EQ(ports->item(2, 2)->text().toStdString(), "0601234567");
    Shot("desk-panel");

    // Empties the exchange's list of call requests, so the later count covers only the clicks
    // below.
    ASSERT_EQ(AskExchange("calls clear").substr(0, 2), "ok");
    auto* field = panel->findChild<QLineEdit*>("DialField");
    auto* dial = panel->findChild<QPushButton*>("Dial");
    auto* speaker = panel->findChild<QPushButton*>("Speaker");
    ASSERT_TRUE(field && dial && speaker);
    // Typing fills the dial field. Dial and then Speaker must produce three requests in all: two
    // dial pieces and one more.
    QTest::keyClicks(field, "0601234567");
    QTest::mouseClick(dial, Qt::LeftButton);
    QTest::mouseClick(speaker, Qt::LeftButton);
    std::string calls;
    EXPECT_TRUE(RunUntil([&] {
      calls = AskExchange("calls");
      return calls.find("3 call commands") != std::string::npos;
    }, 10s)) << calls;
    // The ten-digit number goes out in pieces of at most eight digits, "06012345" then "67",
    // followed by the Speaker click's request. The three must appear in this order.
    const std::string expected = DialRequest("06012345") + " " + DialRequest("67") + " [12 00 53]";
    EXPECT_NE(calls.find(expected), std::string::npos) << calls << "\nexpected " << expected;
    // FormDestroy runs inside the block, before the backend and app go away.
    form.FormDestroy();
  }
}

// Runs the same fixture once for each language name given at the end of the file.
class PanelInLanguage : public PanelAgainstExchange, public ::testing::WithParamInterface<const char*> {};

TEST_P(PanelInLanguage, TheWindowsSpeakTheLanguageAndAFailedLinkShowsTheDataStaleUntilItIsBack) {
  if (!DisplayAvailable()) GTEST_SKIP() << "no display (xvfb-run is not installed)";
  const std::string line = StartExchange();
  ASSERT_NE(line, "") << ReadWholeFile(Path("exchange.out.err"));
  const std::string language = GetParam();
  // English is already in the folder from SetUp, so only other languages are copied beside it.
  if (language != "Eng") fs::copy_file(std::string(VESTA_SOURCE_DIR) + "/lang/VAgent." + language, dir_ / ("VAgent." + language));
  // Expected texts come from the same language file the agent loads, section Texty, so the checks
  // follow whatever that file says. "?" marks a missing key.
  const TIniFile words(Path(("VAgent." + language).c_str()));
  auto text = [&words](int number) { return QString::fromStdString(words.ReadString("Texty", std::to_string(number), "?")); };
  // The link fails after two silent waits of 0.3 s, and is tried again 1 s later.
  std::ofstream(Path("vesta-agent.INI"), std::ios::binary)
      << "[Set]\r\nLang=" << language << "\r\nPort=" << line << ":19200,N,8,1\r\nIPBind=127.0.0.1\r\nIPPort=0\r\n"
      << "ReadUct=0\r\nDESK=1\r\n[Timer]\r\nMaxTick=3\r\nMaxError=2\r\nMaxErrorTick=10\r\n";
  int argc = 1;
  char arg0[] = "vesta-agent";
  char* argv[] = {arg0, nullptr};
  {
    QtBackend backend(argc, argv, true);
    TApplication app(backend, {Path("vesta-agent")});
    TMainForm form;
    form.FormCreate();
    ASSERT_TRUE(form.FDeskActive);
    QWidget* panel = nullptr;
    QTableWidget* ports = nullptr;
    ASSERT_TRUE(RunUntil([&] {
      panel = Panel();
      ports = panel ? panel->findChild<QTableWidget*>("Ports") : nullptr;
      // Here readiness only needs row 0's state cell to be filled.
      return ports && ports->rowCount() > 2 && ports->item(0, 1);
    }, 15s));
    // The title, the state header, the Dial button and the idle port's state must all be in the
    // chosen language.
    EXPECT_EQ(panel->windowTitle(), text(DESK_TEXT_PANEL_TITLE));
    EXPECT_EQ(ports->horizontalHeaderItem(1)->text(), text(DESK_TEXT_STATE));
    EXPECT_EQ(panel->findChild<QPushButton*>("Dial")->text(), text(DESK_TEXT_DIAL));
    EXPECT_EQ(ports->item(0, 1)->text(), text(DESK_TEXT_IDLE));
    // The call-control window, once the mailbox list came: in the language,
    // its headers whole, every port's state.
    auto* extensions = panel->findChild<QListWidget*>("Extensions");
    // The call-control window is opened only after the Extensions list has entries, because its
    // mailbox rows are compared with that list's count.
    ASSERT_TRUE(RunUntil([&] { return extensions && extensions->count() > 0; }, 10s));
    form.Callcentrum1Click();
    QWidget* users = nullptr;
    ASSERT_TRUE(RunUntil([&] {
      // If several visible DeskUsers windows are found, the last one is taken.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "DeskUsers" && w->isVisible()) users = w;
      return users != nullptr;
    }, 5s));
    EXPECT_EQ(users->windowTitle(), text(DESK_TEXT_USERS_TITLE));
    auto* mailboxes = users->findChild<QTableWidget*>("Mailboxes");
    auto* states = users->findChild<QTableWidget*>("PortStates");
    ASSERT_TRUE(mailboxes && states);
    EXPECT_EQ(mailboxes->rowCount(), extensions->count());
    EXPECT_EQ(mailboxes->horizontalHeaderItem(0)->text(), text(DESK_TEXT_MAILBOXES));
    EXPECT_EQ(states->horizontalHeaderItem(1)->text(), text(DESK_TEXT_PORT_STATES));
    // Each column must be at least as wide as its size hint, so that no header is cut.
    for (QTableWidget* table : {mailboxes, states})
      for (int column = 0; column < table->columnCount(); ++column)
        EXPECT_GE(table->horizontalHeader()->sectionSize(column), table->horizontalHeader()->sectionSizeHint(column))
            << table->objectName().toStdString() << " column " << column;
    ASSERT_GT(states->rowCount(), 2);
    // Every row of the port state table must have a state text.
    for (int row = 0; row < states->rowCount(); ++row)
      EXPECT_FALSE(states->item(row, 1)->text().isEmpty()) << "row " << row;
    Shot("desk-users-" + language);
    users->close();

    // A call is talked; then the exchange falls silent.
    ASSERT_EQ(AskExchange("port 2 2 1 0800123123").substr(0, 2), "ok");
    ASSERT_TRUE(RunUntil([&] { return ports->item(2, 2) && ports->item(2, 1)->text() == text(DESK_TEXT_TALKING); }, 10s));
    // Silencing the exchange lets the agent's link fail under the short timer settings written
    // above.
    ASSERT_EQ(AskExchange("silence on").substr(0, 2), "ok");
    auto* stale = panel->findChild<QLabel*>("Stale");
    ASSERT_NE(stale, nullptr);
    ASSERT_TRUE(RunUntil([&] { return stale->isVisible(); }, 10s)) << LogText(form);
    // The note reads the no-data text, a space and a time, and its last eight characters must
    // parse as HH:mm:ss.
    EXPECT_TRUE(stale->text().startsWith(text(DESK_TEXT_NO_DATA_SINCE) + " ")) << stale->text().toStdString();
    EXPECT_TRUE(QTime::fromString(stale->text().right(8), "HH:mm:ss").isValid()) << stale->text().toStdString();
    EXPECT_EQ(ports->item(2, 1)->text(), text(DESK_TEXT_TALKING)) << "the last state is still shown";
    // The stale row keeps its last state text but loses the talking colour.
    EXPECT_NE(ports->item(2, 1)->background().color(), QColor(0xbb, 0xde, 0xfb)) << "greyed, not talking blue";
    const QString frozen = ports->item(2, 3)->text();
    // A predicate that is never true turns RunUntil into a 2.5 s wait that still processes events,
    // so a duration that kept running would change the cell.
    RunUntil([] { return false; }, 2500ms);
    EXPECT_EQ(ports->item(2, 3)->text(), frozen) << "the duration stands still";
    // Dialling is disabled while the data are stale.
    EXPECT_FALSE(panel->findChild<QPushButton*>("Dial")->isEnabled());
    Shot("desk-panel-stale-" + language);
    // The exchange answers again: live data, no note.
    ASSERT_EQ(AskExchange("silence off").substr(0, 2), "ok");
    // After silence off, the agent tries the link again, and the note must hide and Dial come back
    // within 15 s.
    EXPECT_TRUE(RunUntil([&] { return !stale->isVisible(); }, 15s)) << LogText(form);
    EXPECT_TRUE(panel->findChild<QPushButton*>("Dial")->isEnabled());
    Shot("desk-panel-" + language);
    form.FormDestroy();
  }
}

// Instantiates the language test for Czech and for English.
INSTANTIATE_TEST_SUITE_P(CzechAndEnglish, PanelInLanguage, ::testing::Values("Cz", "Eng"));
