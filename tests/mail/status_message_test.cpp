// Messages the exchange holds for sending, as a message-slot read brings
// them.
#include "mail/status_message.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// The payload is a status byte, two header bytes (the second becomes Slot), the address type byte,
// and then the message text.
TStatusMessage Parse(const std::string& message, uint8_t type = 'Q', uint8_t status = 0) {
  std::vector<uint8_t> payload = {status, 1, 2, type};
  payload.insert(payload.end(), message.begin(), message.end());
  return ParseStatusMessage(payload.data(), static_cast<int>(payload.size()));
}
}  // namespace

// The address must end with a line feed before byte 40, or all three fields stay empty. A subject
// of 40 characters empties the subject and text but keeps the address. The text is cut to 100
// characters, and a zero byte ends the message.
TEST(StatusMessage, FieldsAndTheirLimits) {
  const std::string text120(120, 'x');
  struct Case {
    const char* name;
    std::string message;
    std::string address, subject, text;
  } cases[] = {
      {"whole", "+420603123456\nAlarm\nPort 3 down", "+420603123456", "Alarm", "Port 3 down"},
      {"text cut to 100", "a@b.cz\nS\n" + text120, "a@b.cz", "S", std::string(100, 'x')},
      {"address of 39", std::string(39, 'a') + "\nS\nT", std::string(39, 'a'), "S", "T"},
      {"first line feed beyond byte 40", std::string(40, 'a') + "\nS\nT", "", "", ""},
      {"subject of 40 is too long", "a\n" + std::string(40, 's') + "\nT", "a", "", ""},
      {"no second line feed", "a@b.cz\nsubject only", "a@b.cz", "", ""},
      {"no line feed", "just text", "", "", ""},
      {"ends at a zero byte", std::string("a\ns\ntext\0junk", 13), "a", "s", "text"},
      {"empty", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TStatusMessage m = Parse(c.message);
    EXPECT_EQ(m.Address, c.address);
    EXPECT_EQ(m.Subject, c.subject);
    EXPECT_EQ(m.Text, c.text);
    EXPECT_EQ(m.Slot, 2);
    EXPECT_EQ(m.AddressType, 'Q');
  }
}

TEST(StatusMessage, StatusTypeAndShortPayloads) {
  // Status comes from the first byte.
  EXPECT_EQ(Parse("a\nb\nc", 'I', 7).Status, 7);
  EXPECT_EQ(Parse("", 0).AddressType, 0);
  const uint8_t one[] = {5};
  // A one-byte payload still yields its status but no address type, and a null payload yields
  // status 0.
  EXPECT_EQ(ParseStatusMessage(one, 1).Status, 5);
  EXPECT_EQ(ParseStatusMessage(one, 1).AddressType, 0);
  EXPECT_EQ(ParseStatusMessage(nullptr, 0).Status, 0);
  for (char type : {'F', 'I', 'L', 'Q', 'V', 'Z'}) EXPECT_TRUE(IsKnownAddressType(type)) << type;
  for (char type : {'\0', 'A', 'q', 'X'}) EXPECT_FALSE(IsKnownAddressType(type)) << int(type);
  // 'L' takes the first given name, while 'Z' always yields "ZModem".
  EXPECT_EQ(AddressTypeName('L', "Local", "Voice"), "Local");
  EXPECT_EQ(AddressTypeName('Z', "Local", "Voice"), "ZModem");
}
