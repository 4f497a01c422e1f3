#pragma once
// A folder of the program's own for files that other local users must not
// touch. The system's temporary folder is shared with all of them: anyone
// may put a file or a link there first under the name the program uses.
#include <string>

// "$XDG_RUNTIME_DIR/name" (the user's own folder while logged in), else
// "$XDG_CACHE_HOME/name", else "$HOME/.cache/name" (the home folder from
// the user database without HOME); only absolute values count. Empty when
// no folder is known.
std::string PrivateFolderPath(const std::string& name);

// Makes folder with mode 0700, and any missing parent with 0700 as well; a
// folder already there is left as it is. False, with the system's reason
// in error, when it cannot be made.
bool MakePrivateFolder(const std::string& folder, std::string& error);
