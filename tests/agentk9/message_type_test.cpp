// The type of a message from its content, each case one message in a real
// Maildir read in full.
#include <sys/stat.h>
#include <unistd.h>

#include "agentk9_fixture.h"

namespace {

// One message content and the letter of the single group it must form: H, F or S.
struct TypeCase {
  const char* Name;
  std::string Content;
  char Type;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.Name; }

// A top-level multipart/mixed header with the boundary parameter passed verbatim, so cases can
// give quoted or escaped values, then a blank line and the body.
std::string Multipart(const std::string& boundaryParameter, const std::string& body) {
  return "MIME-Version: 1.0\nContent-Type: multipart/mixed; " + boundaryParameter + "\n\n" + body;
}

// One part: its delimiter line, its own Content-Type, a blank line and a short body; callers
// append the closing --boundary-- line.
std::string Part(const std::string& boundary, const std::string& type) {
  return "--" + boundary + "\nContent-Type: " + type + "\n\nbody\n";
}

// Audio gives H, TIFF and PDF give F, anything else S. An X-Message-Type of voice, fax or sms in
// any case, even folded, overrides the content, and other values are ignored. In multipart the
// first telling part decides and nesting is followed; parts after the closing delimiter, a line
// that only starts with the boundary, a multipart without boundary, and cut or garbled input give
// S.
std::vector<TypeCase> Cases() {
  return {
      {"PlainText", "Subject: hi\n\nhello\n", 'S'},
      {"NoContentType", "From: a@b\n\nhello\n", 'S'},
      {"EmptyFile", "", 'S'},
      {"TopLevelAudio", "Content-Type: audio/mpeg\n\nID3", 'H'},
      {"TopLevelTiff", "Content-Type: image/tiff\n\nII*", 'F'},
      {"TopLevelPdfUpperCase", "CONTENT-TYPE: Application/PDF; name=x.pdf\n\n%PDF", 'F'},
      {"OverrideVoiceOnText", "X-Message-Type: voice\nContent-Type: text/plain\n\nhi\n", 'H'},
      {"OverrideFaxAnyCase", "x-message-type:  FAX \n\nhi\n", 'F'},
      {"OverrideSmsOnAudio", "X-Message-Type: sms\nContent-Type: audio/wav\n\nRIFF", 'S'},
      {"UnknownOverrideIgnored", "X-Message-Type: video\nContent-Type: audio/wav\n\nRIFF", 'H'},
      {"OverrideInContinuationLine", "X-Message-Type:\n voice\n\nhi\n", 'H'},
      {"AudioPart",
       Multipart("boundary=b", Part("b", "text/plain") + Part("b", "audio/x-wav") + "--b--\n"),
       'H'},
      {"PdfPart",
       Multipart("boundary=b", Part("b", "text/plain") + Part("b", "application/pdf") + "--b--\n"),
       'F'},
      {"TiffPartQuotedBoundaryWithBlank",
       Multipart("boundary=\"a b;c\"", Part("a b;c", "image/tiff") + "--a b;c--\n"), 'F'},
      {"EscapedQuoteInBoundary",
       Multipart("boundary=\"x\\\";y\"", Part("x\";y", "audio/wav") + "--x\";y--\n"), 'H'},
      {"FirstTellingPartWins",
       Multipart("boundary=b", Part("b", "application/pdf") + Part("b", "audio/wav") + "--b--\n"),
       'F'},
      {"NestedAlternativeWithAudio",
       Multipart("boundary=outer",
                 "--outer\nContent-Type: multipart/alternative; boundary=inner\n\n" +
                     Part("inner", "text/plain") + Part("inner", "audio/ogg") + "--inner--\n" +
                     "--outer--\n"),
       'H'},
      {"FoldedPartContentType",
       Multipart("boundary=b", "--b\nContent-Type:\n\taudio/basic\n\nx\n--b--\n"), 'H'},
      {"CrLfLineEnds",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: "
       "audio/wav\r\n\r\nx\r\n",
       'H'},
      {"CommentInContentType",
       "Content-Type: multipart/mixed (mixed parts); boundary=b\n\n" + Part("b", "audio/wav"), 'H'},
      {"ImageJpegIsNoFax", Multipart("boundary=b", Part("b", "image/jpeg") + "--b--\n"), 'S'},
      {"AudioAfterTheClosingDelimiter",
       Multipart("boundary=b", Part("b", "text/plain") + "--b--\n" + Part("b", "audio/wav")), 'S'},
      {"BoundaryPrefixIsNoDelimiter",
       Multipart("boundary=b", "--bb\nContent-Type: audio/wav\n\nx\n"), 'S'},
      {"MultipartWithoutBoundary",
       "Content-Type: multipart/mixed\n\n--b\nContent-Type: audio/wav\n\n", 'S'},
      {"CutInsidePartHeaders", Multipart("boundary=b", "--b\nContent-Ty"), 'S'},
      {"UnterminatedQuote", "Content-Type: multipart/mixed; boundary=\"b\n\n--b\n", 'S'},
      {"MediaTypeWithoutSlash", "Content-Type: audio\n\nx", 'S'},
      {"BinaryGarbage", std::string("\0\xff\xfe:\x01\n\n\x80", 9), 'S'},
      {"HugeHeaderLine", "Subject: " + std::string(200000, 'x') + "\nContent-Type: audio/wav\n\n",
       'H'},
      {"OverrideBeyondTheHeaderBound",
       [] {
         std::string text;
         for (int i = 0; i < 4000; ++i) text += "X-Filler: 0123456789\n";  // 84 000 bytes
         // The override follows 84 000 bytes of header, beyond the bound the test expects the
         // header read to stop at, so the message counts as S.
         return text + "X-Message-Type: voice\n\nhi\n";
       }(),
       'S'},
      {"NestingBeyondTheBound",
       [] {
         // Boundaries b0 to b12, each part opening the next multipart, put the audio part twelve
         // levels below the top, deeper than the nesting bound the test expects, so it counts as
         // S.
         std::string text = "Content-Type: multipart/mixed; boundary=b0\n\n";
         for (int i = 1; i <= 12; ++i)
           text += "--b" + std::to_string(i - 1) + "\nContent-Type: multipart/mixed; boundary=b" +
                   std::to_string(i) + "\n\n";
         return text + Part("b12", "audio/wav");
       }(),
       'S'},
  };
}

class MessageTypeTest : public Agentk9Test, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(MessageTypeTest, GroupsTheMessageByItsContent) {
  // The fixture configures two mailboxes, so the list holds both; 201 must form exactly one group
  // of one message.
  ASSERT_EQ(0, Init());
  Box("201").Deliver(GetParam().Content);
  const std::vector<MailboxView> list = ReadAll();
  ASSERT_EQ(2u, list.size());
  ASSERT_EQ(1u, list[0].Groups.size());
  EXPECT_EQ(GetParam().Type, list[0].Groups[0].Type);
  EXPECT_EQ(1, list[0].Groups[0].Count);
}

INSTANTIATE_TEST_SUITE_P(Agentk9, MessageTypeTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// Only the delivered fax may count: a FIFO and a symlink in new, a folder in cur, a file in tmp
// and a dot-file in new are all passed over.
TEST_F(Agentk9Test, OnlyRegularFilesOutsideTmpAreMessages) {
  ASSERT_EQ(0, Init());
  const std::string path = Box("201").Path();
  ASSERT_EQ(0, mkfifo((path + "/new/fifo").c_str(), 0600)) << "reading it would hang";
  ASSERT_EQ(0, mkdir((path + "/cur/folder").c_str(), 0700));
  ASSERT_EQ(0, symlink((path + "/tmp/target").c_str(), (path + "/new/link").c_str()));
  WriteFile(path + "/tmp/target", sample::Voice());
  WriteFile(path + "/new/.hidden", sample::Voice());
  Box("201").Deliver(sample::Fax());
  const std::vector<MailboxView> list = ReadAll();
  ASSERT_EQ(1u, list[0].Groups.size());
  EXPECT_EQ(1, list[0].CountOf('F'));
}

TEST_F(Agentk9Test, TypeIsRememberedAcrossARestart) {
  ASSERT_EQ(0, Init());
  const std::string unique = Box("201").Deliver(sample::Voice());
  ASSERT_EQ(1, ReadAll()[0].CountOf('H'));
  ASSERT_EQ(0, Confirm());
  // A Maildir file never changes; the registry keeps its type, so the file
  // is not read again (here it would now look like an SMS).
  Box("201").SetFlags(unique, "");
  WriteFile(Box("201").FileOf(unique), sample::Sms());
  // After the restart the count is still H, so the kept type was used rather than the SMS now in
  // the file.
  Restart();
  EXPECT_EQ(1, ReadAll()[0].CountOf('H'));
}

}  // namespace
