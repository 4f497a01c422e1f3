/*
 * Tests for the serial port dialog and the speed menu. Each test starts from a settings file
 * naming COM2 at 19200 baud, with two backend serial lines and a scan that reports two device
 * paths. A test then drives the dialog through a queued modal action, or calls the speed items and
 * ChangeBaudRate directly. It checks the port string held by the form, the string saved in the
 * file, which backend line is open, and the state of the polling timers and request queue.
 */
#include "agent_fixture.h"
#include "link/port_dialog.h"
#include "platform/system/ini_file.h"

class PortMenu : public AgentFixture {
 protected:
  void SetUp() override {
    AgentFixture::SetUp();
    // Every test measures change against this string, so a test that expects nothing to change
    // compares with "COM2:19200,N,8,1".
    WriteIni("[Set]\r\nLang=Eng\r\nPort=COM2:19200,N,8,1\r\n");
    Start();
    // Registering /dev/ttyS3 gives the later COM 4 choice a line that opens; COM 3 gets none,
    // which the failing-port test relies on.
    backend_.SerialLine("/dev/ttyS3");
    backend_.SerialLine("/dev/ttyUSB0");
    // The dialog lists these after the four COM entries; /dev/ttyUSB0 is both scanned and backed
    // by a registered line.
    backend_.SerialDevicesPresent = {"/dev/ttyUSB0", "/dev/serial/by-id/usb-X"};
    Advance(300);
  }
  // Reads the file on disk rather than FPortSettings, so a test can tell a value that was saved
  // from one that was only applied.
  std::string SavedPort() const { return TIniFile(IniPath()).ReadString("Set", "Port", ""); }
  // Opens the port dialog, picks the item and presses OK (or Cancel).
  std::vector<std::string> Choose(int item, bool ok = true) {
    std::vector<std::string> shown;
    // The action runs when the dialog is shown modally, before Click returns, so the captured
    // vector is filled by the time Choose returns. Its last entry records the preselected index,
    // for example "selected 1" when the settings name COM2.
    backend_.ModalActions.push_back([&shown, item, ok](TForm& f) {
      auto& d = static_cast<TFSetPort&>(f);
      shown = d.ComboBox1->Items();
      shown.push_back("selected " + std::to_string(d.ComboBox1->ItemIndex()));
      // An item of -1 leaves the box with no choice, which the cancel test uses with OK.
      d.ComboBox1->SetItemIndex(item);
      (ok ? d.BitBtn1 : d.BitBtn2)->Click();
    });
    form_->Volbasriovhoportu1->Click();
    return shown;
  }
};

// Index 3 is "COM 4", whose line is /dev/ttyS3. The choice is saved and applied at once, and after
// the pending work runs the cycle is idle and restarts with C, I, x, V. Both message timers are
// off, and the only modal shown was the dialog itself.
TEST_F(PortMenu, ChoosingCom4SavesAtOnceReopensAndStartsTheCycleAfresh) {
  form_->TimerMSG.SetEnabled(true);
  form_->TimerSMS.SetEnabled(true);
  auto shown = Choose(3);
  EXPECT_EQ(shown, (std::vector<std::string>{"COM 1", "COM 2", "COM 3", "COM 4", "/dev/ttyUSB0",
                                             "/dev/serial/by-id/usb-X", "selected 1"}));
  EXPECT_EQ(form_->FPortSettings, "COM4:19200,N,8,1");
  EXPECT_EQ(SavedPort(), "COM4:19200,N,8,1");
  EXPECT_FALSE(line_->Open);
  EXPECT_TRUE(backend_.SerialLine("/dev/ttyS3").Open);
  // The deferred work runs here; the status bar, timers, link state and queue are checked only
  // afterwards.
  backend_.RunPending();
  EXPECT_EQ(form_->StatusBar1->SimpleText(), "");
  EXPECT_FALSE(form_->TimerMSG.Enabled());
  EXPECT_FALSE(form_->TimerSMS.Enabled());
  EXPECT_EQ(form_->FLinkState, lsIdle);
  EXPECT_EQ(form_->RequestQueue()->Keys(), (std::vector<std::string>{"C", "I", "x", "V"}));
  ASSERT_EQ(backend_.Modals.size(), 1u);
  EXPECT_EQ(backend_.Modals[0].Caption, "Serial port selection");
}

