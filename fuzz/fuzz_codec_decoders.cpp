// Sequences of replies and requests through TData's block operations, in
// call-control mode with a desk that reads everything it is handed. Input:
// records of [operation, block index, length, length bytes].
// Properties: a decoded store never exceeds its size and holds what the
// reply carried; a builder writes only the bytes it reports, as many as its
// request has; each operation changes only its own store; an error status
// comes back as the result; a series goes on exactly while blocks follow.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/data.h"
#include "fuzz_check.h"
#include "vesta/desksrvr.h"

namespace {
volatile uint8_t sink;

void Touch(const void* bytes, size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < length; ++i) sink = sink ^ p[i];
}

// Reads exactly what the contract lets the library read.
class ReadingDesk : public IDeskCalls {
 public:
  void PutLines(int count, const char* numbers) override {
    FUZZ_CHECK(count >= 0 && count <= TMailboxTable::kCapacity);
    Touch(numbers, 4 * static_cast<size_t>(count));
  }
  void PutInfo(const uint8_t* info7) override { Touch(info7, 7); }
  void PutPorts(const uint8_t* ports144) override { Touch(ports144, 144); }
  void PutStates(int count, const uint8_t* states) override {
    FUZZ_CHECK(count >= 0 && count <= 64);
    Touch(states, 4 * static_cast<size_t>(count));
  }
  void PutCLIP(int, const char* clip) override { Touch(clip, std::strlen(clip) + 1); }
  void PutFront(int, const uint8_t* front) override { Touch(front, DESK_FRONT_SIZE); }
  void PutShorts(const uint8_t* shortMem, const uint8_t* personal) override {
    Touch(shortMem, DESK_SHORTMEM_SIZE);
    Touch(personal, DESK_PERSONAL_RECORDS * DESK_PERSONAL_POINTERS * 2);
  }
};

using Op = int (TData::*)(int, uint8_t*, int);

// The codec's stores, each held apart so an operation can be checked to
// change only its own.
enum Store { kNone, kConfig, kInfo, kAn, kSw, kPortStruct, kPersonal, kShortMem, kMailboxes, kRing,
             kSlot, kBlock, kBilling, kStoreCount };

// What each operation may change, builds and answers.
struct OpRow {
  Op Operation;
  Store DecodedStore;  // the store a reply fills, or kNone
  int MaxRequest;      // bytes of its request (builders of 0 or 3 say 3)
  bool ReturnsStatus;  // an error status comes back as the result
};

const OpRow kOps[] = {
    {&TData::AnData, kAn, 3, false},
    {&TData::ConfigData, kConfig, 1, true},
    {&TData::QueueData, kNone, 1, true},
    {&TData::InfoData, kInfo, 1, true},
    {&TData::StatusPollData, kNone, 3, false},
    {&TData::BillingData, kNone, 1, false},
    {&TData::MailboxListData, kMailboxes, 3, false},
    {&TData::SwData, kSw, 1, false},
    {&TData::ClipUdataData, kNone, 3, true},
    {&TData::PersonalData, kPersonal, 3, false},
    {&TData::ShortMemData, kShortMem, 3, false},
    {&TData::PortStructData, kPortStruct, 3, true},
    {&TData::CommCommandData, kNone, kMaxCommCommandPayload, true},
};
constexpr size_t kOpCount = std::size(kOps);
constexpr int kModes[] = {cmBuild, cmDecode, cmSkip};
constexpr uint8_t kCanary = 0xA5;

// Every store of the codec as bytes. Taken around every operation, so its
// buffers are kept from one snapshot to the next: a snapshot copies and
// does not allocate.
class Snapshot {
 public:
  void Take(const TData& codec) {
    for (auto& part : parts_) part.clear();
    Put(kConfig, codec.FConfig.data(), codec.FConfig.size());
    Put(kInfo, codec.FInfo.data(), codec.FInfo.size());
    PutAnswer(kAn, codec.FAnData);
    PutAnswer(kSw, codec.FSwData);
    Put(kPortStruct, codec.FPortStruct.data(), codec.FPortStruct.size());
    Put(kPersonal, codec.FPersonal.Data(), kPersonalRecords * kPersonalRecordSize);
    Put(kShortMem, codec.FShortMem.Data(), kShortMemBlocks * kShortMemBlockSize);
    PutValue(kMailboxes, codec.FMailboxes.Count());
    for (int i = 0; i < codec.FMailboxes.Count(); ++i)
      Put(kMailboxes, &codec.FMailboxes.Entry(i), sizeof(TMailboxEntry));
    PutValue(kRing, codec.FCommRing.NextSlot());
    for (int i = 0; i < TCommRing::kSlots; ++i) Put(kRing, codec.FCommRing.Slot(i), sizeof(TStates));
    PutValue(kSlot, codec.NextStatusSlot());
    PutValue(kBlock, codec.FBlockIndex);
    PutValue(kBilling, codec.BillingWriteFailed);
  }
  bool Same(const Snapshot& other, Store store) const { return parts_[store] == other.parts_[store]; }

 private:
  void Put(Store store, const void* bytes, size_t length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    parts_[store].insert(parts_[store].end(), p, p + length);
  }
  template <typename T>
  void PutValue(Store store, T value) { Put(store, &value, sizeof value); }
  template <typename Answer>
  void PutAnswer(Store store, const Answer& answer) {
    Put(store, answer.Data(), answer.Length());
    PutValue(store, answer.Length());
  }
  std::vector<uint8_t> parts_[kStoreCount];
};

