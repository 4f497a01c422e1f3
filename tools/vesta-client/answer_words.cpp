#include "answer_words.h"

#include <cstdio>

#include "platform/system/ini_file.h"

namespace {

constexpr int kNoBillingRecordText = 128;

bool IsBillingRequest(uint8_t command) { return command == 4 || command == 5; }

std::string Decimal(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t b : bytes) text += (text.empty() ? "" : " ") + std::to_string(b);
  return text;
}

std::string TrimEnd(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Escaped(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", c);
  return text;
}

// The record text as it can go to a terminal: UTF-8 kept, anything else
// read as code page 1250 like the agent's files, and control characters
// from the network (C0, DEL, and C1 as UTF-8) shown as \xNN instead of
// reaching the terminal.
std::string PrintableText(const std::string& bytes) {
  const std::string text = IsValidUtf8(bytes) ? bytes : Cp1250ToUtf8(bytes);
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1 =
        c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (c1) {
      shown += Escaped(c) + Escaped(static_cast<unsigned char>(text[++i]));
    } else if (c < 0x20 || c == 0x7F) {
      shown += Escaped(c);
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// The answer named as the agent's log names it, without its error piece:
// the status gets words of its own.
std::string AnswerName(const std::vector<uint8_t>& answer, uint8_t command,
                       const TTextLookup& texts) {
  std::vector<uint8_t> withoutStatus = answer;
  withoutStatus[0] = 0;
  std::string name;
  RenderPacket(TPacketDirection::Reply, name, withoutStatus.data(),
               static_cast<int>(withoutStatus.size()), command, false, texts);
  return TrimEnd(name);
}

}  // namespace

std::string DescribeRequest(const std::vector<uint8_t>& request, const TTextLookup& texts) {
  std::string name;
  RenderPacket(TPacketDirection::Request, name, request.data(), static_cast<int>(request.size()),
               request.empty() ? 0 : request[0], false, texts);
  name = TrimEnd(name);
  return "request: " + Decimal(request) + (name.empty() ? "" : " (" + name + ")");
}

std::vector<std::string> DescribeAnswer(const std::vector<uint8_t>& request,
                                        const std::vector<uint8_t>& answer,
                                        const TTextLookup& texts) {
  const size_t n = answer.size();
  std::vector<std::string> lines{"answer: " + Decimal(answer) + " (" + std::to_string(n) +
                                 (n == 1 ? " byte)" : " bytes)")};
  if (answer.empty() || request.empty()) return lines;
  const uint8_t status = answer[0];
  const std::string name = AnswerName(answer, request[0], texts);
  lines.push_back("  " + (name.empty() ? "" : name + ": ") + "status " + std::to_string(status) +
                  (status == 0 ? " (success)" : " (error)"));
  if (IsBillingRequest(request[0]) && status == 0) {
    if (n == 1)
      lines.push_back("  " + texts(kNoBillingRecordText));
    else
      lines.push_back("  record: " + PrintableText(std::string(answer.begin() + 1, answer.end())));
  }
  return lines;
}
