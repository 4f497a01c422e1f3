/*
 * Reads a header section line by line up to its blank line, joining folded continuation lines onto
 * their field and keeping field lines only while a running byte total stays within a cap.
 * Content-Type values are read by dropping parenthesized comments, splitting parameters at
 * semicolons outside quotes, lowercasing the media type and unquoting the boundary parameter. A
 * missing or malformed Content-Type is treated as text/plain.
 */
#include "mime_headers.h"

#include "text_util.h"

namespace agentk9 {
namespace {

bool IsFieldNameChar(char c) { return c > ' ' && c < 0x7F && c != ':'; }

// Comments in parentheses are dropped (not nested quoting, which no mailer
// writes in a Content-Type).
std::string WithoutComments(std::string_view value) {
  std::string out;
  int depth = 0;
  bool quoted = false;
  // Example: 'multipart/mixed (x) ; boundary="a(b)"' keeps everything but "(x)", as the
  // parenthesis inside quotes is text. A backslash in quotes copies the next character, so \" does
  // not end the quote; a ')' with no comment open is kept.
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted) {
      out += c;
      if (c == '\\' && i + 1 < value.size())
        out += value[++i];
      else if (c == '"')
        quoted = false;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (depth == 0) {
      if (c == '"') quoted = true;
      out += c;
    }
  }
  return out;
}

// Splits "a; b=c; d="e;f"" at the semicolons outside quotes.
std::vector<std::string> SplitParameters(std::string_view value) {
  std::vector<std::string> parts(1);
  bool quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Copying the escaped character here keeps \" from toggling quoted.
    if (quoted && c == '\\' && i + 1 < value.size()) {
      parts.back() += c;
      parts.back() += value[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

std::string ParameterValue(std::string_view raw) {
  const std::string value = TrimBlanks(raw);
  // Unquoted values come back trimmed as they are; a lone '"' is too short and also comes back
  // unchanged.
  if (value.size() < 2 || value.front() != '"') return value;
  std::string out;
  // Copies up to the closing quote, dropping each escaping backslash: "a\"b" quoted gives a"b.
  for (size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

}  // namespace

std::vector<HeaderField> ReadHeaderSection(LineReader& reader, size_t maxKeptBytes) {
  std::vector<HeaderField> fields;
  size_t kept = 0;
  bool keeping = false;  // whether continuation lines belong to a kept field
  std::string line;
  // Stops at the first empty line, which is consumed, or at the end of input.
  while (reader.Next(line) && !line.empty()) {
    if (line[0] == ' ' || line[0] == '\t') {
      // The continuation keeps its leading blank. It is appended before the total is checked, so
      // the line that crosses the cap stays; the field's later continuations do not.
      if (keeping) fields.back().Value += line;
      kept += line.size();
      keeping = keeping && kept <= maxKeptBytes;
      continue;
    }
    const size_t colon = line.find(':');
    // colon > 0 refuses an empty name.
    bool valid = colon != std::string::npos && colon > 0;
    for (size_t i = 0; valid && i < colon; ++i) valid = IsFieldNameChar(line[i]);
    kept += line.size();
    // kept only grows, so once a field line crosses the cap it and every later field are dropped,
    // though still read past.
    keeping = valid && kept <= maxKeptBytes;
    if (keeping) fields.push_back({line.substr(0, colon), line.substr(colon + 1)});
  }
  for (HeaderField& field : fields) field.Value = TrimBlanks(field.Value);
  return fields;
}

std::optional<std::string> FindField(const std::vector<HeaderField>& fields,
                                     std::string_view name) {
  for (const HeaderField& field : fields)
    if (EqualsNoCase(field.Name, name)) return field.Value;
  return std::nullopt;
}

ContentType ParseContentType(std::string_view value) {
  ContentType result;
  const std::vector<std::string> parts = SplitParameters(WithoutComments(value));
  // parts always holds at least one element, since SplitParameters starts with one.
  const std::string mediaType = AsciiLower(TrimBlanks(parts[0]));
  const size_t slash = mediaType.find('/');
  // A malformed media type yields text/plain with no boundary, so the message is never treated as
  // multipart.
  if (slash == std::string::npos || slash == 0 || slash + 1 == mediaType.size()) {
    result.Type = "text";
    result.Subtype = "plain";
    return result;
  }
  result.Type = TrimBlanks(std::string_view(mediaType).substr(0, slash));
  result.Subtype = TrimBlanks(std::string_view(mediaType).substr(slash + 1));
  for (size_t i = 1; i < parts.size(); ++i) {
    const size_t equals = parts[i].find('=');
    if (equals == std::string::npos) continue;
    // Each boundary parameter overwrites the last, so the last one found wins.
    if (EqualsNoCase(TrimBlanks(std::string_view(parts[i]).substr(0, equals)), "boundary"))
      result.Boundary = ParameterValue(std::string_view(parts[i]).substr(equals + 1));
  }
  return result;
}

ContentType ContentTypeOf(const std::vector<HeaderField>& fields) {
  const std::optional<std::string> value = FindField(fields, "Content-Type");
  return value ? ParseContentType(*value) : ParseContentType("text/plain");
}

}  // namespace agentk9
