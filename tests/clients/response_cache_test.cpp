/*
 * Tests TResponseCache on its own: the Cache wrapper stores a request and its answer at a time
 * counted in ms, and Served looks the request up later, giving the stored bytes or an empty
 * vector. The cases fix each structure's validity, how the fixed-size ring overwrites and reuses
 * slots, that only the exact request bytes match, which requests and answer sizes are kept, and
 * that ClearCache leaves nothing servable.
 */
#include <gtest/gtest.h>

#include <vector>

#include "clients/response_cache.h"

using Bytes = std::vector<uint8_t>;

namespace {

// An hour after the monotonic clock's start.
int64_t At(int ms) { return 3600000 + ms; }

// Store and Served both go through At, so an entry's age is the difference of their atMs; stored
// at 0 and asked at 299 it is 299 ms old.
struct Cache {
  explicit Cache(int size) : c(size) {}
  void Store(const Bytes& request, const Bytes& answer, int atMs = 0) {
    c.StoreAnswer(request.data(), static_cast<int>(request.size()), static_cast<int>(answer.size()),
                  answer.data(), At(atMs));
  }
  // The answer served for the request at the time, or "none".
  Bytes Served(const Bytes& request, int atMs = 0) const {
    int slot = c.FindCachedAnswer(request.data(), static_cast<int>(request.size()), true, At(atMs));
    if (slot < 0) return {};
    const TCacheEntry& e = c.Entry(slot);
    return Bytes(e.Answer.begin(), e.Answer.begin() + e.AnswerLength);
  }
  TResponseCache c;
};

}  // namespace

TEST(ResponseCache, ValidityByStructureNumber) {
  struct Case {
    uint8_t Structure;
    int ValidMs;
  };
  // The structure is the request's second byte; structures 50 and 255 both get 10 ms.
  const Case cases[] = {{0, 3600000}, {1, 2000},  {2, 60000},  {3, 60000},  {4, 120000},
                        {10, 120000}, {11, 5000}, {12, 60000}, {15, 60000}, {16, 2000},
                        {17, 60000},  {21, 60000}, {22, 300},  {23, 60000}, {46, 60000},
                        {47, 300},    {48, 300},  {49, 300},   {50, 10},    {255, 10}};
  for (const auto& k : cases) {
    Cache cache(4);
    const Bytes request{0, k.Structure, 1};
    cache.Store(request, {0, k.Structure, 1, 9});
    // At ValidMs - 1 the answer is served, at exactly ValidMs it is stale: for structure 22, 299
    // ms serves and 300 ms does not.
    EXPECT_FALSE(cache.Served(request, k.ValidMs - 1).empty()) << int(k.Structure);
    EXPECT_TRUE(cache.Served(request, k.ValidMs).empty())
        << "structure " << int(k.Structure) << ": an age of exactly the validity is stale";
  }
}

TEST(ResponseCache, TheRingOverwritesItsOldestEntryAndNeverCountsPastItsSize) {
  Cache cache(3);
  // Four stores into three slots: the fourth wraps onto slot 0, so Next moves on to 1 and Count
  // stays 3.
  for (uint8_t i = 0; i < 4; ++i) cache.Store({0, 30, i}, {0, 30, i, static_cast<uint8_t>(10 + i)});
  EXPECT_EQ(cache.c.Count(), 3);
  EXPECT_EQ(cache.c.Next(), 1);
  EXPECT_TRUE(cache.Served({0, 30, 0}).empty()) << "the first entry was overwritten";
  for (uint8_t i = 1; i < 4; ++i) EXPECT_EQ(cache.Served({0, 30, i}), (Bytes{0, 30, i, static_cast<uint8_t>(10 + i)}));
}

