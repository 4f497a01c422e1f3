// The status page: what it shows, coloured log tags, and text from the
// exchange or a client shown as text.
#include <gtest/gtest.h>

#include "watch/status_page.h"

namespace {

// A filled-in view shared by the tests below. Each test changes its own copy, so the page's normal
// content stays known.
TStatusView SampleView() {
  TStatusView v;
  v.Version = "1.0.0";
  v.Port = "/dev/ttyS1:19200,N,8,1";
  v.LineUp = true;
  // A date and a time of day are added together to make one TDateTime, here 08:00:05 on that day.
  v.LineSince = EncodeDate(2026, 12, 11) + EncodeTime(8, 0, 5, 0);
  v.LogLines = {"08:00:00.0  ---- Start Vesta Agent ----", "08:00:01.2  !Err Communication with the exchange failed",
                "08:00:02.0  <IP:127.0.0.1:1000 Read structure 25"};
  // The three values of a client fill the three cells of its row, as the first test's expected row
  // shows.
  v.Clients = {{"127.0.0.1", EncodeDate(2026, 12, 11) + EncodeTime(8, 1, 0, 0), 42}};
  v.BillingOn = true;
  v.BillingFile = "DATA.NEW";
  v.RecordsToday = 3;
  v.LastRecord = "2026-12-11 07:58:12;203;OUT;0222333444;75";
  v.LastRecordAt = EncodeDate(2026, 12, 11) + EncodeTime(8, 2, 0, 0);
  v.MailRunning = false;
  return v;
}

// A plain substring search, so each check needs the exact markup it names, not just the visible
// words.
bool Has(const std::string& page, const std::string& text) { return page.find(text) != std::string::npos; }

}  // namespace

// The page must refresh itself every 5 seconds and show each part of the view in its expected
// markup. The second loop checks that nothing loads or runs from outside the page.
TEST(StatusPage, ShowsTheLineClientsBillingMailAndVersion) {
  const std::string page = RenderStatusPage(SampleView());
  for (const char* shown :
       {"<meta http-equiv=\"refresh\" content=\"5\">", "/dev/ttyS1:19200,N,8,1", "<span class=\"state up\">up</span>",
        "2026-12-11 08:00:05", "<td>127.0.0.1</td><td>2026-12-11 08:01:00</td><td>42</td>", "DATA.NEW",
        "<td>3</td>", "2026-12-11 08:02:00  2026-12-11 07:58:12;203;OUT;0222333444;75",
        "<span class=\"state failed\">not running</span>", "Version 1.0.0"})
    EXPECT_TRUE(Has(page, shown)) << shown;
  // Nothing from elsewhere, and nothing that runs.
  for (const char* absent : {"<script", "src=", "href=", "@import", "url("}) EXPECT_FALSE(Has(page, absent)) << absent;
}

// A line that is down turns the whole line section and its state word to the "failed" class. With
// no clients the page says so in words, and with billing off its detail rows, such as records
// today, are left out.
TEST(StatusPage, AFailedLineAndNoClientsAreSaidSo) {
  TStatusView v = SampleView();
  v.LineUp = false;
  v.Clients.clear();
  v.BillingOn = false;
  const std::string page = RenderStatusPage(v);
  EXPECT_TRUE(Has(page, "<section class=\"line failed\""));
  EXPECT_TRUE(Has(page, "<span class=\"state failed\">failed</span>"));
  EXPECT_TRUE(Has(page, "Clients connected (0)</h2><p>No client is connected.</p>"));
  EXPECT_TRUE(Has(page, "<td>off</td>"));
  EXPECT_FALSE(Has(page, "Records today"));
}

// ClientsConnected may be larger than the list of clients. With 250 connected and one listed, the
// other 249 get a single row spanning the three columns.
TEST(StatusPage, ClientsPastThoseListedAreCounted) {
  TStatusView v = SampleView();
  v.ClientsConnected = 250;
  const std::string page = RenderStatusPage(v);
  EXPECT_TRUE(Has(page, "Clients connected (250)</h2>"));
  EXPECT_TRUE(Has(page, "<tr><td colspan=\"3\">+ 249</td></tr>"));
}

