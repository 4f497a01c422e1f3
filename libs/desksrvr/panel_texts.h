#pragma once
// The panel's words: the agent's language texts by their numbers
// (DESK_TEXT_NUMBERS), English where the agent's list has none.
#include <cstdint>
#include <map>
#include <string>

#include "vesta/desksrvr.h"

namespace desk {

class PanelTexts {
 public:
  // Keeps the numbered lines of list ("number=text"); null forgets them all.
  void Set(const TDeskTextList* list);
  std::string Get(TDeskTextNumber number) const;
  // Words for a port state (the simulated exchange's meanings).
  std::string StateName(uint8_t state) const;

 private:
  std::map<int, std::string> texts_;
};

}  // namespace desk
