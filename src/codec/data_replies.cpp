// The decoders: every reply is read within its given length; an empty reply
// (no status byte) changes nothing.
#include <algorithm>
#include <array>
#include <cstring>

#include "codec/data.h"
#include "vesta/desksrvr.h"

namespace {
// Structure replies: status, structure, index, contents.
constexpr int kStructureHeader = 3;
// 'Y' replies: the header, 8 further bytes, then the CLIP user data.
constexpr int kClipOffset = 11;
// Replies are at most one frame's payload.
constexpr int kMaxReplyPayload = 512;

// Bytes after a header of the given size, never negative: a 2-byte reply against the 3-byte
// structure header gives 0, not -1, so copies and counts stay empty.
int ContentLength(int length, int header) { return std::max(length - header, 0); }
}  // namespace

// Keep stores the reply, cut to FAnData's capacity, with the local and monotonic times on every
// call, an empty reply included. The monotonic time is what AnswerStoredState uses for the stored
// answer's age, and a zero length means nothing is served.
int TData::DecodeAn(const uint8_t* reply, int length) {
  // Kept whatever its status: clients are answered from it.
  FAnData.Keep(reply, length, Now(), MonotonicMs());
  return 0;
}

int TData::DecodeSw(const uint8_t* reply, int length) {
  FSwData.Keep(reply, length, Now(), MonotonicMs());
  return 0;
}

// A nonzero status byte becomes the result itself. Otherwise up to FConfig's size of the bytes
// after it are stored, and the response cache is emptied only when those bytes changed.
int TData::DecodeConfig(const uint8_t* reply, int length) {
  if (length == 0) return 0;
  if (reply[0] != 0) return reply[0];
  const int n = std::min<int>(length - 1, FConfig.size());
  if (StoreChanged(FConfig.data(), reply + 1, n)) ClearCache();
  return BlockDone;
}

// FInfo goes to the desk library even when unchanged. The version check then reads bytes 4 and 5
// of the last configuration reply, so the configuration must be decoded before this for the check
// to see the exchange's values.
int TData::DecodeInfo(const uint8_t* reply, int length) {
  if (length == 0) return 0;
  if (reply[0] != 0) return reply[0];
  const int n = std::min<int>(length - 1, FInfo.size());
  if (StoreChanged(FInfo.data(), reply + 1, n)) ClearCache();
  if (desk_) desk_->PutInfo(FInfo.data());
  if (FConfig[4] != 2) return InfoVersionMismatch;
  if (FConfig[5] != 0) return InfoVersionWarning;
  return BlockDone;
}

// Success returns 0 here, not BlockDone. A reply holding only the header copies nothing and skips
// PutPorts, so the previous port structure stays.
int TData::DecodePortStruct(const uint8_t* reply, int length) {
  if (length == 0) return 0;
  if (reply[0] != 0) return reply[0];
  const int n = std::min<int>(ContentLength(length, kStructureHeader), FPortStruct.size());
  if (n == 0) return 0;
  std::memcpy(FPortStruct.data(), reply + kStructureHeader, n);
  if (desk_) desk_->PutPorts(FPortStruct.data());
  return 0;
}

// A failed status yields 0 here rather than the status byte. The block is stored at position
// FBlockIndex, and the result says whether another block follows.
int TData::DecodePersonal(const uint8_t* reply, int length) {
  if (length == 0 || reply[0] != 0) return 0;
  FPersonal.Store(FBlockIndex, reply + kStructureHeader, ContentLength(length, kStructureHeader));
  return SeriesPersonalResult();
}

int TData::DecodeShortMem(const uint8_t* reply, int length) {
  if (length == 0 || reply[0] != 0) return 0;
  FShortMem.Store(FBlockIndex, reply + kStructureHeader, ContentLength(length, kStructureHeader));
  return SeriesShortMemResult();
}

// BlockMore until FBlockIndex reaches PersonalCount() - 1; with 3 blocks, indexes 0 and 1 give
// BlockMore and 2 gives BlockDone.
int TData::SeriesPersonalResult() const {
  return FBlockIndex < PersonalCount() - 1 ? BlockMore : BlockDone;
}

// Below kShortMemBlocks more is asked for. At kShortMemBlocks or beyond, the short and personal
// memory go to the desk library together and the series is done.
int TData::SeriesShortMemResult() {
  if (FBlockIndex < kShortMemBlocks) return BlockMore;
  if (desk_) desk_->PutShorts(FShortMem.Data(), FPersonal.Data());
  return BlockDone;
}

// Each mailbox takes 4 content bytes and a remainder is ignored; 10 content bytes give 2 entries.
// The numbers are repacked into a zero-filled buffer sized for the table's capacity before
// PutLines.
int TData::DecodeMailboxList(const uint8_t* reply, int length) {
  if (length == 0 || reply[0] != 0) return 0;
  FMailboxes.SetNumbers(reply + kStructureHeader, ContentLength(length, kStructureHeader) / 4);
  if (desk_) {
    std::array<char, 4 * TMailboxTable::kCapacity> numbers{};
    FMailboxes.PackNumbers(numbers.data());
    desk_->PutLines(FMailboxes.Count(), numbers.data());
  }
  return 0;
}

// reply[2] is the port relative to PortBase(), the third byte ClipUdataData builds. After the CLIP
// text the stored port states follow: every 4 content bytes of FAnData's kept answer past its
// header count as one state.
int TData::DecodeClipUdata(const uint8_t* reply, int length) {
  if (length == 0) return 0;
  if (reply[0] != 0) return reply[0];
  if (!desk_ || length < kClipOffset) return 0;
  // The library reads a zero-terminated text: hand it a terminated copy.
  std::array<char, kMaxReplyPayload + 1> clip{};
  // At most kMaxReplyPayload bytes are copied, so clip's last byte stays zero as the terminator.
  const int n = std::min(length - kClipOffset, kMaxReplyPayload);
  std::memcpy(clip.data(), reply + kClipOffset, n);
  desk_->PutCLIP(reply[2] + PortBase(), clip.data());
  const int states = static_cast<int>(ContentLength(FAnData.Length(), kStructureHeader) / 4);
  desk_->PutStates(states, FAnData.Data() + kStructureHeader);
  return 0;
}

// The copy starts after the status byte and is cut to DESK_FRONT_SIZE. The front is given
// PortBase() as its port.
int TData::DecodeQueue(const uint8_t* reply, int length) {
  if (length == 0) return 0;
  if (reply[0] != 0) return reply[0];
  if (!desk_) return 0;
  // The library reads a fixed-size record: hand it a zero-filled copy.
  std::array<uint8_t, DESK_FRONT_SIZE> front{};
  std::memcpy(front.data(), reply + 1, std::min<int>(length - 1, front.size()));
  desk_->PutFront(PortBase(), front.data());
  return 0;
}