// A tag's class comes from its kind. Both directions of IP, COM and 602 share one class, an IP tag
// without a direction mark still counts as ip, and an unknown tag such as ABCD falls to "other".
TEST(StatusPage, TagsOfTheEventLogAreColouredByKind) {
  struct Case {
    const char* Tag;
    const char* Class;
  };
  const Case cases[] = {{"!Err", "err"},  {"-OK-", "ok"},   {"----", "start"},
                        {"<IP:127.0.0.1:1000", "ip"}, {">IP:10.0.0.2:1001", "ip"}, {"IP:10.0.0.2:7", "ip"},
                        {"<COM", "com"},  {">COM", "com"},  {"<CCH", "cch"},
                        {"<LOC", "loc"},  {"Mail", "mail"}, {">602", "mail"}, {"<602", "mail"}, {"ABCD", "other"}};
  for (const auto& c : cases) EXPECT_EQ(LogTagClass(c.Tag), c.Class) << c.Tag;
  const std::string page = RenderStatusPage(SampleView());
  // In a log line only the tag after the time and two spaces is wrapped in a span. The message
  // after it stays plain text.
  EXPECT_TRUE(Has(page, "08:00:01.2  <span class=\"tag err\">!Err</span> Communication with the exchange failed\n"));
}

// Every field that can hold outside text is set to markup here, including the language text
// Texts.Line. None of it may show up as a tag.
TEST(StatusPage, TextFromTheExchangeOrAClientShowsAsText) {
  TStatusView v = SampleView();
  v.LastRecord = "<script>alert(1)</script>;201;IN";
  v.LogLines = {"08:00:03.0  <COM <script>alert(2)</script>", "08:00:04.0  <IP:<b>x</b>:7 \"q\" & 'a'"};
  v.Clients = {{"<img onerror=x>", 0, 1}};
  v.BillingFile = "<i>file</i>";
  v.Port = "<u>port</u>";
  v.Texts.Line = "<em>Linka</em>";
  const std::string page = RenderStatusPage(v);
  EXPECT_FALSE(Has(page, "<script")) << page;
  for (const char* tag : {"<b>", "<img", "<i>", "<u>", "<em>"}) EXPECT_FALSE(Has(page, tag)) << tag;
  // An escaped tag still gets its class. The IP tag that holds markup is both coloured and
  // escaped, and quotes, apostrophes and ampersands in the rest of the line are turned into
  // entities.
  for (const char* text : {"&lt;script&gt;alert(1)&lt;/script&gt;;201;IN", "&lt;script&gt;alert(2)&lt;/script&gt;",
                           "<span class=\"tag ip\">&lt;IP:&lt;b&gt;x&lt;/b&gt;:7</span> &quot;q&quot; &amp; &#39;a&#39;",
                           "&lt;img onerror=x&gt;", "&lt;i&gt;file&lt;/i&gt;", "&lt;u&gt;port&lt;/u&gt;"})
    EXPECT_TRUE(Has(page, text)) << text;
}

// A zero value gives empty text. Full dates cover 29 February 2000, the start of 1970 at midnight,
// and 1 March 2100, the day after 28 February in a year that is not a leap year.
TEST(StatusPage, DatesAndTimesAreWrittenInFull) {
  struct Case {
    TDateTime Value;
    const char* Text;
  };
  const Case cases[] = {{0, ""},
                        {EncodeDate(2026, 12, 11) + EncodeTime(8, 0, 0, 0), "2026-12-11 08:00:00"},
                        {EncodeDate(2000, 2, 29) + EncodeTime(23, 59, 59, 0), "2000-02-29 23:59:59"},
                        {EncodeDate(1970, 1, 1), "1970-01-01 00:00:00"},
                        {EncodeDate(2100, 3, 1) + EncodeTime(12, 30, 0, 0), "2100-03-01 12:30:00"}};
  for (const auto& c : cases) EXPECT_EQ(DateTimeText(c.Value), c.Text);
}
