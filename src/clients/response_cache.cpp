/*
 * Keeps a fixed ring of request and answer pairs for structure reads. StoreAnswer fills a slot or
 * refreshes one, FindCachedAnswer searches from the newest slot backwards, and CacheValidity sets
 * each entry's serving time from the structure byte.
 */
#include "clients/response_cache.h"

#include <cstring>

// The checks run in order, so structures 22 and 47 to 49 get 300 ms before the catch-all below 50
// applies. For example, 48 gives 300, 30 gives 60000 and 60 gives 10.
int CacheValidity(uint8_t structure) {
  if (structure == 0) return 3600000;
  if (structure == 1 || structure == 16) return 2000;
  if (structure == 11) return 5000;
  if (structure == 22 || (structure >= 47 && structure <= 49)) return 300;
  if (structure >= 4 && structure <= 10) return 120000;
  if (structure < 50) return 60000;
  return 10;
}

TResponseCache::TResponseCache(int size) : FCache(static_cast<size_t>(size)) {}

int TResponseCache::FindCachedAnswer(const uint8_t* request, int length, bool freshOnly,
                                     int64_t nowMs) const {
  if (length < 0 || length > TCacheEntry::kMaxBytes) return -1;
  const int size = Size();
  int i = FCacheNext;
  for (int n = 0; n < FCacheCount; ++n) {
    // Steps back from FCacheNext, newest first, and adding size keeps the index from going
    // negative. With size 4, next 1 and count 4, it visits 0, 3, 2, 1.
    i = (i + size - 1) % size;
    const TCacheEntry& e = FCache[static_cast<size_t>(i)];
    if (freshOnly && nowMs - e.StoredAtMs >= e.ValidFor) continue;
    if (e.RequestLength == length &&
        std::memcmp(e.Request.data(), request, static_cast<size_t>(length)) == 0)
      return i;
  }
  return -1;
}

void TResponseCache::StoreAnswer(const uint8_t* request, int requestLength, int answerLength,
                                 const uint8_t* answer, int64_t nowMs) {
  if (FCache.empty() || requestLength < 1 || request[0] != 0x00) return;
  if (requestLength > TCacheEntry::kMaxBytes || answerLength < 0 ||
      answerLength > TCacheEntry::kMaxBytes)
    return;
  // Searched without freshOnly, so a stale entry for the same request is refreshed in its own slot
  // rather than duplicated. That entry keeps its old place in the ring.
  int slot = FindCachedAnswer(request, requestLength, false, nowMs);
  const bool isNew = slot < 0;
  if (isNew) slot = FCacheNext;
  TCacheEntry& e = FCache[static_cast<size_t>(slot)];
  std::memcpy(e.Request.data(), request, static_cast<size_t>(requestLength));
  e.RequestLength = requestLength;
  if (answerLength > 0) std::memcpy(e.Answer.data(), answer, static_cast<size_t>(answerLength));
  e.AnswerLength = answerLength;
  // A one-byte request counts as structure 0.
  e.ValidFor = CacheValidity(requestLength > 1 ? request[1] : 0);
  e.StoredAtMs = nowMs;
  if (!isNew) return;
  FCacheNext = (FCacheNext + 1) % Size();
  if (FCacheCount < Size()) ++FCacheCount;
}
