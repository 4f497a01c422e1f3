// TCommPax over the in-memory serial line: what reaches the line, what the
// events report, and the errors of the port.
#include "link/commpax.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "frame_test_util.h"
#include "platform/virtual/virtual_serial.h"

namespace {

// A line whose device can be made to fail or time out, wrapped around the
// virtual line's device.
class ScriptedDevice final : public ISerialDevice {
 public:
  // The wrapper passes the inner device's input notification on to its own OnInput, so the handler
  // the port installs on the wrapper runs when the virtual line delivers bytes. The check skips
  // the call while no handler is set, because calling an empty std::function would throw.
  explicit ScriptedDevice(std::unique_ptr<ISerialDevice> inner) : inner_(std::move(inner)) {
    inner_->OnInput = [this] { if (OnInput) OnInput(); };
  }
  // With RefuseSettings set, Configure reports failure without calling the inner device, so the
  // line keeps the settings it had.
  bool Configure(const LineSettings& s) override { return !RefuseSettings && inner_->Configure(s); }
  // Each pending TimeOutWrites count takes one write call, returns -1 and passes nothing on. The
  // port writes one byte per call, so TimeOutWrites = 1 loses exactly the first byte of the next
  // frame.
  int Write(const uint8_t* d, int n, int t) override {
    if (TimeOutWrites > 0) {
      --TimeOutWrites;
      return -1;
    }
    return inner_->Write(d, n, t);
  }
  int Read(uint8_t* d, int n) override { return FailReads ? -2 : inner_->Read(d, n); }
  int BytesWaiting() override { return inner_->BytesWaiting(); }
  void PurgeTransmit() override { inner_->PurgeTransmit(); }
  // Whenever reads fail or settings are refused, the error number is 22, and the port puts it into
  // its message, as in "Read error (Error: 22) ".
  int SystemError() const override { return FailReads || RefuseSettings ? 22 : inner_->SystemError(); }
  int LineError() override { return inner_->LineError(); }

  // The switches are static because the port creates the wrapper inside its factory, where the
  // test cannot reach the object. The fixture constructor resets them so that one test's setting
  // does not carry into the next.
  static inline bool FailReads = false;
  static inline bool RefuseSettings = false;
  static inline int TimeOutWrites = 0;

 private:
  std::unique_ptr<ISerialDevice> inner_;
};

class CommPaxTest : public ::testing::Test {
 protected:
  // The factory either fails with error 2, when openFails is set, or wraps a fresh device of the
  // virtual line in ScriptedDevice. The port shows that number in its "Error accessing specified
  // device" message.
  CommPaxTest()
      : pax([this](const std::string&, int& error) -> std::unique_ptr<ISerialDevice> {
          if (openFails) {
            error = 2;
            return nullptr;
          }
          return std::make_unique<ScriptedDevice>(line.OpenDevice());
        }) {
    ScriptedDevice::FailReads = ScriptedDevice::RefuseSettings = false;
    ScriptedDevice::TimeOutWrites = 0;
    pax.MaxPacketSize = 512;
    pax.SetDeviceName("COM2");
    // Each packet is recorded as "P" plus its bytes in hex. Each stray byte is recorded as "S"
    // plus the byte and the line's purge count at that moment, so tests can see whether a purge
    // happened before the handler ran.
    pax.OnRxPacket = [this](TCommPax& sender, int count, const uint8_t* data) {
      EXPECT_EQ(&sender, &pax);
      events.push_back("P" + Hex(Bytes(data, data + count)));
    };
    pax.OnRxChr = [this](TCommPax&, uint8_t b) {
      events.push_back("S" + Hex({b}) + " purged " + std::to_string(line.PurgeCount));
    };
  }
  // Each byte becomes a space and two upper-case hex digits, so {0x01, 0xEE} gives " 01 EE".
  static std::string Hex(const Bytes& bytes) {
    std::string out;
    char buf[4];
    for (uint8_t b : bytes) {
      snprintf(buf, sizeof buf, " %02X", b);
      out += buf;
    }
    return out;
  }
  // Returns the message of an ECommError thrown by the action, or "no error" if none is thrown.
  // Any other exception type is not caught and fails the test.
  std::string ErrorOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const ECommError& e) {
      return e.what();
    }
    return "no error";
  }

  // line is declared before pax, so it is built first and destroyed after the port, whose factory
  // opens devices on it.
  VirtualSerialLine line;
  bool openFails = false;
  TCommPax pax;
  std::vector<std::string> events;
};

TEST_F(CommPaxTest, WritePacketWritesEveryByteByItself) {
  pax.Open();
  const Bytes payload{0x00, 0xEE, 0x03};
  pax.WritePacket(0x07, payload.data(), 3);
  const Bytes golden = GoldenFrame(0x07, payload);
  // Each frame byte must arrive in a write call of its own: the number of calls equals the frame
  // length, and call i carries only byte i of the golden frame.
  ASSERT_EQ(line.WriteCalls().size(), golden.size());
  for (size_t i = 0; i < golden.size(); ++i) EXPECT_EQ(line.WriteCalls()[i].Bytes, Bytes{golden[i]}) << i;
  EXPECT_EQ(line.TakeTransmitted(), golden);
}

