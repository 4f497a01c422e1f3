/*
 * Tests TRequestQueue, the ordered queue of request keys, and TPendingRequests, records kept by
 * packet number. An own letter is keyed by the letter alone, and a client request by 'T' plus the
 * owner, such as "T1234". The tests fix the rules for duplicates, capacity and which entry is
 * dropped when full, alternating turns between client requests and own letters, urgent letters
 * queued first, and payload sizes.
 */
#include "controller/request_queue.h"

#include <gtest/gtest.h>

using Keys = std::vector<std::string>;

TEST(RequestQueue, OwnLettersAreQueuedOnceButSeriesAndCommandsRepeat) {
  TRequestQueue q;
  // 'A' is kept once, while 'p', '#', 'Y' and 's' are each kept twice.
  for (char c : {'A', 'A', 'p', 'p', '#', '#', 'Y', 'Y', 's', 's'}) q.Queue(c, 0);
  EXPECT_EQ(q.Keys(), (Keys{"A", "p", "p", "#", "#", "Y", "Y", "s", "s"}));
}

TEST(RequestQueue, KeysCompareWithoutLetterCase) {
  TRequestQueue q;
  q.Queue('s', 0);
  q.Queue('x', 0);
  // Queue returns false when it refuses an entry: 'S' is refused while 's' waits, and 'X' while
  // 'x' waits.
  EXPECT_FALSE(q.Queue('S', 0));
  EXPECT_FALSE(q.Queue('X', 0));
  EXPECT_EQ(q.Keys(), (Keys{"s", "x"}));
}

TEST(RequestQueue, ASecondClientRequestReplacesTheFirstAtTheEnd) {
  TRequestQueue q;
  const uint8_t first[] = {0, 25, 3};
  const uint8_t second[] = {14};
  // A second request from owner 1234 removes the first one and goes to the end, behind 'C'. It
  // carries only its own bytes, so Command is 14 and Length is 1.
  q.Queue('T', 1234, first, 3);
  q.Queue('C', 0);
  q.Queue('T', 1234, second, 1);
  ASSERT_EQ(q.Keys(), (Keys{"C", "T1234"}));
  // The first take returns 'C'.
  q.TakeNext();
  const auto next = q.TakeNext();
  const TRequestRecord& r = *next.Record;
  EXPECT_EQ(r.Letter, 'T');
  EXPECT_EQ(r.Command, 14);
  EXPECT_EQ(r.Owner, 1234);
  EXPECT_EQ(r.Length, 1);
}

TEST(RequestQueue, TheHundredAndFirstEntryPushesOutTheOldest) {
  TRequestQueue q;
  // After 101 entries the count stays at 100, and the value 0 was pushed out, so the oldest left
  // has the value 1.
  for (int i = 0; i < 101; ++i) q.Queue('p', i);
  EXPECT_EQ(q.Count(), 100);
  EXPECT_EQ(q.TakeNext().Value, 1);
}

