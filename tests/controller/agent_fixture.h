#pragma once
// A small agent on the virtual backend: a folder with the executable's
// name, its settings file and the English language file, a serial line at
// /dev/ttyS1 (COM2) and virtual time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controller/main_form.h"
#include "dialogs/about_box.h"
#include "link/packet_frame.h"
#include "platform/core/application.h"
#include "platform/virtual/virtual_backend.h"
#include "platform/virtual/virtual_socket.h"
#include "temp_folder.h"

// One frame the agent wrote, with the time its last byte left.
struct SentFrame {
  int64_t AtMs;
  uint8_t Number;
  std::vector<uint8_t> Payload;
};

class AgentFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<TempFolder>("vesta-agent-test");
    dir_ = folder_->Path();
    std::filesystem::copy_file(std::string(VESTA_SOURCE_DIR) + "/lang/VAgent.Eng", dir_ / "VAgent.Eng");
    line_ = &backend_.SerialLine("/dev/ttyS1");
    receiver_.MaxPacketSize = 4092;
  }
  void TearDown() override {
    aboutBox_.reset();
    form_.reset();
    app_.reset();
    folder_.reset();
  }

  std::string ExePath() const { return (dir_ / "vesta-agent").string(); }
  std::string IniPath() const { return (dir_ / "vesta-agent.INI").string(); }

  // Settings lines, CR LF ended.
  void WriteIni(const std::string& text) {
    std::ofstream(IniPath(), std::ios::binary) << text;
  }

  // parameterZero: the program as the command line names it (default: its path).
  void Start(std::vector<std::string> extraParams = {}, std::string parameterZero = "") {
    std::vector<std::string> params{parameterZero.empty() ? ExePath() : parameterZero};
    params.insert(params.end(), extraParams.begin(), extraParams.end());
    app_ = std::make_unique<TApplication>(backend_, params);
    app_->ExeName = ExePath();
    app_->Headless = headless_;
    form_ = std::make_unique<TMainForm>(formOptions_);
    if (makeMail_) form_->MakeMailGateway = makeMail_;
    if (makeDesk_) form_->MakeDesk = makeDesk_;
    form_->FormCreate();
    aboutBox_ = std::make_unique<TAboutBox>(form_->FNls.get());
    startMs_ = backend_.ElapsedMs();
  }

  // Ends a running agent, its shutdown frame included, and forgets the
  // frames seen, so a test can start another.
  void StopAndForget() {
    form_.reset();
    CollectFrames();
    frames_.clear();
  }

  // Advances time and collects the frames the agent wrote meanwhile.
  void Advance(int64_t ms) {
    backend_.AdvanceMs(ms);
    CollectFrames();
  }

  void CollectFrames() {
    const auto& calls = line_->WriteCalls();
    for (; seenCalls_ < calls.size(); ++seenCalls_) {
      const auto& call = calls[seenCalls_];
      int64_t at = static_cast<int64_t>((call.At - backend_.StartTime) * kMsPerDay + 0.5);
      receiver_.OnPacket = [&](int count, const uint8_t* data) {
        frames_.push_back({at, data[0], std::vector<uint8_t>(data + 1, data + count)});
      };
      for (uint8_t b : call.Bytes) receiver_.Process(b);
    }
  }

  // The exchange answers the last frame with this payload.
  void Answer(const std::vector<uint8_t>& payload) { AnswerAs(frames_.back().Number, payload); }
  void AnswerAs(uint8_t number, const std::vector<uint8_t>& payload) {
    line_->DeliverToAgent(EncodeFrame(number, payload.data(), static_cast<int>(payload.size())));
    backend_.RunPending();
  }

  std::vector<std::string> LogLines() const {
    const auto& items = form_->ListBox1->Items();
    return {items.begin(), items.end()};
  }
  int CountLines(const std::string& needle) const {
    int n = 0;
    for (const auto& l : LogLines()) n += l.find(needle) != std::string::npos;
    return n;
  }

  // A TCP/IP client connected to the agent's port (1234 as shipped).
  std::shared_ptr<VirtualClient> Connect(const std::string& from = "127.0.0.1") {
    auto c = backend_.Network().Connect(1234, from);
    backend_.RunPending();
    return c;
  }

  // Runs the main loop's posted messages until no mail is on its way, for
  // at most 5 s of real time (the sends run on their own thread).
  bool MailResultsIn() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (form_->FMail->Sending() && std::chrono::steady_clock::now() < deadline) {
      backend_.RunPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    backend_.RunPending();
    return !form_->FMail->Sending();
  }

  // Set before Start: the mail gateway the agent makes.
  std::function<std::unique_ptr<TMail602>(TMailHooks)> makeMail_;
  // Set before Start: the desktop call-control library the agent loads.
  std::function<std::unique_ptr<TDESK>()> makeDesk_;
  VirtualBackend backend_;
  VirtualSerialLine* line_ = nullptr;
  std::unique_ptr<TApplication> app_;
  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<TAboutBox> aboutBox_;
  std::vector<SentFrame> frames_;
  int64_t startMs_ = 0;
  bool headless_ = false;
  TMainFormOptions formOptions_;

 private:
  std::unique_ptr<TempFolder> folder_;
  std::filesystem::path dir_;
  size_t seenCalls_ = 0;
  FrameReceiver receiver_;
};