// Index 4 is /dev/ttyUSB0: only the part before the colon is replaced, so ":19200,N,8,1" is kept.
// The next two openings are cancelled and only read the preselection, which stays 4 even when the
// scan no longer finds the device.
TEST_F(PortMenu, ADeviceReplacesTheDevicePartAndIsSelectedNextTime) {
  Choose(4);
  EXPECT_EQ(form_->FPortSettings, "/dev/ttyUSB0:19200,N,8,1");
  EXPECT_TRUE(backend_.SerialLine("/dev/ttyUSB0").Open);
  EXPECT_EQ(Choose(0, false).back(), "selected 4");
  backend_.SerialDevicesPresent.clear();
  auto shown = Choose(0, false);
  EXPECT_EQ(shown[4], "/dev/ttyUSB0") << "the current device is listed even when missing";
  EXPECT_EQ(shown.back(), "selected 4");
}

// /dev/pts/7 is in no scan, yet it is listed after the scanned devices because it was in use this
// run. After switching to COM 1, a newly scanned /dev/ttyACM0 appears before it, so scanned
// devices come first.
TEST_F(PortMenu, EveryOpeningListsTheDevicesPresentAndThoseUsedThisRun) {
  // A pseudo-terminal, as the simulated exchange offers, is in no scan.
  StopAndForget();
  backend_.SerialLine("/dev/pts/7");
  WriteIni("[Set]\r\nLang=Eng\r\nPort=/dev/pts/7:19200,N,8,1\r\n");
  Start();
  ASSERT_TRUE(backend_.SerialLine("/dev/pts/7").Open);
  auto shown = Choose(0);
  EXPECT_EQ(shown, (std::vector<std::string>{"COM 1", "COM 2", "COM 3", "COM 4", "/dev/ttyUSB0",
                                             "/dev/serial/by-id/usb-X", "/dev/pts/7", "selected 6"}));
  ASSERT_EQ(form_->FPortSettings, "COM1:19200,N,8,1");
  // COM 1 is configured now; a device plugged in meanwhile shows up too.
  backend_.SerialDevicesPresent.push_back("/dev/ttyACM0");
  shown = Choose(0, false);
  EXPECT_EQ(shown, (std::vector<std::string>{"COM 1", "COM 2", "COM 3", "COM 4", "/dev/ttyUSB0",
                                             "/dev/serial/by-id/usb-X", "/dev/ttyACM0", "/dev/pts/7",
                                             "selected 0"}));
}

// Cancel with item 3 and OK with no item both leave the form string, the saved string and the open
// COM2 line as they were.
TEST_F(PortMenu, CancelOrNoChoiceChangesNothing) {
  for (auto [item, ok] : {std::pair{3, false}, std::pair{-1, true}}) {
    Choose(item, ok);
    EXPECT_EQ(form_->FPortSettings, "COM2:19200,N,8,1");
    EXPECT_EQ(SavedPort(), "COM2:19200,N,8,1");
    EXPECT_TRUE(line_->Open);
  }
}

// COM 3 has no backend line. The string is saved before the open is tried, the queue is not reset,
// and TimerReopen is armed. Exactly one error line names the port.
TEST_F(PortMenu, APortThatWillNotOpenShowsText134AndStaysClosed) {
  auto queueBefore = form_->RequestQueue()->Keys();
  Choose(2);  // COM 3: no line behind it
  backend_.RunPending();
  EXPECT_EQ(form_->StatusBar1->SimpleText(), "The serial port could not be opened");
  EXPECT_FALSE(form_->CommPax1->Enabled());
  EXPECT_FALSE(line_->Open);
  EXPECT_EQ(form_->FPortSettings, "COM3:19200,N,8,1");
  EXPECT_EQ(SavedPort(), "COM3:19200,N,8,1") << "saved before it was opened";
  EXPECT_EQ(form_->RequestQueue()->Keys(), queueBefore) << "the cycle is not reset";
  EXPECT_TRUE(form_->TimerReopen.Enabled()) << "tried again, as a line missing at start-up";
  EXPECT_EQ(CountLines("!Err Serial port could not be opened: COM3:19200,N,8,1"), 1);
}

