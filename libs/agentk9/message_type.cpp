/*
 * Decides a message's kind from its top header section and, for multipart mail, from the part
 * headers as they are met in the body. An X-Message-Type value is taken first, then the top
 * Content-Type, then parts in order, the first audio, TIFF or PDF part deciding. Reading is
 * bounded by the LineReader's 16 MiB, the header byte caps and the nesting depth; when input or a
 * bound runs out with nothing found, the result is SMS.
 */
#include "message_type.h"

#include <optional>
#include <string>
#include <vector>

#include "mime_headers.h"
#include "text_util.h"

namespace agentk9 {
namespace {

constexpr size_t kMaxMessageBytes = 16u << 20;
constexpr size_t kMaxTopHeaderBytes = 64u << 10;
constexpr size_t kMaxPartHeaderBytes = 8u << 10;
// A multipart nested deeper than this is not pushed, so its own delimiters pass as plain lines and
// its parts' headers are not read.
constexpr size_t kMaxNesting = 8;

std::optional<MessageKind> KindOverride(const std::vector<HeaderField>& fields) {
  const std::optional<std::string> value = FindField(fields, "X-Message-Type");
  if (!value) return std::nullopt;
  if (EqualsNoCase(*value, "sms")) return MessageKind::Sms;
  if (EqualsNoCase(*value, "voice")) return MessageKind::Voice;
  if (EqualsNoCase(*value, "fax")) return MessageKind::Fax;
  // An unknown value does not decide; the content then does.
  return std::nullopt;
}

std::optional<MessageKind> KindOfMediaType(const ContentType& type) {
  if (type.Type == "audio") return MessageKind::Voice;
  if ((type.Type == "image" && type.Subtype == "tiff") ||
      (type.Type == "application" && type.Subtype == "pdf"))
    return MessageKind::Fax;
  return std::nullopt;
}

bool IsMultipart(const ContentType& type) {
  return type.Type == "multipart" && !type.Boundary.empty();
}

enum class Delimiter { None, Open, Close };

// "--boundary" opens the next part, "--boundary--" closes the multipart;
// blanks after either are transport padding.
Delimiter DelimiterOf(const std::string& line, const std::string& boundary) {
  // With boundary "xyz": "--xyz" is Open, "--xyz-- " is Close (the trailing blank is padding), and
  // "--xyzw" leaves "w" and is None.
  if (line.size() < boundary.size() + 2 || line.compare(0, 2, "--") != 0 ||
      line.compare(2, boundary.size(), boundary) != 0)
    return Delimiter::None;
  const std::string rest = TrimBlanks(std::string_view(line).substr(boundary.size() + 2));
  if (rest.empty()) return Delimiter::Open;
  return rest == "--" ? Delimiter::Close : Delimiter::None;
}

// Walks the body part by part; boundaries holds the open multiparts,
// innermost last.
MessageKind ClassifyParts(LineReader& reader, std::vector<std::string> boundaries) {
  std::string line;
  while (!boundaries.empty() && reader.Next(line)) {
    // A cheap skip for body lines that cannot be delimiters.
    if (line.size() < 2 || line[0] != '-' || line[1] != '-') continue;
    // Levels are tried innermost first; a delimiter of an outer multipart ends every inner one
    // through the resize below.
    for (size_t level = boundaries.size(); level-- > 0;) {
      const Delimiter delimiter = DelimiterOf(line, boundaries[level]);
      if (delimiter == Delimiter::None) continue;
      // Example: with boundaries [a, b], "--a" opens a part at level 0 and leaves [a]; "--a--"
      // leaves nothing and the walk ends with SMS.
      boundaries.resize(delimiter == Delimiter::Close ? level : level + 1);
      if (delimiter == Delimiter::Open) {
        // The part's header section starts right after its opening delimiter.
        const ContentType part = ContentTypeOf(ReadHeaderSection(reader, kMaxPartHeaderBytes));
        if (const auto kind = KindOfMediaType(part)) return *kind;
        if (IsMultipart(part) && boundaries.size() < kMaxNesting)
          boundaries.push_back(part.Boundary);
      }
      break;
    }
  }
  // Reached when the outermost multipart closes or the input ends without a deciding part.
  return MessageKind::Sms;
}

}  // namespace

MessageKind ClassifyMessage(LineReader& reader) {
  const std::vector<HeaderField> fields = ReadHeaderSection(reader, kMaxTopHeaderBytes);
  if (const auto kind = KindOverride(fields)) return *kind;
  const ContentType type = ContentTypeOf(fields);
  if (const auto kind = KindOfMediaType(type)) return *kind;
  if (IsMultipart(type)) return ClassifyParts(reader, {type.Boundary});
  return MessageKind::Sms;
}

MessageKind ClassifyMessageFile(int fd, const std::atomic<bool>& stop) {
  LineReader reader(fd, kMaxMessageBytes, stop);
  return ClassifyMessage(reader);
}

}  // namespace agentk9
