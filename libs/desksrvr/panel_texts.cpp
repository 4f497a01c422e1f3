/*
 * Supplies the panel's words: Set parses the agent's "number=text" lines into a map, Get looks a
 * number up there and falls back to the built-in English texts, and StateName turns a port state
 * byte into one of those texts. Set replaces the whole map, so it must run again each time the
 * agent hands new texts. Get never fails: a number known to neither source gives an empty string.
 */
#include "panel_texts.h"

#include <exception>

namespace desk {

namespace {
const char* English(TDeskTextNumber number) {
  switch (number) {
    case DESK_TEXT_PANEL_TITLE: return "Vesta DESK - operator panel";
    case DESK_TEXT_PORT: return "Port";
    case DESK_TEXT_STATE: return "State";
    case DESK_TEXT_CALLER: return "Caller";
    case DESK_TEXT_FOR: return "For";
    case DESK_TEXT_QUEUE: return "Call queue";
    case DESK_TEXT_TAKE_NEXT: return "Take the &next call";
    case DESK_TEXT_TAKE_THIS: return "Take &this call";
    case DESK_TEXT_SHORTS: return "Short numbers";
    case DESK_TEXT_NAME: return "Name";
    case DESK_TEXT_NUMBER: return "Number";
    case DESK_TEXT_EXTENSIONS: return "Extensions";
    case DESK_TEXT_BILLING: return "Billing";
    case DESK_TEXT_COMMANDS: return "Commands";
    case DESK_TEXT_OPERATOR_PORT: return "Operator port";
    case DESK_TEXT_SPEAKER: return "&Speaker";
    case DESK_TEXT_MIC: return "&Mic";
    case DESK_TEXT_VOLUME_UP: return "Vol &+";
    case DESK_TEXT_VOLUME_DOWN: return "Vol &-";
    case DESK_TEXT_DIAL: return "&Dial";
    case DESK_TEXT_TAKE_QUEUE: return "&Queue";
    case DESK_TEXT_SHORT: return "S&hort";
    case DESK_TEXT_TRANSFER: return "T&ransfer";
    case DESK_TEXT_FROM_HOLD: return "From h&old";
    case DESK_TEXT_PARK: return "&Park";
    case DESK_TEXT_DIALLING: return "Dialling";
    case DESK_TEXT_NO_DATA_SINCE: return "No data from the exchange since";
    case DESK_TEXT_USERS_TITLE: return "Call control";
    case DESK_TEXT_MAILBOXES: return "Mailbox numbers";
    case DESK_TEXT_PORT_STATES: return "Port states";
    case DESK_TEXT_IDLE: return "idle";
    case DESK_TEXT_DIALLING_STATE: return "dialling";
    case DESK_TEXT_TALKING: return "talking";
    case DESK_TEXT_ON_HOLD: return "on hold";
    case DESK_TEXT_BLOCKED: return "blocked";
    case DESK_TEXT_RINGING: return "ringing";
    case DESK_TEXT_OTHER_STATE: return "state";
    case DESK_TEXT_SEARCH: return "Search short numbers";
  }
  return "";
}
}  // namespace

void PanelTexts::Set(const TDeskTextList* list) {
  texts_.clear();
  // The loop stops at once on a null list or a null Lines array, so Set(nullptr) leaves the map
  // empty and every Get falls back to English.
  for (int i = 0; list && list->Lines && i < list->Count; ++i) {
    const std::string line = list->Lines[i] ? list->Lines[i] : "";
    const auto eq = line.find('=');
    // A line without '=' or with nothing after it is skipped, so an empty translation never hides
    // the English text.
    if (eq == std::string::npos || line.substr(eq + 1).empty()) continue;
    try {
      // stoi reads the leading number and ignores what follows it, so "12 =Port" is kept under 12;
      // a non-numeric or out-of-range key throws and is dropped, and a repeated number keeps the
      // later line's text.
      texts_[std::stoi(line.substr(0, eq))] = line.substr(eq + 1);
    } catch (const std::exception&) {
      // Not a numbered text: the panel has no use for it.
    }
  }
}

std::string PanelTexts::Get(TDeskTextNumber number) const {
  auto it = texts_.find(number);
  // An agent text wins over the English one; a number absent from both gives English's empty
  // string.
  return it != texts_.end() ? it->second : English(number);
}

std::string PanelTexts::StateName(uint8_t state) const {
  switch (state) {
    case 0: return Get(DESK_TEXT_IDLE);
    case 1: return Get(DESK_TEXT_DIALLING_STATE);
    case 2: return Get(DESK_TEXT_TALKING);
    case 3: return Get(DESK_TEXT_ON_HOLD);
    case 5: return Get(DESK_TEXT_BLOCKED);
    case 8: return Get(DESK_TEXT_RINGING);
    // Codes with no name of their own, such as 4, come out as the "state" text followed by the
    // number, giving "state 4".
    default: return Get(DESK_TEXT_OTHER_STATE) + " " + std::to_string(state);
  }
}

}  // namespace desk
