#include "platform/systemd/systemd_unit.h"

namespace {

// Characters systemd refuses in an executable's name, or that change the
// meaning of a line.
bool ExpressibleInUnit(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '\\') return false;
  return true;
}

// '%' starts a specifier in both settings.
std::string EscapeSpecifiers(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

}  // namespace

bool ServiceUnitText(const std::string& executable, std::string& unit) {
  if (!ExpressibleInUnit(executable)) return false;
  const size_t slash = executable.rfind('/');
  std::string folder = slash == 0 ? "/" : executable.substr(0, slash);
  // The line's trailing blanks would be cut off the folder.
  if (folder.back() == ' ' || executable.back() == '/') return false;
  unit =
      "[Unit]\n"
      "Description=Vesta Agent\n"
      "After=network.target\n"
      "\n"
      "[Service]\n"
      "Type=notify\n"
      "ExecStart=\"" + EscapeSpecifiers(executable) + "\" /service\n"
      "WorkingDirectory=" + EscapeSpecifiers(folder) + "\n"
      "Restart=on-failure\n"
      "RestartSec=5\n"
      // A descriptor for every client connection: thousands at once.
      "LimitNOFILE=65536\n"
      // A main loop that hangs stops its pings: systemd restarts it.
      "WatchdogSec=30s\n"
      "SupplementaryGroups=dialout\n"
      // The mail gateway's default work folder is $XDG_CACHE_HOME/vesta-agent:
      // root's own cache folder lies under ProtectHome=, so systemd makes
      // /var/cache/vesta-agent for it, private to the service.
      "CacheDirectory=vesta-agent\n"
      "CacheDirectoryMode=0700\n"
      "Environment=XDG_CACHE_HOME=/var/cache\n"
      // No NoNewPrivileges: the mail transport's sendmail may be setgid.
      // Run as root, the filters below do not imply it (they would for a
      // User= without CAP_SYS_ADMIN). The serial devices stay reachable:
      // no PrivateDevices, no DevicePolicy.
      "ProtectHome=read-only\n"
      // What it writes lives beside it (the billing file, the settings
      // file), also in a home folder, which is read-only otherwise.
      "ReadWritePaths=\"" + EscapeSpecifiers(folder) + "\"\n"
      "PrivateTmp=true\n"
      "ProtectKernelTunables=true\n"
      "ProtectControlGroups=true\n"
      "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK\n"
      "\n"
      "[Install]\n"
      "WantedBy=multi-user.target\n";
  return true;
}
