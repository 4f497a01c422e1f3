// The real libDESKSrvr.so through its exported functions only, as the agent
// calls them: without a display every call just keeps its data; on a
// (virtual) display the panel shows what was put, its buttons post the
// message given to DESK_Init through the window record, DESK_GetCommand
// hands each record out once, and DESK_DeInit closes and forgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <cstring>
#include <string>
#include <vector>

#include "desk_records.h"
#include "vesta/desksrvr.h"

namespace {

// One message that the library posted through the window record's callback.
struct Posted {
  void* Window;
  unsigned Message;
  intptr_t WParam, LParam;
};
// Record fills this, and each test clears it first.
std::vector<Posted> posted;

// Has the callback signature of TDeskWindow, so posted lists every post the library makes, in
// order.
void Record(void* window, unsigned int message, intptr_t wParam, intptr_t lParam) {
  posted.push_back({window, message, wParam, lParam});
}

// Only the address matters: the library must hand it back as the window of each post.
int windowMarker = 0;
const TDeskWindow kWindow{Record, &windowMarker};
// Not the agent's number: the library must use the one it was given.
constexpr unsigned kMessage = 0x8200;

}  // namespace

// Runs first, before any QApplication exists in this process.
TEST(PanelWithoutADisplay, KeepsDataShowsNothingAndHandsOutNoCommand) {
  // Once any QApplication exists, the library no longer runs without a display, so this test only
  // means something when it runs first or alone.
  if (QCoreApplication::instance())
    GTEST_SKIP() << "run alone to see the library without a display";
  posted.clear();
  DESK_Init(const_cast<TDeskWindow*>(&kWindow), kMessage);
  const TInfo info = InfoWithBase(10);
  DESK_PutInfo(&info);
  const TStavLinek states[] = {{8, {0, 0}, DESK_FLAG_CLIP}};
  DESK_PutStates(1, states);
  DESK_PutCLIP(10, "\x01");
  DESK_PutAccLine("line");
  // What a careless caller might hand over is ignored.
  DESK_PutStates(-1, states);
  DESK_PutStates(1, nullptr);
  DESK_PutLines(-1, "1234");
  DESK_PutLines(1, nullptr);
  DESK_PutInfo(nullptr);
  DESK_PutPorts(nullptr);
  DESK_PutCLIP(10, nullptr);
  DESK_PutFront(0, nullptr);
  DESK_PutAccLine(nullptr);
  DESK_PutShorts(nullptr, nullptr);
  DESK_GetCommand(1, nullptr);
  // A null text list with a valid rectangle is ignored as well.
  DESK_Users(TRect{0, 0, 300, 200}, nullptr);
  TStates command;
  // Filling with 0xAA exposes every byte that GetCommand leaves unwritten.
  std::memset(&command, 0xAA, sizeof command);
  DESK_GetCommand(1, &command);
  TStates expected{};
  // With nothing to hand out, the record is code 255 and all other bytes are zero.
  expected.Command = 255;
  EXPECT_EQ(std::memcmp(&command, &expected, sizeof command), 0) << "code 255, every other byte 0";
  DESK_DeInit();
  // No post was made, because without a display there are no buttons to press.
  EXPECT_TRUE(posted.empty());
}

