/*
 * Builds an operator message from a device path and an errno: the path, strerror's text and, for a
 * few codes, a hint on what to do. For access errors the hint names the device's group, or dialout
 * when no group can be named.
 */
#include "platform/system/serial_failure.h"

#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// The group that may use the device, when its mode lets the group in.
std::string DeviceGroup(const std::string& path) {
  struct stat st {};
  // Both the group read and group write bits must be set; otherwise no group is named.
  if (stat(path.c_str(), &st) != 0 || (st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
    return "";
  const group* g = getgrgid(st.st_gid);
  return g ? g->gr_name : "";
}

std::string Advice(const std::string& path, int error) {
  switch (error) {
    case EACCES:
    case EPERM: {
      const std::string group = DeviceGroup(path);
      return "; the user running the agent must be in the device's group (" +
             (group.empty() ? std::string("usually dialout") : group) + ")";
    }
    case EBUSY: return "; the line is in use by another program";
    case ENOTTY: return "; it is not a serial line";
    case ENODEV: return "; the device has gone";
    default: return "";
  }
}

}  // namespace

std::string DescribeSerialFailure(const std::string& path, int error) {
  // Zero and negative codes, such as SystemError's -1, give the path alone.
  if (error <= 0) return path;
  return path + ": " + std::strerror(error) + Advice(path, error);
}
