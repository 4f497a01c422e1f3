// settings-read: how long reading the agent's start-up keys takes from a
// settings file of 512 Ki lines, UTF-8 and code page 1250 (one byte that
// is not UTF-8 makes the whole file code page 1250). Prints the figures.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/ini_file.h"

namespace {

// Counts only the filler lines, which come after the [Set], [Timer] and [Filler] headers and their
// two keys.
constexpr int kLines = 512 * 1024;
// 13 [Set] keys and 13 [Timer] keys, so the heading reports 26 keys.
const char* const kKeys[] = {"Lang", "Port", "IPPort", "IPBind", "IPAllow", "IPMaxClients",
                             "IPMaxPerAddress", "IPIdleTimeout", "MaxCache", "ReadUct", "SendUct",
                             "UctFile", "DESK"};
const char* const kTimerKeys[] = {"Interval", "ANInterval", "ANTimeOut", "TrapInterval",
                                  "MSGInterval", "URInterval", "URIntervalBezDat", "SWInterval",
                                  "SWTimeOut", "Shorts", "MaxTick", "MaxError", "MaxErrorTick"};

// Binary mode keeps the CRLF endings as written; only Port and Interval have values, and every
// other key falls to its default.
void WriteFile(const std::string& path, bool cp1250) {
  std::ofstream out(path, std::ios::binary);
  out << "[Set]\r\nPort=COM1:19200,N,8,1\r\n[Timer]\r\nInterval=100\r\n[Filler]\r\n";
  for (int i = 0; i < kLines; ++i) out << "Key" << i << "=value " << i << "\r\n";
  if (cp1250) out << "Note=\xE8\r\n";  // 'č' in code page 1250
}

// The clock covers constructing TIniFile as well as the lookups, so loading the file is part of
// the time. WriteFile writes no [Prefix] section.
double ReadAllMs(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  TIniFile ini(path);
  size_t total = 0;
  for (const char* key : kKeys) total += ini.ReadString("Set", key, "").size();
  for (const char* key : kTimerKeys) total += static_cast<size_t>(ini.ReadInteger("Timer", key, 0));
  TStringList prefixes;
  ini.ReadSectionValues("Prefix", prefixes);
  const auto took = std::chrono::steady_clock::now() - start;
  // The summed results are printed on, so the reads have a use.
  if (total == 0) std::printf("(nothing read)\n");
  return std::chrono::duration<double, std::milli>(took).count();
}

}  // namespace

int main() {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("settings-read-" + std::to_string(::getpid()) + ".INI")).string();
  std::printf("settings file of %d lines, the %zu keys read at start-up:\n", kLines,
              std::size(kKeys) + std::size(kTimerKeys));
  // The same path is rewritten on each pass; the second adds the single code page 1250 byte.
  for (bool cp1250 : {false, true}) {
    WriteFile(path, cp1250);
    const auto size = std::filesystem::file_size(path);
    std::printf("  %-13s %6.1f MiB: %7.1f ms\n", cp1250 ? "code page 1250" : "UTF-8",
                static_cast<double>(size) / (1 << 20), ReadAllMs(path));
  }
  std::filesystem::remove(path);
  return 0;
}