// Creates one QApplication for the whole process, on the first SetUp that finds a display. Every
// test then starts from a fresh DESK_Init.
class PanelOnADisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QCoreApplication::instance()) {
      if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
      // Static, so argc and argv outlive the application, which keeps references to them.
      static int argc = 1;
      static char name[] = "panel_exports_test";
      static char* argv[] = {name, nullptr};
      static QApplication app(argc, argv);
    }
    posted.clear();
    DESK_Init(const_cast<TDeskWindow*>(&kWindow), kMessage);
    // Lets the panel opened by DESK_Init become visible before a test looks for it.
    QApplication::processEvents();
  }
  void TearDown() override {
    // Guarded because SetUp may have skipped before any application existed, and TearDown still
    // runs after a skip.
    if (QCoreApplication::instance()) DESK_DeInit();
  }

  // Only a visible top-level window counts as found, so a closed panel reads as nullptr.
  static QWidget* Window(const char* name) {
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
  }
  template <typename T>
  static T* Find(const char* window, const char* child) {
    QWidget* w = Window(window);
    return w ? w->findChild<T*>(child) : nullptr;
  }
  static void Click(const char* button) {
    auto* b = Find<QPushButton>("DeskPanel", button);
    ASSERT_NE(b, nullptr) << button;
    b->click();
    // Lets the click's post reach Record before the caller checks posted.
    QApplication::processEvents();
  }
  // The lParam of a post is the parameter that redeems its command.
  static TStates Take(intptr_t parameter) {
    TStates command{};
    DESK_GetCommand(static_cast<int>(parameter), &command);
    return command;
  }
  static std::vector<std::string> Items(const char* list) {
    std::vector<std::string> items;
    auto* w = Find<QListWidget>("DeskPanel", list);
    for (int i = 0; w && i < w->count(); ++i) items.push_back(w->item(i)->text().toStdString());
    return items;
  }
  static std::string Cell(QTableWidget* table, int row, int column) {
    auto* item = table ? table->item(row, column) : nullptr;
    // "?" marks a missing table or cell, so a mismatch fails the check instead of dereferencing
    // null.
    return item ? item->text().toStdString() : "?";
  }
  // Ports 10 to 12: idle, ringing with caller 061, on hold.
  static void PutThreePorts() {
    // Base 10 with three ports gives rows 10, 11 and 12.
    const TInfo info = InfoWithBase(10);
    DESK_PutInfo(&info);
    const TPortStruct ports = PortCount(3);
    DESK_PutPorts(&ports);
    // States 0, 8 and 3 are idle, ringing and on hold. Only port 11 carries the caller flag.
    const TStavLinek states[] = {{0, {0, 0}, 0}, {8, {0, 0}, DESK_FLAG_CLIP}, {3, {0, 0}, 0}};
    DESK_PutStates(3, states);
    // Digit codes 10, 6 and 1 read as "061", and the zero ends them.
    const char clip[] = {10, 6, 1, 0};
    DESK_PutCLIP(11, clip);
  }
};

TEST_F(PanelOnADisplay, ACommandIsPostedWithTheGivenMessageAndHandedOutOnce) {
  ASSERT_NE(Window("DeskPanel"), nullptr) << "DESK_Init opens the panel";
  Click("Speaker");
  // Speaker and Park post commands 0 and 9.
  Click("Park");
  ASSERT_EQ(posted.size(), 2u);
  for (const Posted& p : posted) {
    EXPECT_EQ(p.Window, &windowMarker) << "the window of the record given to DESK_Init";
    EXPECT_EQ(p.Message, kMessage);
    EXPECT_EQ(p.WParam, 0);
  }
  EXPECT_NE(posted[0].LParam, posted[1].LParam);
  // Taking the later post first shows that records are found by parameter, not by queue order.
  EXPECT_EQ(Take(posted[1].LParam).Command, 9) << "taken in any order";
  EXPECT_EQ(Take(posted[0].LParam).Command, 0);
  EXPECT_EQ(Take(posted[0].LParam).Command, 255) << "handed out once";
}

TEST_F(PanelOnADisplay, IndexedCommandsCarryTheQueuePositionAndTheHeldPort) {
  PutThreePorts();
  // With no queue data yet, TakeNext posts nothing.
  Click("TakeNext");
  EXPECT_TRUE(posted.empty()) << "no call waits";
  TFront front{};
  const uint8_t queue[] = {2, 1, 1, 0, 0};
  std::memcpy(front.Bytes, queue, sizeof queue);
  DESK_PutFront(10, &front);
  Click("TakeNext");
  Click("FromHold");
  ASSERT_EQ(posted.size(), 2u);
  const TStates next = Take(posted[0].LParam);
  EXPECT_EQ(next.Command, 5);
  EXPECT_EQ(next.Data[0], 0) << "the first in the queue";
  const TStates held = Take(posted[1].LParam);
  EXPECT_EQ(held.Command, 8);
  // Index 2 is the third row, port 12, the one on hold.
  EXPECT_EQ(held.Data[0], 2) << "the first port on hold, by index";
}

