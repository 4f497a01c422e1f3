#pragma once
// A recording stand-in for the mail-gateway library, with read results
// built as blocks in the contract's record layout.
#include <condition_variable>
#include <cstdint>
#include <mutex>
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

// The sending calls may come from another thread than the rest, as the
// contract allows: what they touch is guarded.
struct FakeK9 {
  FakeK9();
  ~FakeK9();
  // withMessageId: the library has PosliStavovouZpravuId.
  static TK9Functions Functions(bool withMessageId = true);

  // Every call in order: "debug 31", "init cfg|user|dir|secret", "quick",
  // "read 1", "reread 1", "confirm one", "confirm all",
  // "send I|address|subject|text|49" (either sending call), "stop", "deinit".
  std::vector<std::string> Calls;
  int32_t InitResult = 0, QuickResult = 1, ReadResult = 0, RereadResult = 0, SendResult = 0;
  std::vector<uint8_t> List;    // the list a read returns; empty: no mailbox
  std::vector<uint8_t> Reread;  // the record a re-read returns; empty: none
  int Count(const std::string& prefix) const;
  // The Message-ID of each send, in order ("" from PosliStavovouZpravu).
  std::vector<std::string> MessageIds() const;

  // Sends hang, as with a sendmail that does not answer, until released
  // or stopped (ZastavAkci, which makes them return K9_ERR_STOPPED); at
  // most 10 s, so that a test cannot hang.
  void BlockSends();
  void ReleaseSends();
  // Sends that have begun, finished or not.
  int SendsBegun() const;

  // For the stand-in functions.
  mutable std::mutex Mutex;
  std::condition_variable Wake;
  bool Blocking = false, Stopped = false;
  int Begun = 0;
  std::vector<std::string> Ids;
};
