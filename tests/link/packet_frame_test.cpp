// The frame writer and the receive state machine against golden frames.
#include "link/packet_frame.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "frame_test_util.h"
#include "link/crc32.h"

namespace {

// What the receiver reported, in order: "P" + the packet (count, then the
// LEN bytes), "S" + the stray byte, or "C" for a frame failing its CRC.
struct Event {
  // 'P' for a packet, 'S' for a stray byte, 'C' for a CRC failure; for a packet, Data holds
  // exactly the count bytes reported.
  char Kind;
  Bytes Data;
  bool operator==(const Event&) const = default;
};

// gtest uses this to print Events in failure messages, as the kind followed by the bytes in hex.
void PrintTo(const Event& e, std::ostream* os) {
  *os << e.Kind << '[';
  for (uint8_t b : e.Data) *os << std::hex << int(b) << ' ';
  *os << ']';
}

Event Packet(const Bytes& lenBytes) { return {'P', lenBytes}; }
Event Stray(uint8_t b) { return {'S', {b}}; }
Event CrcError() { return {'C', {}}; }

// Feeds the wire one byte at a time through a fresh FrameReceiver and records its three callbacks
// as Events, in the order they fire.
std::vector<Event> Receive(const Bytes& wire, int maxPacketSize = 512) {
  std::vector<Event> events;
  FrameReceiver rx;
  rx.MaxPacketSize = maxPacketSize;
  rx.OnPacket = [&](int count, const uint8_t* data) { events.push_back({'P', Bytes(data, data + count)}); };
  rx.OnStray = [&](uint8_t b) { events.push_back(Stray(b)); };
  rx.OnCrcError = [&] { events.push_back(CrcError()); };
  for (uint8_t b : wire) rx.Process(b);
  return events;
}

// Builds what OnPacket reports for a frame: the frame number byte, then the payload. For example,
// Body(1, {0x10, 0x20}) is 01 10 20.
Bytes Body(uint8_t number, const Bytes& payload) {
  Bytes body{number};
  body.insert(body.end(), payload.begin(), payload.end());
  return body;
}

// A payload of the given length whose frame CRC holds a 0xEE byte.
Bytes PayloadWithEeInCrc(uint8_t number) {
  // Tries every two-byte payload, low byte first, and returns the first whose CRC (over the number
  // and the payload) has 0xEE in any of its four bytes while the payload has none. Any doubling in
  // the frame then comes from the CRC or the number. If no payload fits, the test fails.
  for (int v = 0; v < 0x10000; ++v) {
    Bytes payload{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    const uint32_t crc = ZlibCrc(Body(number, payload));
    for (int shift = 0; shift < 32; shift += 8)
      if (((crc >> shift) & 0xFF) == 0xEE && payload[0] != 0xEE && payload[1] != 0xEE) return payload;
  }
  ADD_FAILURE() << "no such payload";
  return {};
}

TEST(Crc32, MatchesZlib) {
  const Bytes samples[] = {{}, {0x00}, {0xEE, 0x23}, Bytes(1000, 0xA5)};
  for (const Bytes& s : samples) EXPECT_EQ(Crc32(s.data(), s.size()), ZlibCrc(s));
  // 0xCBF43926 is the standard CRC-32 check value for the nine ASCII digits "123456789".
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
}

TEST(WriteFrame, MatchesGoldenFramesWithDoubling) {
  const Bytes eeInCrc = PayloadWithEeInCrc(7);
  struct Case {
    const char* Name;
    uint8_t Number;
    Bytes Payload;
  } cases[] = {
      {"read block 3 of structure 25", 1, {0, 25, 3}},
      {"empty payload", 0, {}},
      {"0xEE as lead byte and in the payload", 0xEE, {0xEE, 0x23, 0xEE, 0xEE}},
      {"0xEE as LEN low byte (LEN 238)", 2, Bytes(237, 0x11)},
      {"0xEE in the CRC", 7, eeInCrc},
      {"largest payload the link sends", 3, Bytes(512, 0x5A)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case covers one place where 0xEE must be doubled: the number byte, the payload, the low
    // LEN byte and the CRC. The LEN case works because 237 payload bytes plus the number byte give
    // LEN 238, which is 0xEE.
    EXPECT_EQ(EncodeFrame(c.Number, c.Payload.data(), static_cast<int>(c.Payload.size())),
              GoldenFrame(c.Number, c.Payload));
  }
}

TEST(WriteFrame, EscapeFlagIsFalseOnlyForTheStartBytes) {
  const Bytes payload{0xEE};
  std::vector<std::pair<uint8_t, bool>> calls;
  WriteFrame(0xEE, payload.data(), 1, [&](uint8_t b, bool escape) { calls.emplace_back(b, escape); });
  // With frame number 0xEE and payload {0xEE}, the callback gets each byte once: two start bytes,
  // LEN 02 00, the two body bytes and four CRC bytes. Doubling is left to the callee, guided by
  // the flag.
  ASSERT_EQ(calls.size(), 2u + 2 + 2 + 4);
  EXPECT_EQ(calls[0], std::make_pair(uint8_t{0xEE}, false));
  EXPECT_EQ(calls[1], std::make_pair(uint8_t{0x23}, false));
  // Every byte after the start mark is flagged, including LEN and CRC, so the callee doubles any
  // 0xEE among them.
  for (size_t i = 2; i < calls.size(); ++i) EXPECT_TRUE(calls[i].second) << i;
}

TEST(WriteFrame, RefusesCountsThatDoNotFitLen) {
  uint8_t b = 0;
  int calls = 0;
  auto count = [&](uint8_t, bool) { ++calls; };
  // Both out-of-range counts throw before the callback runs even once.
  EXPECT_THROW(WriteFrame(1, &b, -1, count), std::invalid_argument);
  EXPECT_THROW(WriteFrame(1, &b, kMaxFramePayload + 1, count), std::invalid_argument);
  EXPECT_EQ(calls, 0);
}

TEST(FrameReceiver, DecodesTheFramesOfTheWriter) {
  const Bytes eeInCrc = PayloadWithEeInCrc(9);
  const Bytes payloads[] = {{0, 25, 3}, {}, {0xEE, 0xEE, 0x23, 0x00}, Bytes(237, 0xEE), eeInCrc, Bytes(512, 0x23)};
  for (const Bytes& p : payloads) {
    // Frame number 0xEE makes every frame double its number byte, so each round trip also tests
    // the undoubling in the body.
    const Bytes wire = EncodeFrame(0xEE, p.data(), static_cast<int>(p.size()));
    EXPECT_EQ(Receive(wire), std::vector<Event>{Packet(Body(0xEE, p))}) << p.size();
  }
}

TEST(FrameReceiver, EdgeCasesOfTheByteStream) {
  const Bytes a = GoldenFrame(1, {0x10, 0x20, 0x30});
  const Bytes b = GoldenFrame(2, {0x40});
  const Bytes aBody = Body(1, {0x10, 0x20, 0x30});
  const Bytes bBody = Body(2, {0x40});
  Bytes badCrc = a;
  // Flipping the lowest bit of the last CRC byte breaks the CRC but leaves the framing intact.
  badCrc.back() ^= 0x01;
  struct Case {
    const char* Name;
    Bytes Wire;
    std::vector<Event> Expected;
  } cases[] = {
      {"two frames in one read, in order", Concat({a, b}), {Packet(aBody), Packet(bBody)}},
      {"bytes outside a frame are strays", Concat({{0x41, 0x23}, a, {0x42}}),
       {Stray(0x41), Stray(0x23), Packet(aBody), Stray(0x42)}},
      {"0xEE 0xEE 0x23 in Hunt begins a frame", Concat({{0xEE}, a}), {Packet(aBody)}},
      {"0xEE then another byte in Hunt drops that byte", Concat({{0xEE, 0x41, 0x42}, a}),
       {Stray(0x42), Packet(aBody)}},
      {"0xEE 0x23 mid-body restarts with a new length", Concat({Bytes(a.begin(), a.begin() + 6), b}),
       {Packet(bBody)}},
      {"0xEE 0x23 after the low LEN byte restarts", Concat({{0xEE, 0x23, 0x05}, b}), {Packet(bBody)}},
      {"0xEE 0x23 after the high LEN byte restarts", Concat({{0xEE, 0x23, 0x05, 0xEE}, {0x23, 0x02, 0x00}, Bytes(b.begin() + 4, b.end())}),
       {Packet(bBody)}},
      {"lone 0xEE in the body abandons the frame, the next byte is dropped",
       {0xEE, 0x23, 0x03, 0x00, 0x01, 0xEE, 0x41, 0x42}, {Stray(0x42)}},
      {"bad CRC is dropped, said once, and the next frame is found", Concat({badCrc, b}),
       {CrcError(), Packet(bBody)}},
      {"LEN 0 with CRC 00 00 00 00 gives Count 0", {0xEE, 0x23, 0, 0, 0, 0, 0, 0}, {Packet({})}},
      {"LEN 0 with another CRC is dropped", Concat({{0xEE, 0x23, 0, 0, 1, 0, 0, 0}, b}),
       {CrcError(), Packet(bBody)}},
      {"LEN whose high byte is 0xEE is too long", Concat({{0xEE, 0x23, 0x01, 0xEE, 0xEE, 0x41}, b}),
       {Stray(0x41), Packet(bBody)}},
  };
  // Cases of note: cutting frame a after 01 10 leaves the receiver in Body, and the start mark of
  // b restarts it. LEN bytes 01 EE EE give 0xEE01, far over the limit, so the receiver drops back
  // to Hunt and 0x41 is a stray.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Receive(c.Wire), c.Expected);
  }
}

// Every cell of the receive state table: from a state, one byte of each
// kind (0xEE, '#', any other) leads to the next state, and the bytes after
// it show what was kept (a frame completes) or dropped (a stray follows).
TEST(FrameReceiver, EveryCellOfTheStateTable) {
  using S = FrameReceiver::State;
  const Bytes a = GoldenFrame(1, {0x10, 0x20, 0x30});   // EE 23 04 00 01 10 ...
  const Bytes e = GoldenFrame(1, {0xEE, 0x20, 0x30});   // EE 23 04 00 01 EE EE 20 ...
  const Bytes h = GoldenFrame(1, {0x23, 0x20, 0x30});   // EE 23 04 00 01 23 20 ...
  const Bytes len35 = GoldenFrame(2, Bytes(34, 0x11));  // LEN low byte '#'
  const Bytes len238 = GoldenFrame(3, Bytes(237, 0x11));  // LEN low byte 0xEE, doubled
  // 34 payload bytes plus the number byte give LEN 35 = 0x23, so the low LEN byte equals the
  // second start byte.
  ASSERT_EQ(len35[2], 0x23);
  // 237 + 1 = 238 = 0xEE, so the low LEN byte is doubled on the wire.
  ASSERT_EQ(Bytes(len238.begin(), len238.begin() + 5), (Bytes{0xEE, 0x23, 0xEE, 0xEE, 0x00}));
  auto from = [](const Bytes& frame, size_t first) { return Bytes(frame.begin() + first, frame.end()); };
  auto upTo = [](const Bytes& frame, size_t end) { return Bytes(frame.begin(), frame.begin() + end); };
  const std::vector<Event> frameA{Packet(Body(1, {0x10, 0x20, 0x30}))};
  const std::vector<Event> frameE{Packet(Body(1, {0xEE, 0x20, 0x30}))};

  // Prefix brings a fresh receiver into From. B is the byte under test, and To is the state it
  // must lead to. Suffix then shows whether the frame was kept or the byte was dropped.
  struct Case {
    const char* Name;
    Bytes Prefix;
    S From;
    uint8_t B;
    S To;
    Bytes Suffix;
    std::vector<Event> Expected;   // everything reported, prefix to suffix
  } cases[] = {
      {"Hunt 0xEE: a frame may start", {}, S::Hunt, 0xEE, S::MarkSeen, from(a, 1), frameA},
      {"Hunt '#': stray", {}, S::Hunt, 0x23, S::Hunt, {}, {Stray(0x23)}},
      {"Hunt other: stray", {}, S::Hunt, 0x41, S::Hunt, {}, {Stray(0x41)}},
      {"MarkSeen 0xEE: stays", {0xEE}, S::MarkSeen, 0xEE, S::MarkSeen, from(a, 1), frameA},
      {"MarkSeen '#': the length follows", {0xEE}, S::MarkSeen, 0x23, S::LenLow, from(a, 2), frameA},
      {"MarkSeen other: dropped, back to Hunt", {0xEE}, S::MarkSeen, 0x41, S::Hunt, {0x42}, {Stray(0x42)}},
      {"LenLow 0xEE: low byte, a double must follow", upTo(len238, 2), S::LenLow, 0xEE, S::LenLowMark,
       from(len238, 3), {Packet(Body(3, Bytes(237, 0x11)))}},
      {"LenLow '#': the low byte", upTo(len35, 2), S::LenLow, 0x23, S::LenHigh, from(len35, 3),
       {Packet(Body(2, Bytes(34, 0x11)))}},
      {"LenLow other: the low byte", upTo(a, 2), S::LenLow, 0x04, S::LenHigh, from(a, 3), frameA},
      {"LenLowMark 0xEE: the double of the low byte", upTo(len238, 3), S::LenLowMark, 0xEE, S::LenHigh,
       from(len238, 4), {Packet(Body(3, Bytes(237, 0x11)))}},
      {"LenLowMark '#': a new frame starts", {0xEE, 0x23, 0xEE}, S::LenLowMark, 0x23, S::LenLow, from(a, 2),
       frameA},
      {"LenLowMark other: abandoned with the byte", {0xEE, 0x23, 0xEE}, S::LenLowMark, 0x41, S::Hunt, {0x42},
       {Stray(0x42)}},
      {"LenHigh 0xEE: high byte, a double must follow", {0xEE, 0x23, 0x04}, S::LenHigh, 0xEE, S::LenHighMark,
       {0xEE, 0x42}, {Stray(0x42)}},
      {"LenHigh '#': high byte, LEN 0x2304 too long", {0xEE, 0x23, 0x04}, S::LenHigh, 0x23, S::Hunt, {0x42},
       {Stray(0x42)}},
      {"LenHigh other: LEN within the limit, the body follows", upTo(a, 3), S::LenHigh, 0x00, S::Body,
       from(a, 4), frameA},
      {"LenHigh other: LEN 516 over the limit", {0xEE, 0x23, 0x04}, S::LenHigh, 0x02, S::Hunt, {0x42},
       {Stray(0x42)}},
      {"LenHighMark 0xEE: the double, LEN 0xEE04 too long", {0xEE, 0x23, 0x04, 0xEE}, S::LenHighMark, 0xEE,
       S::Hunt, {0x42}, {Stray(0x42)}},
      {"LenHighMark '#': a new frame starts", {0xEE, 0x23, 0x04, 0xEE}, S::LenHighMark, 0x23, S::LenLow,
       from(a, 2), frameA},
      {"LenHighMark other: abandoned with the byte", {0xEE, 0x23, 0x04, 0xEE}, S::LenHighMark, 0x41, S::Hunt,
       {0x42}, {Stray(0x42)}},
      {"Body 0xEE: stored, a double must follow", upTo(e, 5), S::Body, 0xEE, S::BodyMark, from(e, 6), frameE},
      {"Body '#': stored", upTo(h, 5), S::Body, 0x23, S::Body, from(h, 6), {Packet(Body(1, {0x23, 0x20, 0x30}))}},
      {"Body other: stored", upTo(a, 5), S::Body, 0x10, S::Body, from(a, 6), frameA},
      {"BodyMark 0xEE: the double is discarded", upTo(e, 6), S::BodyMark, 0xEE, S::Body, from(e, 7), frameE},
      {"BodyMark '#': abandoned, a new frame starts", upTo(e, 6), S::BodyMark, 0x23, S::LenLow, from(a, 2),
       frameA},
      {"BodyMark other: abandoned with the byte", upTo(e, 6), S::BodyMark, 0x41, S::Hunt, {0x42},
       {Stray(0x42)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<Event> events;
    FrameReceiver rx;
    rx.MaxPacketSize = 512;
    rx.OnPacket = [&](int count, const uint8_t* data) { events.push_back(Packet(Bytes(data, data + count))); };
    rx.OnStray = [&](uint8_t b) { events.push_back(Stray(b)); };
  rx.OnCrcError = [&] { events.push_back(CrcError()); };
    for (uint8_t b : c.Prefix) rx.Process(b);
    // ASSERT ends the case if the prefix missed From, since every later check would be testing
    // another cell.
    ASSERT_EQ(rx.CurrentState(), c.From);
    rx.Process(c.B);
    EXPECT_EQ(rx.CurrentState(), c.To);
    for (uint8_t b : c.Suffix) rx.Process(b);
    EXPECT_EQ(events, c.Expected);
  }
}

TEST(FrameReceiver, LengthLimitFollowsMaxPacketSize) {
  const Bytes payload512(512, 0x41);
  const Bytes payload513(513, 0x41);
  // With MaxPacketSize 512, LEN 513 (512 payload bytes plus the number byte) still passes.
  EXPECT_EQ(Receive(GoldenFrame(5, payload512)), std::vector<Event>{Packet(Body(5, payload512))});

  // LEN 514 is dropped at its second length byte; its remaining bytes are
  // read in Hunt and reach OnStray up to the next 0xEE.
  const Bytes tooLong = GoldenFrame(5, payload513);
  std::vector<Event> expected;
  // LEN 514 is 0x0202 and holds no 0xEE, so the strays start at index 4, right after the mark and
  // the two LEN bytes. The 514 body bytes hold no 0xEE either, hence at least 514 strays.
  for (size_t i = 4; i < tooLong.size() && tooLong[i] != 0xEE; ++i) expected.push_back(Stray(tooLong[i]));
  ASSERT_GE(expected.size(), 514u);
  const auto events = Receive(tooLong);
  ASSERT_GE(events.size(), expected.size());
  EXPECT_EQ(std::vector<Event>(events.begin(), events.begin() + expected.size()), expected);

  // MaxPacketSize 0 (the default) passes LEN 0 and 1 only.
  EXPECT_EQ(Receive(GoldenFrame(5, {}), 0), std::vector<Event>{Packet({5})});
  // LEN 2 is over the limit for MaxPacketSize 0, but the frame after it, with LEN 1, is still
  // found; so the last event is that packet.
  EXPECT_EQ(Receive(Concat({GoldenFrame(5, {0x41}), GoldenFrame(6, {})}), 0).back(), Packet({6}));
}

TEST(FrameReceiver, MaxPacketSizeBeyondTheBufferActsAs4092) {
  const Bytes largest(FrameReceiver::kMaxPacketSizeLimit, 0x41);
  const Bytes oneMore(FrameReceiver::kMaxPacketSizeLimit + 1, 0x41);
  // Even with MaxPacketSize INT_MAX, a payload of kMaxPacketSizeLimit passes. One byte more is
  // dropped: everything before the final empty frame is reported as strays.
  EXPECT_EQ(Receive(GoldenFrame(1, largest), INT_MAX), std::vector<Event>{Packet(Body(1, largest))});
  const auto events = Receive(Concat({GoldenFrame(1, oneMore), GoldenFrame(2, {})}), INT_MAX);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), Packet({2}));
  for (size_t i = 0; i + 1 < events.size(); ++i) EXPECT_EQ(events[i].Kind, 'S');
}

// Hostile input, biased towards the framing bytes and huge lengths, must never
// reach outside the receive buffer (run under AddressSanitizer) and must
// leave the receiver able to find the next good frame.
TEST(FrameReceiver, HostileInputStaysInsideTheBuffer) {
  // A fixed seed makes any failure repeat on every run.
  std::mt19937 random(20240601);
  const Bytes good = GoldenFrame(0x33, {1, 2, 3});
  // The limits cover the default 0, the usual 512, the buffer's cap, a value above the cap and a
  // negative value.
  for (int maxPacketSize : {0, 512, FrameReceiver::kMaxPacketSizeLimit, INT_MAX, -5}) {
    FrameReceiver rx;
    rx.MaxPacketSize = maxPacketSize;
    int lastCount = -1;
    rx.OnPacket = [&](int count, const uint8_t* data) {
      // A count can be at most kMaxPacketSizeLimit + 1, the number byte plus the largest payload.
      EXPECT_LE(count, FrameReceiver::kMaxPacketSizeLimit + 1);
      volatile uint8_t touch = data[count + 3];  // the CRC bytes lie inside the buffer too
      (void)touch;
      lastCount = count;
    };
    for (int segment = 0; segment < 100; ++segment) {
      for (int i = 0; i < 2000; ++i) {  // noise rich in framing bytes
        // 0xEE, 0x23 and 0x0F each come up one draw in eight; the other draws are random bytes.
        const unsigned r = random() % 8;
        rx.Process(r == 0 ? 0xEE : r == 1 ? 0x23 : r == 2 ? 0x0F : static_cast<uint8_t>(random()));
      }
      // Back to Hunt from any state (0xEE then a plain byte, twice), then a
      // header near or above the buffer's limit and a long run without 0xEE.
      for (uint8_t b : {0xEE, 0x41, 0xEE, 0x41}) rx.Process(b);
      // Odd segments use lengths from 4090 to 4099, right at the cap. Even segments use 4000 to
      // 65535, mostly far beyond it.
      const unsigned len = segment % 2 ? 4090 + random() % 10 : 4000 + random() % 61536;
      const Bytes header{0xEE, 0x23, uint8_t(len & 0xFF), uint8_t(len >> 8)};
      for (size_t i = 0; i < header.size(); ++i) {
        rx.Process(header[i]);
        // LEN bytes equal to 0xEE are doubled as the writer would double them, so they are read as
        // a length and not as a broken mark.
        if (i >= 2 && header[i] == 0xEE) rx.Process(0xEE);
      }
      // 4000 to 5999 body bytes, all below 0xEE, so no new mark can cut the run short.
      for (unsigned i = 4000 + random() % 2000; i > 0; --i) rx.Process(static_cast<uint8_t>(random() % 0xEE));
    }
    // 5000 zeros run past any length the receiver can still be collecting, so a pending frame ends
    // before the good frame arrives.
    for (int i = 0; i < 5000; ++i) rx.Process(0x00);  // let a pending long frame end
    lastCount = -1;
    for (uint8_t b : Concat({{0x00, 0x00, 0x00, 0x00, 0x00}, good})) rx.Process(b);
    if (maxPacketSize >= 3) {
      // The good frame has LEN 4: its number byte plus three payload bytes. Only limits of 3 or
      // more let a frame that long through, so the check is skipped for 0 and -5.
      EXPECT_EQ(lastCount, 4) << maxPacketSize;
    }
  }
}

}  // namespace
