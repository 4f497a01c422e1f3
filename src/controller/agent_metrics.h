#pragma once
// What the agent counts for an operator who watches it from outside: plain
// numbers, raised where things happen and only read by the pages that
// show them. Counters only go up; they start at 0 with the process.
#include <cstdint>
#include <string>

#include "platform/system/datetime.h"

// How a client request was answered.
enum TClientAnswer { caStoredState, caBillingList, caCache, caForwarded, caAnswerKinds };
// Why a client request was dropped before the exchange answered it.
enum TRequestDrop { rdQueueFull, rdLinkDown, rdQueueRestart, rdDropKinds };
// Why a connection was refused as it came (the order of TTurnAway).
enum TRefusal { rfNotAllowed, rfTooManyClients, rfTooManyFromAddress, rfNoDescriptors, rfKinds };

struct TAgentMetrics {
  TDateTime StartedAt = 0;
  // When the line was last declared failed or restored (StartedAt before).
  TDateTime LinkChangedAt = 0;

  uint64_t LinkFailures = 0, LinkRecoveries = 0;
  // Every frame written, repeats included; the repeats alone.
  uint64_t FramesSent = 0, FramesRetransmitted = 0;
  uint64_t FramesReceived = 0, CrcErrors = 0;
  // Waits for an answer that ended without one.
  uint64_t TimeOuts = 0;
  uint64_t RequestsDropped[rdDropKinds] = {};

  uint64_t ClientsAccepted = 0;
  uint64_t ClientsRefused[rfKinds] = {};
  uint64_t ClientRequests[caAnswerKinds] = {};
  uint64_t CacheHits = 0, CacheMisses = 0;

  uint64_t BillingRecords = 0, BillingWriteFailures = 0;
  // Records written on the day BillingDay (a date-time's whole days).
  uint64_t BillingToday = 0;
  int BillingDay = 0;
  std::string LastBillingRecord;
  TDateTime LastBillingAt = 0;

  // Messages from the exchange and local traps, handed to the mail gateway.
  uint64_t MailsSent = 0, MailsRefused = 0, TrapsSent = 0, TrapsRefused = 0;

  void NoteLinkChange(TDateTime now, bool failed) {
    ++(failed ? LinkFailures : LinkRecoveries);
    LinkChangedAt = now;
  }
  void NoteBillingRecord(TDateTime now, const std::string& text) {
    const int day = static_cast<int>(now);
    if (day != BillingDay) BillingToday = 0;
    BillingDay = day;
    ++BillingToday;
    ++BillingRecords;
    LastBillingRecord = text;
    LastBillingAt = now;
  }
  // A mail gateway's result: 0 = sent.
  static void NoteSent(int result, uint64_t& sent, uint64_t& refused) { ++(result == 0 ? sent : refused); }
};
