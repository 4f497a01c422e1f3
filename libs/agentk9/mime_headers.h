#pragma once
// The little of RFC 5322 and MIME that message typing needs: a header
// section with folded lines, and the Content-Type field with its boundary.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_reader.h"

namespace agentk9 {

struct HeaderField {
  std::string Name;
  std::string Value;  // unfolded
};

// Reads up to and including the blank line that ends a header section;
// fields beyond maxKeptBytes are read past and dropped. A line that is
// neither a field nor a continuation is skipped.
std::vector<HeaderField> ReadHeaderSection(LineReader& reader, size_t maxKeptBytes);

// The first field of that name (letter case ignored).
std::optional<std::string> FindField(const std::vector<HeaderField>& fields, std::string_view name);

struct ContentType {
  std::string Type;     // lower case, "text" when the field is absent
  std::string Subtype;  // lower case
  std::string Boundary;
};

ContentType ParseContentType(std::string_view value);
ContentType ContentTypeOf(const std::vector<HeaderField>& fields);

}  // namespace agentk9