// A speed item changes the form string and the line's baud rate at once without closing the line,
// and ticks only itself. The file keeps 19200 until Ulo6itdosouboru1 is clicked.
TEST_F(PortMenu, ASpeedIsTickedAppliedAndSavedOnlyBySaveToFile) {
  form_->N57600->Click();
  EXPECT_EQ(form_->FPortSettings, "COM2:57600,N,8,1");
  EXPECT_EQ(line_->Settings.BaudRate, 57600);
  EXPECT_TRUE(line_->Open);
  for (TMenuItem* item : {form_->N57600, form_->N38400, form_->N19200, form_->N9600})
    EXPECT_EQ(item->Checked(), item == form_->N57600) << item->Name();
  EXPECT_EQ(SavedPort(), "COM2:19200,N,8,1");
  form_->Ulo6itdosouboru1->Click();
  EXPECT_EQ(SavedPort(), "COM2:57600,N,8,1");
}

// In both passes ChangeBaudRate returns true and TimerTick is left exactly as it was set before
// the call.
TEST_F(PortMenu, ASpeedChangeLeavesPollingAsItWas) {
  for (bool running : {false, true}) {
    form_->TimerTick.SetEnabled(running);
    EXPECT_TRUE(form_->ChangeBaudRate(running ? "9600" : "38400"));
    EXPECT_EQ(form_->TimerTick.Enabled(), running);
  }
}

// With the line absent the call returns false, yet FPortSettings already holds 9600. The ticks
// stay on N19200 and TimerTick keeps running.
TEST_F(PortMenu, ASpeedChangeThatCannotOpenIsFalseAndLeavesTheLineClosed) {
  line_->Present = false;
  EXPECT_FALSE(form_->ChangeBaudRate("9600"));
  EXPECT_EQ(form_->FPortSettings, "COM2:9600,N,8,1");
  EXPECT_FALSE(form_->CommPax1->Enabled());
  EXPECT_TRUE(form_->N19200->Checked()) << "ticks follow only an open link";
  EXPECT_TRUE(form_->TimerTick.Enabled());
}

TEST_F(PortMenu, ASpeedItemThatIsNoNumberMeans9600AndAStringWithoutSpeedIsKept) {
  // The item's text "fast" is not a number, and the speed falls back to 9600.
  TMenuItem odd(nullptr, "Odd", "fast");
  form_->COMBaudClick(odd);
  EXPECT_EQ(form_->FPortSettings, "COM2:9600,N,8,1");
  // With no speed after the device, ChangeBaudRate returns false and touches neither the string
  // nor the open line.
  form_->FPortSettings = "COM2:19200";
  EXPECT_FALSE(form_->ChangeBaudRate("57600"));
  EXPECT_EQ(form_->FPortSettings, "COM2:19200");
  EXPECT_TRUE(line_->Open) << "nothing to change: the line is not touched";
}

// A reopen still pending from a failed line must not open the old device
// once another port has been chosen, whether or not it could be saved.
TEST_F(PortMenu, APortChangeStopsAPendingReopenOfTheOldDevice) {
  // Each pass ends by restarting from a fresh COM2 file, so the second pass starts from the same
  // state as the first.
  for (bool saved : {true, false}) {
    SCOPED_TRACE(saved ? "saved" : "not saved");
    line_->Present = false;
    // A failed write with the line absent arms TimerReopen for the old COM2 device.
    form_->LineFailed(ECommError("write", EIO));
    ASSERT_TRUE(form_->TimerReopen.Enabled());
    // The line is made present again so that a stray reopen would succeed and be caught by the
    // checks below.
    line_->Present = true;
    // A folder where the settings file was: writing it fails.
    if (!saved) {
      std::filesystem::remove(IniPath());
      std::filesystem::create_directory(IniPath());
    }
    // Counted beforehand, so the checks measure only the lines added by the choice and the 30 s
    // that follow.
    const int oks = CountLines("-OK- Serial port open");
    const int com2 = CountLines("-OK- Serial port open: COM2");
    Choose(3);  // COM 4
    Advance(30000);
    EXPECT_FALSE(line_->Open) << "the old device stays closed";
    EXPECT_TRUE(backend_.SerialLine("/dev/ttyS3").Open);
    EXPECT_EQ(CountLines("-OK- Serial port open"), oks + 1);
    EXPECT_EQ(CountLines("-OK- Serial port open: COM2"), com2);
    // When the file cannot be written, the failed save gives exactly one message box.
    EXPECT_EQ(backend_.MessageBoxes.size(), saved ? 0u : 1u) << "a failed save is said once";
    StopAndForget();
    // remove_all is used because in the unsaved pass IniPath is a directory.
    std::filesystem::remove_all(IniPath());
    backend_.MessageBoxes.clear();
    WriteIni("[Set]\r\nLang=Eng\r\nPort=COM2:19200,N,8,1\r\n");
    Start();
    Advance(300);
  }
}
