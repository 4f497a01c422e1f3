// What an operator is told when a serial device cannot be opened or used.
#include "platform/system/serial_failure.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

TEST(DescribeSerialFailure, NamesTheDeviceTheReasonAndWhatToDo) {
  const std::string missing = "/dev/vesta-no-such-tty";
  // Each errno adds its standard message, and some add advice after a semicolon; -1 leaves only
  // the path.
  const std::pair<int, std::string> cases[] = {
      {ENOENT, missing + ": No such file or directory"},
      {EBUSY, missing + ": Device or resource busy; the line is in use by another program"},
      {ENOTTY, missing + ": Inappropriate ioctl for device; it is not a serial line"},
      {ENODEV, missing + ": No such device; the device has gone"},
      {EACCES, missing + ": Permission denied; the user running the agent must be in the device's group "
                         "(usually dialout)"},
      {-1, missing},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(DescribeSerialFailure(missing, error), text) << error;
}

TEST(DescribeSerialFailure, PermissionDeniedNamesTheGroupThatMayUseTheDevice) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("vesta-tty-" + std::to_string(getpid()))).string();
  // An empty regular file is enough, because the message looks only at the file's group and its
  // group permission bits.
  std::ofstream(path) << "";
  const group* own = getgrgid(getegid());
  ASSERT_NE(own, nullptr);
  const std::string name = own->gr_name;
  // With group read and write set, the advice names the file's group, which here is the test
  // user's effective group.
  ASSERT_EQ(chmod(path.c_str(), 0660), 0);
  EXPECT_EQ(DescribeSerialFailure(path, EACCES),
            path + ": Permission denied; the user running the agent must be in the device's group (" + name + ")");
  // A group that may not use it either is no help.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(DescribeSerialFailure(path, EACCES),
            path + ": Permission denied; the user running the agent must be in the device's group (usually dialout)");
  std::filesystem::remove(path);
}
