// The block operations by request letter: the request payloads are built
// here, the replies handed to the decoders of data_replies.cpp.
#include <cstring>
#include <initializer_list>

#include "codec/data.h"

namespace {
// Writes the bytes in order and returns their count; buffer must have room for all of them.
int Payload(uint8_t* buffer, std::initializer_list<uint8_t> bytes) {
  int length = 0;
  for (uint8_t b : bytes) buffer[length++] = b;
  return length;
}

// A negative length, or no buffer, counts as an empty reply.
int ReplyLength(const uint8_t* buffer, int length) { return buffer && length > 0 ? length : 0; }

// First payload byte of the three-byte structure requests.
constexpr uint8_t kRead = 0, kWrite = 1;
// Fixed length of the structure-one write payload: three header bytes, then zeros up to this
// length.
constexpr int kStructureOneWriteLength = 254;
}  // namespace

// Each handler works by mode. cmBuild writes the request payload into buffer and returns its
// length, or 0 without a buffer. cmDecode takes parameter as the reply length and passes the reply
// to its decoder. Any other mode returns 0.
int TData::AnData(int mode, uint8_t* buffer, int parameter) {
  if (mode == cmBuild) return buffer ? Payload(buffer, {kRead, 22, 0}) : 0;
  if (mode == cmDecode) return DecodeAn(buffer, ReplyLength(buffer, parameter));
  return 0;
}

int TData::ConfigData(int mode, uint8_t* buffer, int parameter) {
  if (mode == cmBuild) return buffer ? Payload(buffer, {13}) : 0;
  if (mode == cmDecode) return DecodeConfig(buffer, ReplyLength(buffer, parameter));
  return 0;
}

int TData::QueueData(int mode, uint8_t* buffer, int parameter) {
  if (mode == cmBuild) return buffer ? Payload(buffer, {33}) : 0;
  if (mode == cmDecode) return DecodeQueue(buffer, ReplyLength(buffer, parameter));
  return 0;
}

int TData::InfoData(int mode, uint8_t* buffer, int parameter) {
  if (mode == cmBuild) return buffer ? Payload(buffer, {2}) : 0;
  if (mode == cmDecode) return DecodeInfo(buffer, ReplyLength(buffer, parameter));
  return 0;
}

// Builds only. Each call asks for the current slot and then advances it through 0, 1, 2, 3 and
// back to 0, so four polls cover every slot.
int TData::StatusPollData(int mode, uint8_t* buffer, int) {
  if (mode != cmBuild || !buffer) return 0;
  const int length = Payload(buffer, {kRead, 1, statusSlot_});
  statusSlot_ = static_cast<uint8_t>((statusSlot_ + 1) % 4);
  return length;
}

int TData::BillingData(int mode, uint8_t* buffer, int) {
  if (mode != cmBuild || !buffer) return 0;
  // 5 asks again for the record whose append failed or, after start, for
  // the one the run before may not have written.
  return Payload(buffer, {static_cast<uint8_t>(BillingWriteFailed || BillingResumePending ? 5 : 4)});
}

int TData::MailboxListData(int mode, uint8_t* buffer, int parameter) {
  if (mode == cmBuild) return buffer ? Payload(buffer, {kRead, 14, 0}) : 0;
  if (mode == cmDecode) return DecodeMailboxList(buffer, ReplyLength(buffer, parameter));
  return 0;
}

int TData::SwData(int mode, uint8_t* buffer, int parameter) {
  if (mode == cmBuild) return buffer ? Payload(buffer, {14}) : 0;
  if (mode == cmDecode) return DecodeSw(buffer, ReplyLength(buffer, parameter));
  return 0;
}

// parameter is the port number when building and the reply length when decoding. The payload
// carries the port relative to PortBase(), cut to one byte: with a base of 100, port 103 is sent
// as 3.
int TData::ClipUdataData(int mode, uint8_t* buffer, int parameter) {
  if (mode == cmBuild) {
    if (!buffer) return 0;
    return Payload(buffer, {kRead, 47, static_cast<uint8_t>(parameter - PortBase())});
  }
  if (mode == cmDecode) return DecodeClipUdata(buffer, ReplyLength(buffer, parameter));
  return 0;
}

// cmSkip reports the series' progress for a block not fetched, without any reply. The block asked
// for is always FBlockIndex.
int TData::PersonalData(int mode, uint8_t* buffer, int parameter) {
  if (mode == cmBuild)
    return buffer ? Payload(buffer, {kRead, 25, static_cast<uint8_t>(FBlockIndex)}) : 0;
  if (mode == cmDecode) return DecodePersonal(buffer, ReplyLength(buffer, parameter));
  if (mode == cmSkip) return SeriesPersonalResult();
  return 0;
}

int TData::ShortMemData(int mode, uint8_t* buffer, int parameter) {
  if (mode == cmBuild) {
    // An unused block builds nothing and returns length 0.
    if (!buffer || !ShortMemUsed(FBlockIndex)) return 0;
    return Payload(buffer, {kRead, 24, static_cast<uint8_t>(FBlockIndex)});
  }
  if (mode == cmDecode) return DecodeShortMem(buffer, ReplyLength(buffer, parameter));
  if (mode == cmSkip) return SeriesShortMemResult();
  return 0;
}

int TData::PortStructData(int mode, uint8_t* buffer, int parameter) {
  if (mode == cmBuild) return buffer ? Payload(buffer, {kRead, 40, 0}) : 0;
  if (mode == cmDecode) return DecodePortStruct(buffer, ReplyLength(buffer, parameter));
  return 0;
}

// When building, parameter chooses a slot of FCommRing, and an empty slot builds nothing. A
// decoded reply's result is its status byte, or 0 for an empty reply.
int TData::CommCommandData(int mode, uint8_t* buffer, int parameter) {
  if (mode == cmBuild) {
    const TStates* record = FCommRing.Slot(parameter);
    return buffer && record ? BuildCommCommand(*record, buffer) : 0;
  }
  if (mode == cmDecode) return ReplyLength(buffer, parameter) > 0 ? buffer[0] : 0;
  return 0;
}

// Builds only; buffer needs room for TMailboxTable::kMaxCountsPayload bytes.
int TData::MailboxCountsData(uint8_t* buffer) const {
  return buffer ? FMailboxes.BuildCountsPayload(buffer) : 0;
}

// The whole payload is zeroed first and then its first three bytes are set, so every byte after
// the index is zero and the length is the same whatever the index.
int TData::BuildStructureOneWrite(uint8_t* buffer, uint8_t index) const {
  if (!buffer) return 0;
  std::memset(buffer, 0, kStructureOneWriteLength);
  Payload(buffer, {kWrite, 1, index});
  return kStructureOneWriteLength;
}