TEST_F(CommPaxTest, WriteTimeOutAbandonsOnlyThatByte) {
  pax.Open();
  ScriptedDevice::TimeOutWrites = 1;  // the start mark is lost
  const Bytes payload{0x41};
  pax.WritePacket(1, payload.data(), 1);
  const Bytes golden = GoldenFrame(1, payload);
  // The byte that timed out is not retried, and the rest of the frame still goes out in order.
  EXPECT_EQ(line.TakeTransmitted(), Bytes(golden.begin() + 1, golden.end()));
}

TEST_F(CommPaxTest, WriteErrorAbandonsTheFrame) {
  pax.Open();
  line.FailWrites = true;
  const Bytes payload{0x41};
  // The failing device's error number 5 comes back as an ECommError, and the line records no
  // write.
  EXPECT_EQ(ErrorOf([&] { pax.WritePacket(1, payload.data(), 1); }), "Write error (Error: 5) ");
  EXPECT_TRUE(line.WriteCalls().empty());
}

TEST_F(CommPaxTest, FramesSplitOverEventsAndStraysArriveInOrder) {
  pax.Open();
  const Bytes a = GoldenFrame(1, {0xEE, 0x10});
  const Bytes b = GoldenFrame(2, {0x20});
  // The wire holds frame a, a stray 0xE0, frame b and frame a again. It is delivered three bytes
  // at a time, so frames and the stray span several input events, yet events must appear in wire
  // order. The purge count of 1 shows that exactly one purge came before the stray.
  const Bytes wire = Concat({a, {0xE0}, b, a});
  for (size_t i = 0; i < wire.size(); i += 3)
    line.DeliverToAgent(Bytes(wire.begin() + i, wire.begin() + std::min(wire.size(), i + 3)));
  const std::vector<std::string> expected{"P 01 EE 10", "S E0 purged 1", "P 02 20", "P 01 EE 10"};
  EXPECT_EQ(events, expected);
}

TEST_F(CommPaxTest, StrayBytePurgesTheTransmitQueueBeforeItIsReported) {
  pax.Open();
  // Each stray byte gets a purge of its own before OnRxChr runs: the first sees purge count 1, the
  // second sees 2.
  line.DeliverToAgent({0x41, 0x42});
  const std::vector<std::string> expected{"S 41 purged 1", "S 42 purged 2"};
  EXPECT_EQ(events, expected);
}

TEST_F(CommPaxTest, OneEventReadsAtMost4000Bytes) {
  pax.Open();
  // 500-byte frames are repeated until at least 4500 bytes wait on the line. One input event reads
  // only kMaxReadPerEvent of them, leaves the rest queued, and reports only the frames wholly
  // inside the part it read.
  const Bytes frame = GoldenFrame(9, Bytes(500, 0x41));
  Bytes wire;
  while (wire.size() < 4500) wire.insert(wire.end(), frame.begin(), frame.end());
  line.DeliverToAgent(wire);
  EXPECT_EQ(pax.InQueCount(), static_cast<int>(wire.size()) - TCommPax::kMaxReadPerEvent);
  const size_t delivered = events.size();
  // Integer division counts the whole frames inside the first kMaxReadPerEvent bytes. A frame cut
  // off at that boundary is reported only after the next event.
  EXPECT_EQ(delivered, TCommPax::kMaxReadPerEvent / frame.size());
  // The next delivery drains the queued remainder together with the new empty frame, so every
  // frame is reported and the queue ends empty.
  line.DeliverToAgent(GoldenFrame(10, {}));
  EXPECT_EQ(pax.InQueCount(), 0);
  EXPECT_EQ(events.size(), wire.size() / frame.size() + 1);
}

// Five bytes of a frame arrive, the port is closed and reopened, and the rest arrives. A single
// complete packet shows that the receiver's partial state lives through Close and Open.
TEST_F(CommPaxTest, ReceiveStateSurvivesCloseAndReopen) {
  pax.Open();
  const Bytes a = GoldenFrame(1, {0x10, 0x20});
  line.DeliverToAgent(Bytes(a.begin(), a.begin() + 5));
  pax.Close();
  pax.Open();
  line.DeliverToAgent(Bytes(a.begin() + 5, a.end()));
  EXPECT_EQ(events, std::vector<std::string>{"P 01 10 20"});
}

TEST_F(CommPaxTest, HandlerMayCloseThePortMidRead) {
  pax.Open();
  // The handler closes the port on the first packet. The stray and the second frame in the same
  // delivery are then never reported, and the line's device ends closed.
  pax.OnRxPacket = [this](TCommPax&, int, const uint8_t*) {
    events.push_back("P");
    pax.Close();
  };
  line.DeliverToAgent(Concat({GoldenFrame(1, {}), {0x41}, GoldenFrame(2, {})}));
  EXPECT_EQ(events, std::vector<std::string>{"P"});
  EXPECT_FALSE(pax.Enabled());
  EXPECT_FALSE(line.Open);
}

