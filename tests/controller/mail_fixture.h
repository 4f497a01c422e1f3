#pragma once
// An agent on virtual time with the recording stand-in of the mail-gateway
// library, and the exchange's side of the message slots.
#include <chrono>
#include <thread>

#include "../mail/fake_k9.h"
#include "agent_fixture.h"

using Bytes = std::vector<uint8_t>;

const Bytes kConfig = {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Mailbox extensions 21 and 305.
const Bytes kMailboxList = {0, 14, 0, 2, 1, 0, 0, 3, 10, 5, 0};

class MailGateway : public AgentFixture {
 protected:
  void SetUp() override {
    AgentFixture::SetUp();
    makeMail_ = [](TMailHooks hooks) { return std::make_unique<TMail602>(FakeK9::Functions(), hooks); };
  }
  void StartWith(const std::string& more = "") {
    WriteIni("[Set]\r\nLang=Eng\r\nReadUct=0\r\n[Timer]\r\nMSGInterval=1000\r\nTrapInterval=600000\r\n" + more);
    Start();
  }
  // Answers the requests of the start until the mailbox list.
  void AnswerStart() {
    for (const Bytes& answer : {kConfig, Bytes(8, 0), Bytes(145, 0), kMailboxList}) {
      Advance(100);
      Answer(answer);
    }
  }
  // The answer to a message-slot read, and the mail's result.
  void Relay(const Bytes& payload) {
    frames_.clear();
    form_->HandleStatusPollReply(payload.data(), static_cast<int>(payload.size()));
    ASSERT_TRUE(MailResultsIn());
    CollectFrames();
  }
  static Bytes SlotAnswer(uint8_t slot, uint8_t type, const std::string& message, uint8_t status = 0) {
    std::string bytes = std::string{char(status), 1, char(slot), char(type)} + message;
    return Bytes(bytes.begin(), bytes.end());
  }
  static Bytes Clearing(uint8_t slot) {
    Bytes write(254, 0);
    write[0] = 1;
    write[1] = 1;
    write[2] = slot;
    return write;
  }
  FakeK9 k9_;
};
