#include "clients/response_cache.h"

#include <cmath>
#include <cstring>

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
                                     TDateTime now) const {
  if (length < 0 || length > TCacheEntry::kMaxBytes) return -1;
  const int size = Size();
  int i = FCacheNext;
  for (int n = 0; n < FCacheCount; ++n) {
    i = (i + size - 1) % size;
    const TCacheEntry& e = FCache[static_cast<size_t>(i)];
    // Whole milliseconds, so that an age of exactly the validity is stale.
    if (freshOnly && std::llround((now - e.StoredAt) * kMsPerDay) >= e.ValidFor) continue;
    if (std::memcmp(e.Request.data(), request, static_cast<size_t>(length)) == 0) return i;
  }
  return -1;
}

void TResponseCache::StoreAnswer(const uint8_t* request, int requestLength, int answerLength,
                                 const uint8_t* answer, TDateTime now) {
  if (FCache.empty() || requestLength < 1 || request[0] != 0x00) return;
  if (requestLength > TCacheEntry::kMaxBytes || answerLength < 0 ||
      answerLength > TCacheEntry::kMaxBytes)
    return;
  int slot = FindCachedAnswer(request, requestLength, false, now);
  const bool isNew = slot < 0;
  if (isNew) slot = FCacheNext;
  TCacheEntry& e = FCache[static_cast<size_t>(slot)];
  // The rest of the slot is cleared: a shorter request must not inherit
  // the tail of the longer one the slot held before.
  e.Request.fill(0);
  std::memcpy(e.Request.data(), request, static_cast<size_t>(requestLength));
  if (answerLength > 0) std::memcpy(e.Answer.data(), answer, static_cast<size_t>(answerLength));
  e.AnswerLength = answerLength;
  e.ValidFor = CacheValidity(requestLength > 1 ? request[1] : 0);
  e.StoredAt = now;
  if (!isNew) return;
  FCacheNext = (FCacheNext + 1) % Size();
  if (FCacheCount < Size()) ++FCacheCount;
}