TEST_F(PanelOnADisplay, ShowsWhatTheAgentPuts) {
  PutThreePorts();
  // Each extension takes four bytes, and zeros end the shorter one: "10" and "2001".
  const char numbers[] = {'1', '0', 0, 0, '2', '0', '0', '1'};
  DESK_PutLines(2, numbers);
  DESK_PutAccLine("first");
  DESK_PutAccLine("second");
  auto* ports = Find<QTableWidget>("DeskPanel", "Ports");
  ASSERT_NE(ports, nullptr);
  ASSERT_EQ(ports->rowCount(), 3);
  EXPECT_EQ(Cell(ports, 0, 0), "10");
  EXPECT_EQ(Cell(ports, 2, 0), "12");
  EXPECT_EQ(Cell(ports, 1, 1), "ringing");
  EXPECT_EQ(Cell(ports, 1, 2), "061");
  EXPECT_EQ(Cell(ports, 2, 1), "on hold");
  EXPECT_EQ(Items("Extensions"), (std::vector<std::string>{"10", "2001"}));
  EXPECT_EQ(Items("Billing"), (std::vector<std::string>{"second", "first"})) << "newest first";
}

TEST_F(PanelOnADisplay, DeInitClosesThePanelAndForgetsEverything) {
  PutThreePorts();
  Click("Speaker");
  ASSERT_EQ(posted.size(), 1u);
  DESK_DeInit();
  EXPECT_EQ(Window("DeskPanel"), nullptr);
  EXPECT_EQ(Take(posted[0].LParam).Command, 255) << "a command not taken is forgotten";
  DESK_Init(const_cast<TDeskWindow*>(&kWindow), kMessage);
  auto* ports = Find<QTableWidget>("DeskPanel", "Ports");
  ASSERT_NE(ports, nullptr);
  // A fresh DESK_Init shows no rows, so the earlier ports were forgotten, not just hidden.
  EXPECT_EQ(ports->rowCount(), 0);
}

TEST_F(PanelOnADisplay, TheUsersWindowTakesTheRectangleAndTheLanguageTexts) {
  PutThreePorts();
  const char numbers[] = {'1', '1', 0, 0, '2', '0', '0', '1'};
  DESK_PutLines(2, numbers);
  struct Case {
    const char* Name;
    std::vector<const char*> Lines;
    TRect Rect;
    int Height;
    std::string Title, Mailboxes, States;
  } cases[] = {
      {"texts given",
       {"197=Vermittlung", "198=Postfachnummern", "199=Portzustände", "x=not numbered"},
       {50, 60, 400, 300},
       300,
       "Vermittlung",
       "Postfachnummern",
       "Portzustände"},
      {"no texts, a small rectangle", {}, {30, 40, 10, 10}, 150, "Call control", "Mailbox numbers", "Port states"},
  };
  // The first case names the window and both headers from texts keyed 197 to 199. The second has
  // no texts, so the English words apply and the height grows to 150 because the 10 by 10
  // rectangle is too small.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TDeskTextList texts{static_cast<int32_t>(c.Lines.size()), c.Lines.data()};
    DESK_Users(c.Rect, &texts);
    QWidget* users = Window("DeskUsers");
    ASSERT_NE(users, nullptr);
    // Left, top, width and height, never smaller than the window needs.
    EXPECT_EQ(users->geometry().topLeft(), QPoint(c.Rect.Left, c.Rect.Top));
    // Right and Bottom act as width and height here. Width may grow past Right but never shrink
    // below it.
    EXPECT_GE(users->geometry().width(), c.Rect.Right);
    EXPECT_EQ(users->geometry().height(), c.Height);
    EXPECT_EQ(users->windowTitle().toStdString(), c.Title);
    auto* mailboxes = users->findChild<QTableWidget*>("Mailboxes");
    auto* states = users->findChild<QTableWidget*>("PortStates");
    ASSERT_NE(mailboxes, nullptr);
    ASSERT_NE(states, nullptr);
    EXPECT_EQ(mailboxes->horizontalHeaderItem(0)->text().toStdString(), c.Mailboxes);
    EXPECT_EQ(states->horizontalHeaderItem(1)->text().toStdString(), c.States);
    // The two extensions put earlier give two mailbox rows.
    EXPECT_EQ(mailboxes->rowCount(), 2);
  }
}
