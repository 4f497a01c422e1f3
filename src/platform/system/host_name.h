#pragma once
// The name of this machine, as it goes into the Message-IDs of the mails
// the agent sends.
#include <string>

// Letters, digits, '.' and '-' only (anything else becomes '-'), at most
// 64 characters; "localhost" when the system names none.
std::string LocalHostName();
// The same cleaning for any name.
std::string MessageIdHostName(const std::string& name);
