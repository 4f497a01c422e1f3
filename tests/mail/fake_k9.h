#pragma once
// A recording stand-in for the mail-gateway library, with read results
// built as blocks in the contract's record layout.
#include <cstdint>
#include <string>
#include <vector>

#include "mail/k9_functions.h"

struct FakeMessage {
  uint32_t Number;
  uint32_t Flags = 0;
};
struct FakeGroup {
  char Type;
  uint16_t Count;
  std::vector<FakeMessage> Messages;
};
struct FakeMailbox {
  std::string Name, Number;
  int32_t Status = 0;
  std::vector<FakeGroup> Groups;
};

// The records of mailboxes, the first at the start of the block, every
// reference an offset from there.
std::vector<uint8_t> BuildBlock(const std::vector<FakeMailbox>& mailboxes);

struct FakeK9 {
  FakeK9();
  ~FakeK9();
  static TK9Functions Functions();

  // Every call in order: "debug 31", "init cfg|user|dir|secret", "quick",
  // "read 1", "reread 1", "confirm one", "confirm all",
  // "send I|address|subject|text|49", "stop", "deinit".
  std::vector<std::string> Calls;
  int32_t InitResult = 0, QuickResult = 1, ReadResult = 0, RereadResult = 0, SendResult = 0;
  std::vector<uint8_t> List;    // the list a read returns; empty: no mailbox
  std::vector<uint8_t> Reread;  // the record a re-read returns; empty: none
  int Count(const std::string& prefix) const;
};