void CheckOnlyChanged(const Snapshot& before, Snapshot& after, const TData& codec, Store allowed) {
  after.Take(codec);
  for (int s = kNone + 1; s < kStoreCount; ++s)
    if (s != allowed) FUZZ_CHECK(before.Same(after, static_cast<Store>(s)));
}

// A build buffer filled with the canary, and a copy to compare its tail
// with; refilled only where a builder wrote.
struct CanaryBuffer {
  CanaryBuffer() : Bytes(kCodecBufferSize, kCanary), Clean(kCodecBufferSize, kCanary) {}
  std::vector<uint8_t> Bytes, Clean;
};

void CheckBuild(TData& codec, const OpRow& row, int parameter) {
  static CanaryBuffer buffer;
  const int length = (codec.*row.Operation)(cmBuild, buffer.Bytes.data(), parameter);
  FUZZ_CHECK(length >= 0 && length <= row.MaxRequest);
  FUZZ_CHECK(std::memcmp(buffer.Bytes.data() + length, buffer.Clean.data(),
                         static_cast<size_t>(kCodecBufferSize - length)) == 0);
  std::memset(buffer.Bytes.data(), kCanary, static_cast<size_t>(length));
  if (row.Operation == &TData::ShortMemData) FUZZ_CHECK((length > 0) == codec.ShortMemUsed(codec.FBlockIndex));
}

void CheckDecode(TData& codec, const OpRow& row, const std::vector<uint8_t>& reply, int result) {
  const size_t n = reply.size();
  if (row.ReturnsStatus && n > 0 && reply[0] != 0) FUZZ_CHECK(result == reply[0]);
  FUZZ_CHECK(result >= 0 && result <= 255);
  if (row.Operation == &TData::AnData || row.Operation == &TData::SwData) {
    const uint8_t* kept = row.Operation == &TData::AnData ? codec.FAnData.Data() : codec.FSwData.Data();
    const size_t length = row.Operation == &TData::AnData ? codec.FAnData.Length() : codec.FSwData.Length();
    const size_t capacity = row.Operation == &TData::AnData ? 256 : 12;
    FUZZ_CHECK(length == std::min(n, capacity));
    FUZZ_CHECK(std::equal(kept, kept + length, reply.begin()));
  }
  if (row.Operation == &TData::MailboxListData && n > 0 && reply[0] == 0)
    FUZZ_CHECK(codec.FMailboxes.Count() ==
               std::min<int>(static_cast<int>(n >= 3 ? (n - 3) / 4 : 0), TMailboxTable::kCapacity));
  if (row.Operation == &TData::ShortMemData && n > 0 && reply[0] == 0)
    FUZZ_CHECK(result == (codec.FBlockIndex < kShortMemBlocks ? BlockMore : BlockDone));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Snapshot before, after;
  static std::vector<uint8_t> counts(kCodecBufferSize);
  ReadingDesk desk;
  TData codec;
  codec.SetDesk(&desk);
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t selector = data[at];
    codec.FBlockIndex = static_cast<int8_t>(data[at + 1]);
    const size_t length = std::min<size_t>(data[at + 2] * 2, size - at - 3);
    // A copy sized exactly, so any read past the reply is caught.
    std::vector<uint8_t> reply(data + at + 3, data + at + 3 + length);
    at += 3 + length;

    before.Take(codec);
    const OpRow& row = kOps[selector % kOpCount];
    const int mode = kModes[(selector / kOpCount) % 3];
    if (selector >= 240) {
      TStates record{};
      if (!reply.empty()) std::memcpy(&record, reply.data(), std::min(reply.size(), sizeof record));
      const int slot = codec.AddCommCommand(record);
      FUZZ_CHECK(slot >= 0 && slot < TCommRing::kSlots);
      CheckOnlyChanged(before, after, codec, kRing);
      CheckBuild(codec, kOps[kOpCount - 1], slot);
    } else if (mode == cmBuild) {
      CheckBuild(codec, row, static_cast<int>(length));
      CheckOnlyChanged(before, after, codec, row.Operation == &TData::StatusPollData ? kSlot : kNone);
    } else {
      const int result = (codec.*row.Operation)(mode, reply.data(), static_cast<int>(reply.size()));
      if (mode == cmDecode) CheckDecode(codec, row, reply, result);
      if (mode == cmSkip && row.Operation == &TData::ShortMemData)
        FUZZ_CHECK(result == (codec.FBlockIndex < kShortMemBlocks ? BlockMore : BlockDone));
      if (mode == cmSkip && row.Operation == &TData::PersonalData)
        FUZZ_CHECK(result == (codec.FBlockIndex < codec.PersonalCount() - 1 ? BlockMore : BlockDone));
      CheckOnlyChanged(before, after, codec, mode == cmDecode ? row.DecodedStore : kNone);
    }
    FUZZ_CHECK(codec.MailboxCountsData(counts.data()) == 3 + 4 * codec.FMailboxes.Count());
    FUZZ_CHECK(codec.FMailboxes.Count() <= TMailboxTable::kCapacity);
    FUZZ_CHECK(codec.FAnData.Length() <= 256 && codec.FSwData.Length() <= 12);
  }
  return 0;
}
