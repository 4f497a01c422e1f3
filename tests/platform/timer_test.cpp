/*
 * Checks TTimer against the virtual backend, whose clock moves only through AdvanceMs, so firing
 * times come out exact; also checks the day-count date encoding and the file name helpers.
 */
#include "platform/core/timer.h"

#include <gtest/gtest.h>

#include "platform/core/application.h"
#include "platform/virtual/virtual_backend.h"

class TimerTest : public ::testing::Test {
 protected:
  VirtualBackend backend_;
  // backend_ is declared first, so it exists before app_ is built on it.
  TApplication app_{backend_, {"/tmp/x"}};
};

TEST_F(TimerTest, EnablingARunningTimerKeepsItsCountdown) {
  TTimer t(1000);
  std::vector<int64_t> fired;
  t.OnTimer = [&] { fired.push_back(backend_.ElapsedMs()); };
  t.SetEnabled(true);
  backend_.AdvanceMs(600);
  t.SetEnabled(true);
  backend_.AdvanceMs(1500);
  // Re-enabling at 600 kept the deadline at 1000, so within 2100 ms the timer fires at 1000 and
  // 2000.
  EXPECT_EQ(fired, (std::vector<int64_t>{1000, 2000}));
}

TEST_F(TimerTest, ChangingTheIntervalOfARunningTimerStartsItAnew) {
  TTimer t(1000);
  std::vector<int64_t> fired;
  t.OnTimer = [&] { fired.push_back(backend_.ElapsedMs()); };
  t.SetEnabled(true);
  backend_.AdvanceMs(600);
  t.SetInterval(300);
  backend_.AdvanceMs(700);
  // The new 300 ms interval counts from the change at 600, so it fires at 900 and 1200 within 1300
  // ms.
  EXPECT_EQ(fired, (std::vector<int64_t>{900, 1200}));
}

TEST_F(TimerTest, ATimerStoppedByItsOwnHandlerFiresOnce) {
  TTimer t(100);
  int count = 0;
  t.OnTimer = [&] {
    ++count;
    t.SetEnabled(false);
  };
  t.SetEnabled(true);
  backend_.AdvanceMs(1000);
  EXPECT_EQ(count, 1);
}

TEST(DateTime, DaysSince30December1899) {
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDate(2000, 1, 1), 36526.0);
  TimeOfDay t = DecodeTime(EncodeDate(2026, 12, 11) + EncodeTime(23, 59, 59, 999));
  EXPECT_EQ(t.Hour, 23);
  EXPECT_EQ(t.Minute, 59);
  EXPECT_EQ(t.Second, 59);
  EXPECT_EQ(t.Millisecond, 999);
}

TEST(FileNames, SettingsFileBesideTheExecutable) {
  EXPECT_EQ(ChangeFileExt("/opt/vesta/agent.exe", ".INI"), "/opt/vesta/agent.INI");
  EXPECT_EQ(ChangeFileExt("build/vesta-agent", ".INI"), "build/vesta-agent.INI");
  // A dot in a folder name is not an extension.
  EXPECT_EQ(ChangeFileExt("/a.b/vesta-agent", ".INI"), "/a.b/vesta-agent.INI");
  EXPECT_EQ(ExtractFileDir("/opt/vesta/agent"), "/opt/vesta");
}