TEST(ResponseCache, TheSameRequestAgainReplacesItsEntryAndRestartsItsValidity) {
  Cache cache(3);
  cache.Store({0, 30, 1}, {0, 1});
  cache.Store({0, 31, 1}, {0, 2});
  // Asked at 100000, the new answer is 41 s old and inside structure 30's 60 s, while {0,31,1}
  // from time 0 is 100 s old and stale.
  cache.Store({0, 30, 1}, {0, 3}, 59000);  // long stale-free: structure 30 lasts 60 s
  EXPECT_EQ(cache.c.Count(), 2) << "no second slot for one request";
  EXPECT_EQ(cache.Served({0, 30, 1}, 100000), (Bytes{0, 3})) << "validity counted from the new answer";
  EXPECT_TRUE(cache.Served({0, 31, 1}, 100000).empty());
}

TEST(ResponseCache, AStaleEntryIsStillReplacedInPlace) {
  Cache cache(2);
  cache.Store({0, 50, 1}, {0, 1});
  cache.Store({0, 50, 1}, {0, 2}, 5000);  // 10 ms validity: long stale
  EXPECT_EQ(cache.c.Count(), 1);
}

TEST(ResponseCache, ARequestIsServedOnlyTheAnswerToTheSameBytes) {
  struct Case {
    Bytes Stored, Asked;
    bool Served;
  } cases[] = {
      {{0, 30, 1, 7}, {0, 30, 1, 7}, true},
      {{0, 30, 1, 7}, {0, 30, 1}, false},    // only its beginning: another request
      {{0, 30, 1, 7}, {0, 30, 1, 7, 1}, false},
      {{0}, {0, 0, 0}, false},               // zero bytes beyond a shorter request
      {{0, 25}, {0, 25, 0}, false},
      {{0, 25, 0}, {0, 25}, false},
      {{0, 30, 1}, {0, 30, 2}, false},
  };
  for (const auto& k : cases) {
    Cache cache(4);
    cache.Store(k.Stored, {0, 5});
    EXPECT_EQ(!cache.Served(k.Asked).empty(), k.Served) << testing::PrintToString(k.Asked);
  }
}

TEST(ResponseCache, AReusedSlotKeepsNoTailOfItsFormerRequest) {
  Cache cache(1);
  // After the shorter request takes the only slot, the longer one's old tail bytes must not make a
  // longer request match it.
  cache.Store({0, 30, 1, 9, 9}, {0, 1});
  cache.Store({0, 31, 1}, {0, 2});  // takes the only slot
  EXPECT_TRUE(cache.Served({0, 31, 1, 9, 9}).empty())
      << "the answer to 0 31 1 must not pass for one to 0 31 1 9 9";
}

TEST(ResponseCache, OnlyStructureReadsThatFitAreKept) {
  Cache cache(4);
  // A write (first byte 1), the one-byte request {13} and a 513-byte answer are all refused, while
  // a 512-byte answer is kept and served whole.
  cache.Store({1, 30, 1, 5}, {0});
  cache.Store({13}, Bytes(17, 0));
  cache.Store({0, 30, 1}, Bytes(513, 0));  // a cut answer must never be served
  EXPECT_EQ(cache.c.Count(), 0);
  cache.Store({0, 30, 1}, Bytes(512, 7));
  EXPECT_EQ(cache.Served({0, 30, 1}).size(), 512u);
}

TEST(ResponseCache, AnEmptiedCacheServesNothingWhereverItsRingStands) {
  Cache cache(3);
  cache.Store({0, 30, 1}, {0, 1});
  cache.Store({0, 30, 2}, {0, 2});
  // Two stores leave Next at 2; clearing keeps it there yet serves neither entry, and a later
  // store is the only entry counted.
  cache.c.ClearCache();
  EXPECT_EQ(cache.c.Next(), 2);
  EXPECT_TRUE(cache.Served({0, 30, 1}).empty());
  EXPECT_TRUE(cache.Served({0, 30, 2}).empty());
  cache.Store({0, 30, 3}, {0, 3});
  EXPECT_EQ(cache.c.Count(), 1);
  EXPECT_TRUE(cache.Served({0, 30, 2}).empty()) << "only the entry stored since counts";
}