TEST_F(CommPaxTest, ReadErrorIsRaised) {
  pax.Open();
  ScriptedDevice::FailReads = true;
  // With no OnError handler installed, a read failure during the input event is raised out of
  // DeliverToAgent, carrying SystemError's 22.
  EXPECT_EQ(ErrorOf([&] { line.DeliverToAgent({0x01}); }), "Read error (Error: 22) ");
}

TEST_F(CommPaxTest, LineFailuresFoundByTheInputEventGoToOnError) {
  struct Case {
    const char* What;
    std::function<void()> Fail;
    std::string Error;
  };
  // Three failures found inside the input event: a hang-up, a failing read, and an ECommError
  // thrown by a handler. With OnError set, each reaches it exactly once instead of being raised.
  // The handler closes the port, so the next case can open it again.
  const Case cases[] = {
      {"hang-up", [&] { line.HangUp(EIO); }, "Error accessing specified device (Error: 5) "},
      {"read error", [&] { ScriptedDevice::FailReads = true; line.DeliverToAgent({0x01}); },
       "Read error (Error: 22) "},
      {"error of a handler",
       [&] {
         pax.OnRxChr = [](TCommPax& p, uint8_t) { p.PurgeTransmit(); throw ECommError(comm_error::kWrite, 5); };
         line.DeliverToAgent({0x41});
       },
       "Write error (Error: 5) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<std::string> errors;
    pax.OnError = [&](TComm& sender, const ECommError& e) {
      EXPECT_EQ(&sender, &pax);
      errors.push_back(e.what());
      sender.Close();  // the handler may close the port
    };
    pax.Open();
    c.Fail();
    EXPECT_EQ(errors, std::vector<std::string>{c.Error});
    EXPECT_FALSE(pax.Enabled());
    // Undo the hang-up and the read failure so that the next case opens a working line.
    line.HangUpError = 0;
    ScriptedDevice::FailReads = false;
  }
}

TEST_F(CommPaxTest, CheckLineReportsAHungUpOrVanishedLine) {
  pax.CheckLine();  // closed: nothing to check
  pax.Open();
  pax.CheckLine();
  line.Present = false;
  // A line that is no longer present is reported with error 19; a hang-up reports its own error
  // number, here EIO (5).
  EXPECT_EQ(ErrorOf([&] { pax.CheckLine(); }), "Error accessing specified device (Error: 19) ");
  line.Present = true;
  line.HangUpError = EIO;
  EXPECT_EQ(ErrorOf([&] { pax.CheckLine(); }), "Error accessing specified device (Error: 5) ");
}

TEST_F(CommPaxTest, ErrorsOfTheClosedPort) {
  const uint8_t b = 0;
  const std::string notOpen = "Port not open, unable to complete operation (Error: -1) ";
  EXPECT_EQ(ErrorOf([&] { pax.WritePacket(1, &b, 1); }), notOpen);
  EXPECT_EQ(ErrorOf([&] { pax.PurgeTransmit(); }), notOpen);
  EXPECT_EQ(ErrorOf([&] { pax.InQueCount(); }), notOpen);
  pax.RxChar(pax, 5);  // closed: nothing happens
  EXPECT_TRUE(events.empty());
}

TEST_F(CommPaxTest, OpenErrors) {
  // Names that the device mapping refuses fail with error -1 rather than a system error number.
  for (const char* unknown : {"", "COM0", "COMx", "LPT1"}) {
    pax.SetDeviceName(unknown);
    EXPECT_EQ(ErrorOf([&] { pax.Open(); }), "Error accessing specified device (Error: -1) ") << unknown;
  }
  pax.SetDeviceName("COM2");
  openFails = true;
  EXPECT_EQ(ErrorOf([&] { pax.Open(); }), "Error accessing specified device (Error: 2) ");
  openFails = false;
  ScriptedDevice::RefuseSettings = true;
  // When settings are refused during Open, the port raises the settings error and leaves both
  // itself and the line closed.
  EXPECT_EQ(ErrorOf([&] { pax.Open(); }), "Error updating DataControlBlock (Error: 22) ");
  EXPECT_FALSE(pax.Enabled());
  EXPECT_FALSE(line.Open);
  ScriptedDevice::RefuseSettings = false;
  pax.Open();
  // Open on a port that is already open raises instead of opening again.
  EXPECT_EQ(ErrorOf([&] { pax.Open(); }), "Port already assigned (open) (Error: -1) ");
}

TEST_F(CommPaxTest, RefusedLineSettingKeepsTheOldValue) {
  pax.Open();
  ScriptedDevice::RefuseSettings = true;
  // 4 passes the range check and reaches the device, which refuses it, so the error comes from the
  // device and Databits keeps 8. Data bits 9 and baud 0 fail the range check itself and throw
  // std::invalid_argument instead of ECommError.
  EXPECT_EQ(ErrorOf([&] { pax.SetDatabits(4); }), "Error updating DataControlBlock (Error: 22) ");
  EXPECT_EQ(pax.Databits(), 8);
  EXPECT_THROW(pax.SetDatabits(9), std::invalid_argument);
  EXPECT_THROW(pax.SetBaudRate(0), std::invalid_argument);
}

}  // namespace
