/*
 * Loads the desktop call-control library and resolves its entry points. The twelve required ones
 * are resolved in a fixed order, and that decides whether the object is ready. The two optional
 * ones are looked up only after all twelve were found, so on a library that is not ready they stay
 * null even if it exports them.
 */
#include "desk/desk.h"

TDESK::TDESK(const std::string& folder, const std::string& fileName)
    : library_(folder, fileName) {
  // The && short-circuits, so no lookup is tried when loading failed.
  ready_ = library_.Loaded() && LookUpAll();
  if (ready_) LookUpOptional();
}

void TDESK::LookUpOptional() {
  library_.LookUp("DESK_PutTexts", DESK_PutTexts);
  library_.LookUp("DESK_PutLink", DESK_PutLink);
}

// The contract's order; the first missing name ends the lookup.
bool TDESK::LookUpAll() {
  return library_.LookUp("DESK_Init", DESK_Init) && library_.LookUp("DESK_DeInit", DESK_DeInit) &&
         library_.LookUp("DESK_PutLines", DESK_PutLines) && library_.LookUp("DESK_PutInfo", DESK_PutInfo) &&
         library_.LookUp("DESK_PutPorts", DESK_PutPorts) && library_.LookUp("DESK_PutStates", DESK_PutStates) &&
         library_.LookUp("DESK_PutCLIP", DESK_PutCLIP) && library_.LookUp("DESK_PutFront", DESK_PutFront) &&
         library_.LookUp("DESK_GetCommand", DESK_GetCommand) &&
         library_.LookUp("DESK_PutAccLine", DESK_PutAccLine) && library_.LookUp("DESK_PutShorts", DESK_PutShorts) &&
         library_.LookUp("DESK_Users", DESK_Users);
}
