// agentk9-full-read: how long the mail-gateway library takes to read every
// mailbox, for one count of messages spread two ways: 500 mailboxes of 200
// messages and one mailbox of 100,000. A full read should cost about the
// same for both. Prints, per layout, the first full read (each message
// typed and numbered) and a second one (numbers known).
// Usage: agentk9-full-read [MESSAGES]   (default 100000)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "vesta/agentk9.h"

namespace {

constexpr const char* kMessage = "From: gateway@example.com\nSubject: SMS\n\nCall me\n";

bool MakeMaildir(const std::string& path, int messages) {
  for (const char* sub : {"", "/tmp", "/new", "/cur"})
    if (mkdir((path + sub).c_str(), 0700) != 0) return false;
  for (int i = 0; i < messages; ++i) {
    const std::string name = path + "/new/1700000000.M" + std::to_string(i) + ".bench";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    const bool written = write(fd, kMessage, std::char_traits<char>::length(kMessage)) > 0;
    if (close(fd) != 0 || !written) return false;
  }
  return true;
}

// A configuration of `mailboxes` Maildirs of `each` messages below folder.
bool MakeLayout(const std::string& folder, int mailboxes, int each) {
  if (mkdir(folder.c_str(), 0700) != 0) return false;
  std::string config = "[transport]\n";
  for (int m = 0; m < mailboxes; ++m) {
    const std::string maildir = folder + "/box" + std::to_string(m);
    if (!MakeMaildir(maildir, each)) return false;
    config += "[mailbox]\nname = Box " + std::to_string(m) + "\nnumber = " +
              std::to_string(1000 + m) + "\nmaildir = " + maildir + "\n";
  }
  FILE* file = std::fopen((folder + "/agentk9.conf").c_str(), "w");
  if (!file) return false;
  const bool written = std::fputs(config.c_str(), file) >= 0;
  return std::fclose(file) == 0 && written;
}

// Seconds of one confirmed full read; negative on a refusal.
double TimedFullRead() {
  const auto start = std::chrono::steady_clock::now();
  TK9Mailbox* head = nullptr;
  TK9ReadRequest request{};
  request.Mode = K9_READ_ALL;
  if (NactiZmenyVeSchrankach(&head, &request) != 0) return -1;
  const auto end = std::chrono::steady_clock::now();
  PotvrdPreneseniZmenVeSchrankach(&head);
  return std::chrono::duration<double>(end - start).count();
}

bool Measure(const std::string& root, const char* label, int mailboxes, int each) {
  const std::string folder = root + "/" + label;
  if (!MakeLayout(folder, mailboxes, each)) {
    std::fprintf(stderr, "cannot make the mailboxes in %s\n", folder.c_str());
    return false;
  }
  const std::string config = folder + "/agentk9.conf", work = folder + "/work";
  if (InicializaceK9Komunikace(config.c_str(), "", work.c_str(), "") != 0) {
    std::fprintf(stderr, "the library refused %s\n", config.c_str());
    return false;
  }
  const double first = TimedFullRead(), second = TimedFullRead();
  DeInicializaceK9Komunikace();
  std::printf("%-28s %4d x %6d  first full read %7.3f s  second %7.3f s\n", label, mailboxes,
              each, first, second);
  return first >= 0 && second >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (messages < 500) {
    std::fprintf(stderr, "usage: %s [MESSAGES >= 500]\n", argv[0]);
    return 2;
  }
  char pattern[] = "/tmp/agentk9-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string root = pattern;
  const bool ok = Measure(root, "spread-over-500-mailboxes", 500, messages / 500) &&
                  Measure(root, "one-mailbox", 1, messages);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return ok ? 0 : 1;
}
