#pragma once
// A temporary folder with Maildir trees, a configuration file naming them
// and a work directory; the library initialised on them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "block_view.h"
#include "vesta/agentk9.h"

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
std::vector<std::string> FileNames(const std::string& folder);  // sorted, dot files too

// A Maildir as a delivery agent and a mail reader would change it.
class Maildir {
 public:
  explicit Maildir(std::string path);
  const std::string& Path() const { return path_; }

  // Delivered through tmp/ into new/; returns the unique name.
  std::string Deliver(const std::string& content);
  // Moved into cur/ (or renamed there) with these flags.
  void SetFlags(const std::string& unique, const std::string& flags);
  void Remove(const std::string& unique);
  std::string FileOf(const std::string& unique) const;  // path of its file

 private:
  std::string path_;
  int delivered_ = 0;
};

namespace sample {
std::string Sms(const std::string& text = "Call me");
std::string Voice();
std::string Fax();
}  // namespace sample

struct MailboxSpec {
  std::string Name, Number;
};

class Agentk9Test : public ::testing::Test {
 protected:
  // Mailboxes 201 "Reception" and 202 "Sales" unless told otherwise.
  void SetUp() override;
  void TearDown() override;

  std::string WriteConfig(const std::string& transportLines = "",
                          const std::vector<MailboxSpec>& mailboxes = {{"Reception", "201"},
                                                                       {"Sales", "202"}});
  // Writes the configuration first unless the test wrote one.
  int32_t Init(const std::string& transportLines = "");
  void Restart();

  Maildir& Box(const std::string& number);

  // A list read; its head is kept for Confirm.
  int32_t Read(int32_t mode, std::vector<MailboxView>& list);
  std::vector<MailboxView> ReadAll();      // mode 1, success expected
  std::vector<MailboxView> ReadChanges();  // mode 3, success expected
  int32_t Confirm();                       // the last list read

  TempFolder temp_;
  std::string configPath_, workDirectory_;
  std::map<std::string, Maildir> boxes_;
  TK9Mailbox* head_ = nullptr;
};

int32_t ReadRequest(TK9Mailbox** head, int32_t mode);