TEST(RequestQueue, AFullQueueDropsItsOldestClientRequestAndSaysWhose) {
  const uint8_t request[] = {0x21};
  struct Case {
    const char* Name;
    char Newcomer;
    bool Queued;
  } cases[] = {{"an own letter", 'U', true}, {"a client", 'T', true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    TRequestQueue q;
    std::vector<int> dropped;
    q.OnClientDropped = [&](int owner) { dropped.push_back(owner); };
    q.Queue('C', 0);
    // Fills the queue with client requests from owners 1, 2, 3 and so on, until Count reaches
    // kMaxEntries.
    for (int owner = 1; q.Count() < TRequestQueue::kMaxEntries; ++owner) q.Queue('T', owner, request, 1);
    EXPECT_EQ(q.Queue(k.Newcomer, 500, request, 1), k.Queued);
    EXPECT_EQ(dropped, std::vector<int>{1});
    EXPECT_EQ(q.Keys().front(), "C") << "the agent's own letter stays";
    EXPECT_EQ(q.Count(), TRequestQueue::kMaxEntries);
  }
  // Nothing but own letters: a client finds no room.
  TRequestQueue own;
  // A queue holding only own letters has nothing to drop, so the client request is refused and 'p'
  // stays last.
  for (int i = 0; i < TRequestQueue::kMaxEntries; ++i) own.Queue('p', i);
  EXPECT_FALSE(own.Queue('T', 7, request, 1));
  EXPECT_EQ(own.Keys().back(), "p");
}

TEST(RequestQueue, AfterAClientAnOwnLetterThatWaitsGoesFirst) {
  const uint8_t request[] = {0x21};
  TRequestQueue q;
  // Taking a client request gives a waiting own letter the next turn: T1, U, T2, X, T3.
  q.Queue('T', 1, request, 1);
  q.Queue('T', 2, request, 1);
  q.Queue('T', 3, request, 1);
  q.Queue('U', 0);
  q.Queue('X', 0);
  std::vector<std::string> order;
  while (!q.Empty()) order.push_back(q.TakeNext().Key);
  EXPECT_EQ(order, (Keys{"T1", "U", "T2", "X", "T3"}));
  // A client's request that went out without the queue counts as a turn.
  q.Queue('T', 4, request, 1);
  q.Queue('S', 0);
  // A client request sent outside the queue still uses up the client turn, so 'S' goes out before
  // T4.
  q.NoteClientTransmitted();
  EXPECT_EQ(q.TakeNext().Key, "S");
}

// An own letter that cannot wait goes to the front, or is moved there; a
// full queue makes room for it by dropping its oldest client request.
TEST(RequestQueue, AnUrgentOwnLetterGoesFirst) {
  // QueueFirst('A') moves the queued 'A' to the front, and 'X' then goes ahead of it, leaving
  // lowercase 'x' in place: X, A, T7, x, U.
  TRequestQueue q;
  const uint8_t read[] = {2};
  q.Queue('T', 7, read, 1);
  q.Queue('x', 0);
  q.Queue('U', 0);
  q.Queue('A', 0);
  EXPECT_TRUE(q.QueueFirst('A'));
  EXPECT_TRUE(q.QueueFirst('X'));
  EXPECT_EQ(q.Keys(), (Keys{"X", "A", "T7", "x", "U"})) << "'X' is not the queued 'x'";
  EXPECT_EQ(q.TakeNext().Key, "X");

  TRequestQueue full;
  std::vector<int> dropped;
  full.OnClientDropped = [&](int owner) { dropped.push_back(owner); };
  // The queue is full of client requests only; QueueFirst drops owner 1 and puts 'A' at the front.
  for (int owner = 1; owner <= TRequestQueue::kMaxEntries; ++owner) full.Queue('T', owner, read, 1);
  EXPECT_TRUE(full.QueueFirst('A'));
  EXPECT_EQ(dropped, std::vector<int>{1});
  EXPECT_EQ(full.TakeNext().Key, "A");
}

TEST(RequestQueue, ClientRequestsThatARecordCannotHoldAreRefused) {
  TRequestQueue q;
  // Payloads of 513 and 0 bytes are refused, while 512 bytes is accepted.
  std::vector<uint8_t> big(513, 0);
  EXPECT_FALSE(q.Queue('T', 1, big.data(), 513));
  EXPECT_FALSE(q.Queue('T', 1, big.data(), 0));
  EXPECT_TRUE(q.Queue('T', 1, big.data(), 512));
  EXPECT_EQ(q.Count(), 1);
}

// Storing again under packet 7 overwrites the record, and Take removes it; a second Take, or an
// unknown number, gives null.
TEST(PendingRequests, OneRecordPerPacketNumberTakenOnce) {
  TPendingRequests p;
  const uint8_t a[] = {13};
  const uint8_t b[] = {2};
  p.Store(7, 'C', a, 1, 0);
  p.Store(7, 'I', b, 1, 0);
  EXPECT_EQ(p.Count(), 1);
  auto r = p.Take(7);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Letter, 'I');
  EXPECT_EQ(p.Take(7), nullptr);
  EXPECT_EQ(p.Take(8), nullptr);
}

TEST(PendingRequests, KeepsAtMost512Bytes) {
  TPendingRequests p;
  std::vector<uint8_t> big(600, 9);
  // 600 bytes are cut to 512, and the owner 5 is kept.
  p.Store(1, 'T', big.data(), 600, 5);
  auto r = p.Take(1);
  EXPECT_EQ(r->Length, 512);
  EXPECT_EQ(r->Owner, 5);
}
