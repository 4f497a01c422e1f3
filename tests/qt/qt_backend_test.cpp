// Each test runs in a process of its own (one Qt application each).
#include "platform/qt/qt_backend.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <cstdlib>
#include <string>

namespace {

std::string DispatcherOfAHeadlessBackend() {
  static char name[] = "qt_backend_tests";
  static char* argv[] = {name, nullptr};
  static int argc = 1;
  QtBackend backend(argc, argv, false);
  return QAbstractEventDispatcher::instance()->metaObject()->className();
}

}  // namespace

TEST(QtBackend, HeadlessRunsQtsOwnEventLoopAndLeavesTheEnvironmentAlone) {
  unsetenv("QT_NO_GLIB");
  EXPECT_EQ(DispatcherOfAHeadlessBackend(), "QEventDispatcherUNIX");
  EXPECT_EQ(std::getenv("QT_NO_GLIB"), nullptr);
}

TEST(QtBackend, AUsersChoiceOfEventLoopStands) {
  // An empty value lets Qt take GLib where it can.
  setenv("QT_NO_GLIB", "", 1);
  EXPECT_NE(DispatcherOfAHeadlessBackend(), "QEventDispatcherUNIX");
  ASSERT_NE(std::getenv("QT_NO_GLIB"), nullptr);
  EXPECT_STREQ(std::getenv("QT_NO_GLIB"), "");
}
