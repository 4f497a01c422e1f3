/*
 * Test helpers for the agentk9 library. TempFolder gives each fixture a fresh folder, and Maildir
 * changes mail folders the way a delivery agent and a mail reader would. Agentk9Test writes a
 * configuration naming those folders, initialises the library on it and reads mailbox lists back
 * through ReadBlock. Read keeps the head of the last list in head_ so that Confirm confirms that
 * same list, and TearDown shuts the library down after each test.
 */
#include "agentk9_fixture.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

TempFolder::TempFolder() {
  // mkdtemp replaces the Xs in place, so the pattern must be a writable array; it creates the
  // folder with mode 0700.
  char pattern[] = "/tmp/agentk9-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code form keeps the destructor from throwing when the folder cannot be removed.
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A file that cannot be opened reads as an empty string.
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // A folder that cannot be read gives an empty list, since the error is only recorded.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

Maildir::Maildir(std::string path) : path_(std::move(path)) {
  // The root is made first so that its subfolders can be made. Folders already present are fine,
  // since mkdir's result is ignored.
  for (const char* sub : {"", "/tmp", "/new", "/cur"}) mkdir((path_ + sub).c_str(), 0700);
}

std::string Maildir::Deliver(const std::string& content) {
  const std::string unique =
      "1700000000.M" + std::to_string(++delivered_) + "P" + std::to_string(getpid()) + ".test";
  WriteFile(path_ + "/tmp/" + unique, content);
  // Writing into tmp and then renaming into new means a reader never finds a half-written message.
  std::filesystem::rename(path_ + "/tmp/" + unique, path_ + "/new/" + unique);
  return unique;
}

std::string Maildir::FileOf(const std::string& unique) const {
  for (const char* sub : {"/new/", "/cur/"})
    for (const std::string& name : FileNames(path_ + sub))
      if (name == unique || name.rfind(unique + ":", 0) == 0) return path_ + sub + name;
  return "";
}

void Maildir::SetFlags(const std::string& unique, const std::string& flags) {
  // The new name carries the info prefix 2, and the flags, so flags S give unique:2,S. A unique
  // that is not found makes rename throw.
  std::filesystem::rename(FileOf(unique), path_ + "/cur/" + unique + ":2," + flags);
}

void Maildir::Remove(const std::string& unique) { std::filesystem::remove(FileOf(unique)); }

namespace sample {

std::string Sms(const std::string& text) {
  return "From: +420603123456 <sms@example.com>\nSubject: SMS\n"
         "Content-Type: text/plain; charset=UTF-8\n\n" +
         text + "\n";
}

namespace {
std::string WithAttachment(const std::string& mediaType) {
  return "From: gateway@example.com\nMIME-Version: 1.0\n"
         "Content-Type: multipart/mixed; boundary=\"b1\"\n\n"
         "preamble\n--b1\nContent-Type: text/plain\n\nsee the attachment\n"
         "--b1\nContent-Type: " +
         mediaType +
         "\nContent-Transfer-Encoding: base64\n\n"
         "AAAA\n--b1--\n";
}
}  // namespace

std::string Voice() { return WithAttachment("audio/x-wav; name=\"v.wav\""); }
std::string Fax() { return WithAttachment("application/pdf; name=\"f.pdf\""); }

}  // namespace sample

void Agentk9Test::SetUp() {
  workDirectory_ = temp_.Path() + "/work";
  configPath_ = temp_.Path() + "/agentk9.conf";
}

void Agentk9Test::TearDown() { DeInicializaceK9Komunikace(); }

std::string Agentk9Test::WriteConfig(const std::string& transportLines,
                                     const std::vector<MailboxSpec>& mailboxes) {
  std::string text = "# test configuration\n[transport]\nsendmail = " + temp_.Path() +
                     "/sendmail\nsms_spool = " + temp_.Path() + "/sms\n" + transportLines + "\n";
  for (const MailboxSpec& mailbox : mailboxes) {
    const std::string path = temp_.Path() + "/maildir-" + mailbox.Number;
    // try_emplace keeps the Maildir already made for a number when the configuration is written
    // again.
    boxes_.try_emplace(mailbox.Number, path);
    text += "[mailbox]\nname = " + mailbox.Name + "\nnumber = " + mailbox.Number +
            "\nmaildir = " + path + "\n\n";
  }
  WriteFile(configPath_, text);
  return configPath_;
}

int32_t Agentk9Test::Init(const std::string& transportLines) {
  if (!std::filesystem::exists(configPath_)) WriteConfig(transportLines);
  return InicializaceK9Komunikace(configPath_.c_str(), "user", workDirectory_.c_str(), "secret");
}

void Agentk9Test::Restart() {
  DeInicializaceK9Komunikace();
  // ASSERT_EQ in a void function ends the test on a failed restart.
  ASSERT_EQ(
      0, InicializaceK9Komunikace(configPath_.c_str(), "user", workDirectory_.c_str(), "secret"));
}

Maildir& Agentk9Test::Box(const std::string& number) { return boxes_.at(number); }

int32_t ReadRequest(TK9Mailbox** head, int32_t mode) {
  TK9ReadRequest request{};
  request.Mode = mode;
  return NactiZmenyVeSchrankach(head, &request);
}

int32_t Agentk9Test::Read(int32_t mode, std::vector<MailboxView>& list) {
  const int32_t result = ReadRequest(&head_, mode);
  list = ReadBlock(head_);
  return result;
}

std::vector<MailboxView> Agentk9Test::ReadAll() {
  std::vector<MailboxView> list;
  // EXPECT_EQ lets the test go on with whatever list was read when the call fails.
  EXPECT_EQ(0, Read(K9_READ_ALL, list));
  return list;
}

std::vector<MailboxView> Agentk9Test::ReadChanges() {
  std::vector<MailboxView> list;
  EXPECT_EQ(0, Read(K9_READ_CHANGES, list));
  return list;
}

int32_t Agentk9Test::Confirm() { return PotvrdPreneseniZmenVeSchrankach(&head_); }
