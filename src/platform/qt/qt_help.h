#pragma once
// The help window: the program's HTML help pages in a text browser, with a
// keyword search over the pages' keywords and text, and a button that
// hands the page to the desktop's browser.
#include <memory>

#include "platform/core/backend.h"

class HelpWindow;

class QtHelp {
 public:
  QtHelp();
  ~QtHelp();
  void Show(const THelpRequest& request);

 private:
  std::unique_ptr<HelpWindow> window_;
};
