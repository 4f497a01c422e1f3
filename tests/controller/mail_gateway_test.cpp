// The mail gateway in the running agent: counts to the exchange, messages
// the exchange holds for sending, the zero counts at exit and the two
// settings dialogs. The library is a recording stand-in.
#include <fstream>

#include "mail/mail_settings_dialog.h"
#include "mail/trap_settings_dialog.h"
#include "mail_fixture.h"
#include "platform/system/ini_file.h"

TEST_F(MailGateway, TheMailboxListStartsTheMailTimersOnlyWhenTheGatewayIsReady) {
  for (int initResult : {0, 3}) {
    SCOPED_TRACE(initResult);
    StopAndForget();
    k9_.InitResult = initResult;
    StartWith();
    EXPECT_EQ(CountLines(initResult ? "!Err Mail gateway" : "-OK- Mail gateway"), 1);
    AnswerStart();
    // The four start answers end with the mailbox list. Only then are TimerMSG and TimerSMS looked
    // at, and they are on only in the pass whose init returned 0.
    EXPECT_EQ(form_->TimerMSG.Enabled(), initResult == 0);
    EXPECT_EQ(form_->TimerSMS.Enabled(), initResult == 0);
  }
}

TEST_F(MailGateway, ARefusedStartSaysTheLibrarysReasonAndWhatItRefused) {
  struct Case {
    std::string settings;
    int initResult;
    std::string reason;
  } cases[] = {
      {"", K9_ERR_CONFIG, "no configuration: [M602] CestaKeKonfiguraciMail602 names no file"},
      {"[M602]\r\nCestaKeKonfiguraciMail602=/etc/k9.conf\r\n", K9_ERR_CONFIG,
       "libagentk9 error 1010, /etc/k9.conf: configuration file missing, unreadable or invalid; "
       "the system log says why"},
      {"[M602]\r\nCestaKPracovnimuAdresari=/srv/k9\r\n", K9_ERR_WORK_DIRECTORY_IN_USE,
       "libagentk9 error 1012, /srv/k9: work directory in use by another agent"},
      {"[M602]\r\nCestaKeKonfiguraciMail602=/etc/k9.conf\r\n", 3, "libagentk9 error 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    StopAndForget();
    k9_.InitResult = c.initResult;
    StartWith(c.settings);
    // The expected line starts from the translated text txMailFailed, so the check follows the
    // loaded language text rather than a fixed string.
    EXPECT_EQ(CountLines("!Err " + form_->Text(txMailFailed) + " (" + c.reason + ")"), 1);
    EXPECT_EQ(CountLines("Mail gateway"), 1);
  }
}

// The MSG timer runs every 1000 ms here, and the counts frame goes out at a later tick. Up to 12
// steps of 100 ms are taken, stopping at the first frame. In the second round QuickResult is 1 and
// the list changes, so payload byte 3 goes from 2 in the first frame to 3.
TEST_F(MailGateway, CountsGoToTheExchangeAndItsAnswerIsLogged) {
  k9_.List = BuildBlock({{"Novak", "21", 0, {{'S', 2, {{1}, {2}}}, {'H', 1, {{3}}}}}});
  StartWith();
  AnswerStart();
  frames_.clear();
  for (int tick = 0; tick < 12 && frames_.empty(); ++tick) Advance(100);
  ASSERT_FALSE(frames_.empty());
  const Bytes expected = {1, 17, 0, 2, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(frames_.back().Payload, expected);
  // A one-byte answer of 0 is logged as accepted. An answer of 6 is logged further down as an
  // error with the 6 appended.
  Answer({0});
  EXPECT_EQ(CountLines(form_->Text(txMailboxCountsAccepted)), 1);
  k9_.QuickResult = 1;
  k9_.List = BuildBlock({{"Novak", "21", 0, {{'S', 0, {{4}}}}}});
  frames_.clear();
  for (int tick = 0; tick < 12 && frames_.empty(); ++tick) Advance(100);
  ASSERT_FALSE(frames_.empty());
  EXPECT_EQ(frames_.back().Payload[3], 3) << "the change is added";
  Answer({6});
  EXPECT_EQ(CountLines(form_->Text(txMailboxCountsError) + "6"), 1);
}

// FormClose must call the library's stop once. Destroying the form then sends one last counts
// frame. It keeps the first two bytes 1, 17 but has zeros where the earlier frame carried 2 and 1.
// Deinit is the library's last recorded call.
TEST_F(MailGateway, AtExitTheExchangeIsToldThatNoMessagesWait) {
  k9_.List = BuildBlock({{"Novak", "21", 0, {{'F', 4, {{1}, {2}, {3}, {4}}}}}});
  StartWith();
  AnswerStart();
  for (int tick = 0; tick < 12; ++tick) Advance(100);
  TCloseAction action = caNone;
  form_->FormClose(action);
  EXPECT_EQ(k9_.Count("stop"), 1);
  form_.reset();
  CollectFrames();
  ASSERT_FALSE(frames_.empty());
  EXPECT_EQ(frames_.back().Payload, (Bytes{1, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(k9_.Calls.back(), "deinit");
}

// Relay hands each answer straight to HandleStatusPollReply, then the recorded send call, the
// clearing write and the log are checked. Worked case: a 120-character text reaches the library as
// 100 characters. A first line feed beyond position 40 leaves the number, subject and text empty.
// An error status or an empty slot sends and clears nothing.
TEST_F(MailGateway, MessagesTheExchangeHoldsAreSentAndCleared) {
  StartWith();
  const std::string text120(120, 'x');
  struct Case {
    const char* name;
    Bytes answer;
    std::string sent;     // the library call, empty for none
    bool cleared;
    std::string logLine;  // a line that must be there, empty for none
  } cases[] = {
      {"SMS with a long text", SlotAnswer(2, 'Q', "603123456\nAlarm\n" + text120),
       "send Q|603123456|Alarm|" + std::string(100, 'x') + "|49", true, ">602 Mail: Alarm to 603123456"},
      {"first line feed beyond 40", SlotAnswer(1, 'I', std::string(41, 'a') + "\nS\nT"), "send I||||49", true,
       ">602 Mail:  to "},
      {"unknown type", SlotAnswer(3, 'A', "a\nb\nc"), "", true, ""},
      {"error status", SlotAnswer(3, 'Q', "a\nb\nc", 9), "", false, form_->Text(txStatusError) + "9"},
      {"empty slot", SlotAnswer(0, 0, ""), "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls and the list box are emptied each pass so that each case sees only its own call and
    // log lines.
    k9_.Calls.clear();
    form_->ListBox1->Clear();
    Relay(c.answer);
    EXPECT_EQ(k9_.Calls, c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent});
    EXPECT_EQ(frames_.size(), c.cleared ? 1u : 0u);
    if (c.cleared && !frames_.empty()) {
      // Byte 2 of the answer is the slot that SlotAnswer put there, so the clearing write must
      // name that same slot.
      EXPECT_EQ(frames_[0].Payload, Clearing(c.answer[2]));
    }
    if (!c.logLine.empty()) {
      EXPECT_EQ(CountLines(c.logLine), 1);
    } else if (c.answer[3] == 'A') {
      EXPECT_TRUE(LogLines().empty()) << "an unknown type is cleared without a word";
    }
  }
}

TEST_F(MailGateway, ARefusedMessageStaysInItsSlotUntilTheThirdRefusal) {
  StartWith();
  k9_.SendResult = 4;
  const Bytes answer = SlotAnswer(2, 'I', "noc@example.cz\nAlarm\nPort 3");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    Relay(answer);
    EXPECT_TRUE(frames_.empty()) << "kept for another try " << attempt;
  }
  EXPECT_EQ(CountLines("kept in slot 2"), 2);
  Relay(answer);
  ASSERT_EQ(frames_.size(), 1u);
  EXPECT_EQ(frames_[0].Payload, Clearing(2));
  EXPECT_EQ(CountLines("!Err Mail refused 3 times, cleared from slot 2 and not sent: Internet to "
                       "noc@example.cz, subject \"Alarm\", text \"Port 3\""),
            1);
  // Another message in the same slot starts counting afresh.
  Relay(SlotAnswer(2, 'I', "b@example.cz\nB\nC"));
  // A different text in slot 2 is refused once and kept, so its count began at one, not at four.
  EXPECT_TRUE(frames_.empty());
  Relay(SlotAnswer(2, 'I', "b@example.cz\nB\nC"));
  k9_.SendResult = 0;
  Relay(SlotAnswer(2, 'I', "b@example.cz\nB\nC"));
  // Refused twice, then sent at the third try: exactly one clearing write follows the success.
  EXPECT_EQ(frames_.size(), 1u);
  // Sent at last: should it come again, its refusals count from one.
  k9_.SendResult = 4;
  // After the success the same message is refused once and kept again, so the count was reset by
  // the send.
  Relay(SlotAnswer(2, 'I', "b@example.cz\nB\nC"));
  EXPECT_TRUE(frames_.empty());
}

// The dialog runs through a queued modal action. BitBtn1 leaves both the ini value and FMail->User
// at "old". BitBtn2 saves "new" to both.
TEST_F(MailGateway, TheMailDialogSavesOnOkOnly) {
  StartWith("[M602]\r\nUzivatel=old\r\nDebug=1F\r\n");
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    backend_.ModalActions.push_back([ok](TForm& f) {
      auto& d = static_cast<TFSetM602&>(f);
      EXPECT_EQ(f.Caption(), "Mail602 settings");
      EXPECT_EQ(d.MaskEdit3->Text(), "old");
      d.MaskEdit1->SetText("/etc/agentk9.conf");
      d.MaskEdit3->SetText("new");
      d.MaskEdit4->SetText(std::string(25, 'p'));
      (ok ? d.BitBtn2 : d.BitBtn1)->Click();
    });
    form_->Mail6021->Click();
    TIniFile ini(IniPath());
    EXPECT_EQ(ini.ReadString("M602", "Uzivatel", ""), ok ? "new" : "old");
    EXPECT_EQ(form_->FMail->User, ok ? "new" : "old");
    if (ok) form_->FMail->User = "old";
  }
  // Twenty-five characters are typed into the password field, but only 20 reach FMail->Password.
  EXPECT_EQ(form_->FMail->Password, std::string(20, 'p')) << "20 characters can be typed";
  TIniFile ini(IniPath());
  EXPECT_EQ(ini.ReadString("M602", "CestaKeKonfiguraciMail602", ""), "/etc/agentk9.conf");
  // Debug=1F is a key the dialog does not edit, and it must survive the save unchanged.
  EXPECT_EQ(ini.ReadString("M602", "Debug", ""), "1F");
  // TimerTick is enabled again once the dialog has closed.
  EXPECT_TRUE(form_->TimerTick.Enabled()) << "polling resumes";
}

// With recipient type Q and the message "down", one failure trap produces one send call. The
// dialog lists six types, the first a dash line and the last from the language file. Item 1 saves
// "I", item 0 saves an empty type, and emptying MaskEdit2 empties MessageComOff.
TEST_F(MailGateway, TheTrapDialogOffersTheAddressTypesAndSavesTheChoice) {
  StartWith("[Trapy]\r\nTypAdresyPrijemce=Q\r\nZpravaComOff=down\r\n");
  form_->SendTrap(trapFailure);
  ASSERT_TRUE(MailResultsIn());
  EXPECT_EQ(k9_.Count("send Q|||down|1"), 1);
  for (int item : {1, 0}) {
    SCOPED_TRACE(item);
    backend_.ModalActions.push_back([item](TForm& f) {
      auto& d = static_cast<TFSetTrap&>(f);
      ASSERT_EQ(d.ComboBox1->Items().size(), 6u);
      EXPECT_EQ(d.ComboBox1->Items()[0], "--------");
      EXPECT_FALSE(d.ComboBox1->Items()[5].empty()) << "from the language file";
      d.ComboBox1->SetItemIndex(item);
      d.MaskEdit2->SetText("");
      d.BitBtn2->Click();
    });
    form_->LoklnTrapy1->Click();
    TIniFile ini(IniPath());
    EXPECT_EQ(ini.ReadString("Trapy", "TypAdresyPrijemce", "?"), item ? "I" : "");
    EXPECT_EQ(form_->FMail->MessageComOff, "");
  }
  // The failure trap is switched off now.
  form_->SendTrap(trapFailure);
  // After the type was set empty, the second failure trap adds no send, so the count stays at the
  // one from before the dialog.
  EXPECT_EQ(k9_.Count("send"), 1);
}
