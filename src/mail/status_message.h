#pragma once
// A message the exchange holds for sending out, as the answer to a
// message-slot read brings it: status, slot, address type, then address,
// line feed, subject, line feed, text.
#include <cstdint>
#include <string>

struct TStatusMessage {
  uint8_t Status = 0;
  uint8_t Slot = 0;
  char AddressType = 0;  // 0: the slot is empty
  std::string Address, Subject, Text;
};

// The address and subject end at a line feed within 40 bytes; the text is
// cut after 100 bytes. Without the first line feed all three stay empty,
// without the second subject and text stay empty.
TStatusMessage ParseStatusMessage(const uint8_t* payload, int length);

// The address types the agent knows: 'F', 'I', 'L', 'Q', 'V', 'Z'.
bool IsKnownAddressType(char type);
// The name of a known address type in log lines; localName and voiceName
// are the language's words.
std::string AddressTypeName(char type, const std::string& localName, const std::string& voiceName);
