// Text placed into the status page can only show as text.
#include <gtest/gtest.h>

#include "watch/html_text.h"

TEST(HtmlText, EscapesMarkupAndReplacesWhatIsNotText) {
  struct Case {
    std::string In, Out;
  };
  const Case cases[] = {
      {"plain 123", "plain 123"},
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"a & b \"c\"", "a &amp; b &quot;c&quot;"},
      {"&lt;", "&amp;lt;"},
      {"Účtování žluťoučký", "Účtování žluťoučký"},
      {"tab\tkept", "tab\tkept"},
      {std::string("nul\0cr\r", 7), "nul\xEF\xBF\xBD" "cr\xEF\xBF\xBD"},
      // Windows-1250 "č" and a lone continuation byte are not UTF-8.
      {"\xE8\x80<", "\xEF\xBF\xBD\xEF\xBF\xBD&lt;"},
      // An overlong "<" must not come through as one.
      {"\xC0\xBC", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut \xC5", "cut \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.In), c.Out) << c.In;
}
