// Choosing the serial port and its speed at run time, and saving them.
#include <algorithm>

#include "controller/main_form.h"
#include "link/port_dialog.h"
#include "link/port_string.h"
#include "platform/core/application.h"
#include "platform/system/ini_file.h"

bool TMainForm::ReopenLink(const std::string& portString) {
  TimerReopen.SetEnabled(false);
  if (CommPax1->Enabled()) CommPax1->Close();
  FPortSettings = portString;
  std::string refusal;
  try {
    if (!CommPax1->Set(portString, &refusal)) {
      ReportSerialOpenFailure("[Set] Port: " + refusal + "; no port is opened");
      return false;
    }
    CommPax1->Open();
  } catch (const ECommError& e) {
    ReportSerialOpenFailure(SerialFailureReason(e));
    // As at start-up: the line is tried again until it is there.
    ScheduleReopen();
    return false;
  }
  FReopenBackoff.Reset();
  LogEvent("-OK-", Text(txSerialOpened) + FPortSettings);
  return true;
}

namespace {
constexpr size_t kDevicesRemembered = 8;

bool IsDevicePath(const std::string& device) { return !device.empty() && device[0] == '/'; }

void AddOnce(std::vector<std::string>& devices, const std::string& device) {
  if (std::find(devices.begin(), devices.end(), device) == devices.end()) devices.push_back(device);
}
}  // namespace

void TMainForm::RememberPortDevice(const std::string& portString) {
  const std::string device = PortDevicePart(portString);
  if (!IsDevicePath(device)) return;
  std::erase(FPortDevicesUsed, device);
  FPortDevicesUsed.insert(FPortDevicesUsed.begin(), device);
  if (FPortDevicesUsed.size() > kDevicesRemembered) FPortDevicesUsed.pop_back();
}

std::vector<std::string> TMainForm::PortDevicesOffered() const {
  // The devices the system lists, then the one configured and those used
  // before in this run: a pseudo-terminal (the simulated exchange's) is in
  // no list, and a device unplugged meanwhile stays choosable.
  std::vector<std::string> devices = Application->Backend().SerialDevices();
  if (const std::string current = PortDevicePart(FPortSettings); IsDevicePath(current)) AddOnce(devices, current);
  for (const auto& device : FPortDevicesUsed) AddOnce(devices, device);
  return devices;
}

void TMainForm::Volbasriovhoportu1Click() {
  const std::vector<std::string> devices = PortDevicesOffered();
  int index = ComPortIndex(FPortSettings);
  if (index < 0) {
    auto it = std::find(devices.begin(), devices.end(), PortDevicePart(FPortSettings));
    if (it != devices.end()) index = TFSetPort::kComPorts + static_cast<int>(it - devices.begin());
  }
  TFSetPort dialog(index, devices);
  // OK with no port chosen changes nothing: there is no port to take.
  if (ShowDialog(dialog) != mrOK || index < 0) return;
  ChangePort(index < TFSetPort::kComPorts
                 ? WithComPort(FPortSettings, index)
                 : WithDevice(FPortSettings, devices[static_cast<size_t>(index - TFSetPort::kComPorts)]));
}

void TMainForm::ChangePort(const std::string& portString) {
  RememberPortDevice(FPortSettings);
  // A reopen still pending would open the old device under the new name.
  TimerReopen.SetEnabled(false);
  // Started again once the mailbox list has been answered.
  TimerMSG.SetEnabled(false);
  TimerSMS.SetEnabled(false);
  if (CommPax1->Enabled()) CommPax1->Close();
  // Not kept for the next start when the file cannot be written (said so),
  // but used now all the same.
  WriteIniString("Set", "Port", portString);
  if (!ReopenLink(portString)) {
    SetStatusText(Text(txSerialSelection));
    return;
  }
  SetStatusText("");
  RestartCycle();
}

void TMainForm::COMBaudClick(TMenuItem& sender) {
  int speed;
  if (!ParseInteger(sender.Caption(), speed)) speed = 9600;
  ChangeBaudRate(std::to_string(speed));
}

bool TMainForm::ChangeBaudRate(const std::string& speed) {
  bool ticking = TimerTick.Enabled();
  TimerTick.SetEnabled(false);
  bool opened = false;
  // A port string without a speed to replace is left as it is.
  if (auto portString = WithSpeed(FPortSettings, speed)) {
    opened = ReopenLink(*portString);
    if (opened) UpdateMenuChecks();
  }
  TimerTick.SetEnabled(ticking);
  return opened;
}

void TMainForm::Ulo6itdosouboru1Click() { WriteIniString("Set", "Port", FPortSettings); }
