/*
 * Holds the process-wide application, which registers itself in the global Application while it
 * exists. Message boxes go to the backend, or to a log hook when headless. A help context is
 * mapped to a page through an INI-style map file in the help folder beside the executable, then
 * the backend shows the page. Small path helpers follow.
 */
#include "platform/core/application.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/system/ini_file.h"

namespace {
const char* const kContentsPage = "index.html";
const char* const kHelpOnHelpPage = "using-help.html";
}  // namespace

TApplication* Application = nullptr;

TApplication::TApplication(IBackend& backend, std::vector<std::string> params)
    : backend_(backend), params_(std::move(params)) {
  // Without parameters ExeName stays empty, and HelpFolder then resolves below ".".
  if (!params_.empty()) ExeName = params_[0];
  Application = this;
}

TApplication::~TApplication() {
  // Only cleared when it still points here, so a newer instance stays registered.
  if (Application == this) Application = nullptr;
}

std::string TApplication::CommandLine() const {
  std::string line;
  for (const auto& p : params_) {
    if (!line.empty()) line += ' ';
    line += p;
  }
  return line;
}

TModalResult TApplication::MessageBox(const std::string& text, const std::string& caption,
                                      TMsgDlgType type, TMsgDlgButtons buttons) {
  if (!Headless) return backend_.MessageBox(text, caption, type, buttons);
  // Nobody can answer: the box is told to the log and its default button
  // (the first) answers.
  if (OnUnshownMessage) {
    bool fault = type == mtError || type == mtWarning;
    // Errors and warnings are tagged "!Err" and the rest "----"; a caption prefixes the text.
    OnUnshownMessage(fault ? "!Err" : "----", caption.empty() ? text : caption + ": " + text);
  }
  // A yes/no box answers mrYes; every other box answers mrOK.
  return buttons == mbYesNo ? mrYes : mrOK;
}

std::string TApplication::HelpFolder() const { return ExtractFileDir(ExeName) + "/help"; }

void TApplication::HelpContext(int context) {
  THelpRequest request{hcContext, HelpFolder(), "", ""};
  // An empty HelpFile gives "AGENT.map"; context 42 reads key "42" in section "Map".
  std::string mapName = ChangeFileExt(HelpFile.empty() ? "AGENT.HLP" : HelpFile, ".map");
  std::string page = TIniFile(request.Folder + "/" + mapName).ReadString("Map", std::to_string(context), "");
  // A context without a page of its own opens the contents.
  if (page.empty()) request.Command = hcContents;
  // A map entry "topics/x.html" gives "<exe folder>/help/topics/x.html".
  request.Page = request.Folder + "/" + (page.empty() ? kContentsPage : page);
  backend_.ShowHelp(request);
}

void TApplication::HelpCommand(THelpCommand command, const std::string& keyword) {
  THelpRequest request{command, HelpFolder(), "", keyword};
  // Other commands leave Page empty and pass only the keyword to the backend.
  if (command == hcContents) request.Page = request.Folder + "/" + kContentsPage;
  if (command == hcHelpOnHelp) request.Page = request.Folder + "/" + kHelpOnHelpPage;
  backend_.ShowHelp(request);
}

std::string ExtractFileDir(const std::string& path) {
  auto slash = path.rfind('/');
  // A bare name gives ".", and "/name" gives "/".
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot in a folder name is not an extension: "/a.b/c" becomes "/a.b/c.map", while "x.hlp"
  // becomes "x.map".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path + ext;
  return path.substr(0, dot) + ext;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // Directories and missing paths give false.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExecutablePath(const std::string& argv0) {
  char buf[PATH_MAX];
  // readlink does not terminate the buffer, so the string is built from the returned length; on
  // failure argv0 is returned unchanged.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return argv0;
  return std::string(buf, static_cast<size_t>(n));
}
