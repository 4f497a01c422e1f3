#pragma once
// The response cache: the most recent answers of the exchange to structure
// reads, kept in a ring and served to clients while they are valid.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>


struct TCacheEntry {
  static constexpr int kMaxBytes = 512;
  std::array<uint8_t, kMaxBytes> Request{};
  int32_t RequestLength = 0;
  std::array<uint8_t, kMaxBytes> Answer{};
  int32_t AnswerLength = 0;
  // When it was stored, on a clock that only moves forward (ms).
  int64_t StoredAtMs = 0;
  int32_t ValidFor = 0;
};

// Milliseconds an answer to a read of the structure may be served.
int CacheValidity(uint8_t structure);

class TResponseCache {
 public:
  // Allocates all entries at once; throws std::bad_alloc when it cannot.
  explicit TResponseCache(int size);

  int Size() const { return static_cast<int>(FCache.size()); }
  int Count() const { return FCacheCount; }
  int Next() const { return FCacheNext; }
  const TCacheEntry& Entry(int slot) const { return FCache[static_cast<size_t>(slot)]; }

  // The newest entry for exactly the given request, or -1; with freshOnly,
  // entries at or past their validity are passed over. A request that is
  // only the beginning of a stored one asks for something else.
  int FindCachedAnswer(const uint8_t* request, int length, bool freshOnly, int64_t nowMs) const;
  // Keeps the answer to a structure read (first byte 0), replacing the
  // entry of the same request in place. Requests or answers longer than an
  // entry holds are not kept: a cut answer must never be served.
  void StoreAnswer(const uint8_t* request, int requestLength, int answerLength,
                   const uint8_t* answer, int64_t nowMs);
  void ClearCache() { FCacheCount = 0; }

 private:
  std::vector<TCacheEntry> FCache;
  int FCacheNext = 0;
  int FCacheCount = 0;
};
