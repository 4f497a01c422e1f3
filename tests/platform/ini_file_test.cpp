/*
 * Exercises TIniFile against a real file in the temp folder. Each test writes raw bytes, opens the
 * file, then checks reads, writes and the exact bytes left on disk. The fixture gives each test
 * one path per process and removes it afterwards. Write and Read move bytes with no line-end
 * translation, so CR LF pairs, byte order marks and single-byte code page text reach the parser
 * exactly as spelled. The tests pin down case-blind lookup, trimming, integer parsing with a
 * reporting hook, in-place rewriting, reloading after changes on disk, and that text held in
 * memory behaves as the same file would.
 */
#include "platform/system/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test binaries running side by side from sharing one file; no file is
    // created here, so a test that never calls Write starts without one.
    path_ = (std::filesystem::temp_directory_path() / ("ini-test-" + std::to_string(getpid()) + ".INI")).string();
  }
  void TearDown() override { std::filesystem::remove(path_); }
  // Binary mode keeps "\r\n" as two bytes; the temporary stream is flushed and closed at the end
  // of the statement, before the next line opens the file.
  void Write(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string Read() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    // Copying the whole buffer returns the file byte for byte, so expected strings must spell out
    // every CR LF.
    ss << in.rdbuf();
    return ss.str();
  }
  std::string path_;
};

TEST_F(IniFileTest, SectionsAndKeysIgnoreCaseAndValuesAreTrimmed) {
  Write("; comment\r\n[Log]\r\n  tcp/ip_in =  0 \r\nCom_In=1\r\n[SET]\r\nPort = COM1:9600,N,8,1\r\nQ=\"  quoted  \"\r\n");
  TIniFile ini(path_);
  // Each default is the opposite of the stored value, so a lookup that missed the key and fell
  // back would fail the check.
  EXPECT_FALSE(ini.ReadBool("log", "TCP/IP_In", true));
  EXPECT_TRUE(ini.ReadBool("Log", "Com_In", false));
  EXPECT_EQ(ini.ReadString("Set", "port", ""), "COM1:9600,N,8,1");
  // Only the surrounding double quotes are stripped; the spaces inside them survive the trimming
  // that the unquoted values above get.
  EXPECT_EQ(ini.ReadString("Set", "Q", ""), "  quoted  ");
  EXPECT_EQ(ini.ReadString("Set", "Missing", "dflt"), "dflt");
  // A key that exists only under another section still yields the default.
  EXPECT_EQ(ini.ReadString("Nothing", "Port", "dflt"), "dflt");
}

TEST_F(IniFileTest, IntegersFallBackToTheDefaultUnlessWholeNumbers) {
  Write("[T]\r\na=42\r\nb=-7\r\nc=12ab\r\nd=\r\ne=$1F\r\nf=99999999999\r\ng= 5 \r\n");
  TIniFile ini(path_);
  struct Case {
    const char* key;
    int expected;
  };
  std::vector<std::string> reported;
  // The hook gets section, key, raw text and the default about to be returned; set before the
  // loop, it records every failing lookup in call order.
  ini.OnNotANumber = [&](const std::string& section, const std::string& key, const std::string& value,
                         int defaultValue) {
    reported.push_back(section + " " + key + " " + value + " " + std::to_string(defaultValue));
  };
  // 3 is the default throughout, so every expected 3 marks a fallback: trailing letters, an empty
  // value, a number past int range and the missing key; $1F is read as hexadecimal, 31.
  for (const Case& c : {Case{"a", 42}, Case{"b", -7}, Case{"c", 3}, Case{"d", 3}, Case{"e", 31},
                        Case{"f", 3}, Case{"g", 5}, Case{"zz", 3}})
    EXPECT_EQ(ini.ReadInteger("T", c.key, 3), c.expected) << c.key;
  // An empty or missing value is no error; text that is not a number is.
  EXPECT_EQ(reported, (std::vector<std::string>{"T c 12ab 3", "T f 99999999999 3"}));
  // ReadBool goes through the same number check: 12ab is reported again, now with the bool default
  // true passed as 1, and that default is returned.
  EXPECT_TRUE(ini.ReadBool("T", "c", true));
  EXPECT_EQ(reported.back(), "T c 12ab 1");
}

TEST_F(IniFileTest, WritingOneKeyKeepsTheRestOfTheFileAndUsesCrLf) {
  Write("; keep me\r\n[Set]\r\nLang=Cz\r\nPort=COM2:19200,N,8,1\r\n\r\n[Log]\r\nCom_In=1\r\n");
  TIniFile ini(path_);
  // Section and key match case-blind; the stored spelling Lang stays and only its value changes.
  ASSERT_TRUE(ini.WriteString("SET", "lang", "Eng"));
  // A new key goes after the last key of its section, before the blank line that separates it from
  // [Log].
  ASSERT_TRUE(ini.WriteString("Set", "DESK", "1"));
  // A missing section is appended at the end of the file, after an empty line.
  ASSERT_TRUE(ini.WriteString("Trapy", "Adresa", "x@y"));
  EXPECT_EQ(Read(),
            "; keep me\r\n[Set]\r\nLang=Eng\r\nPort=COM2:19200,N,8,1\r\nDESK=1\r\n\r\n[Log]\r\nCom_In=1\r\n"
            "\r\n[Trapy]\r\nAdresa=x@y\r\n");
}

TEST_F(IniFileTest, WritingCreatesAMissingFile) {
  TIniFile ini(path_);
  EXPECT_FALSE(ini.FileExists());
  ASSERT_TRUE(ini.WriteString("Set", "Port", "COM3:9600,E,7,1"));
  // A file that starts out missing gets no blank line before its first section, unlike the append
  // in the previous test.
  EXPECT_EQ(Read(), "[Set]\r\nPort=COM3:9600,E,7,1\r\n");
}

TEST_F(IniFileTest, ANonUtf8FileIsCodePage1250AndStaysSoWhenWritten) {
  // "Účtování" in code page 1250, and a byte 0x81 that the code page lacks.
  Write("[Set]\r\nUctFile=\xDA\xE8tov\xE1n\xED\r\nOdd=\x81\r\n");
  TIniFile ini(path_);
  // The bytes are not valid UTF-8, so the whole file is read as code page 1250 and values come
  // back as UTF-8.
  EXPECT_EQ(ini.ReadString("Set", "UctFile", ""), "Účtování");
  // The new UTF-8 value is stored in code page 1250 as well, and the untouched lines, including
  // the byte without a mapping, are written back unchanged.
  ASSERT_TRUE(ini.WriteString("Set", "Lang", "Čeština"));
  EXPECT_EQ(Read(), "[Set]\r\nUctFile=\xDA\xE8tov\xE1n\xED\r\nOdd=\x81\r\nLang=\xC8" "e\x9Atina\r\n");
}

TEST_F(IniFileTest, AByteOrderMarkIsReadPastAndWrittenBack) {
  Write("\xEF\xBB\xBF[Set]\r\nLang=De\r\n");
  TIniFile ini(path_);
  EXPECT_EQ(ini.ReadString("Set", "Lang", ""), "De");
  ASSERT_TRUE(ini.WriteString("Set", "Lang", "Cz"));
  // The mark stays at the start of the rewritten file.
  EXPECT_EQ(Read(), "\xEF\xBB\xBF[Set]\r\nLang=Cz\r\n");
}

TEST_F(IniFileTest, AFileChangedOnDiskIsReadAgainAndTheFirstOfEachNameCounts) {
  Write("[Set]\r\nA=1\r\nA=2\r\n[Set]\r\nB=3\r\n");
  TIniFile ini(path_);
  // Of two A keys in one section, the first wins.
  EXPECT_EQ(ini.ReadInteger("Set", "A", 0), 1);
  EXPECT_EQ(ini.ReadInteger("Set", "B", 0), 0) << "only the first section of a name is read";
  // The file is rewritten behind the open object; the next read sees the new value without
  // reopening it.
  Write("[Set]\r\nA=10\r\n");
  EXPECT_EQ(ini.ReadInteger("Set", "A", 0), 10);
  // A write through a second object on the same path is noticed by the first one too.
  TIniFile other(path_);
  ASSERT_TRUE(other.WriteInteger("Set", "A", 11));
  EXPECT_EQ(ini.ReadInteger("Set", "A", 0), 11);
  std::filesystem::remove(path_);
  // Once the file is gone, reads fall back to the default, and a missing file is no load error, so
  // LoadError stays 0.
  EXPECT_EQ(ini.ReadInteger("Set", "A", 0), 0);
  EXPECT_FALSE(ini.Exists());
  EXPECT_EQ(ini.LoadError(), 0);
  // A directory at the path counts as existing but cannot be loaded, so LoadError holds errno
  // EISDIR.
  std::filesystem::create_directory(path_);
  EXPECT_TRUE(ini.Exists());
  EXPECT_EQ(ini.LoadError(), EISDIR);
  std::filesystem::remove(path_);
}

TEST_F(IniFileTest, SectionValuesInFileOrder) {
  // The line without '=' is dropped, spaces around '=' are removed in the returned pairs, and
  // "prefix" matches [Prefix].
  Write("[Prefix]\r\n0=00420\r\n9 = 1\r\nnot a pair\r\n[Other]\r\nx=1\r\n");
  TIniFile ini(path_);
  TStringList lines;
  ini.ReadSectionValues("prefix", lines);
  EXPECT_EQ(lines.Lines, (std::vector<std::string>{"0=00420", "9=1"}));
  EXPECT_EQ(lines.Value("9"), "1");
}

TEST_F(IniFileTest, AnUnwritableFileIsReportedNotLost) {
  // The parent folder does not exist, so the file cannot be created and WriteString reports false.
  TIniFile ini("/nonexistent-dir/x.INI");
  EXPECT_FALSE(ini.WriteString("Set", "Port", "x"));
}

TEST_F(IniFileTest, ATextInMemoryReadsAndWritesAsTheSameFileWould) {
  struct Case {
    const char* Name;
    std::string Text;
  };
  // One input form per case: CR LF with a comment and a padded value, bare LF with no last line
  // end and a repeated [set], code page bytes, a byte order mark, and an empty text.
  const Case cases[] = {
      {"CR LF", "; c\r\n[Set]\r\nLang=Cz\r\n Port = COM2 \r\n[Log]\r\nCom_In=1\r\n"},
      {"LF, no last line end", "[Set]\nLang=Eng\n[set]\nLang=De"},
      {"code page 1250", "[Set]\r\nName=\x8A\xED\r\n"},
      {"byte order mark", "\xEF\xBB\xBF[Set]\r\nLang=Spa\r\n"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Write(c.Text);
    TIniFile file(path_);
    TIniFile memory = TIniFile::FromText(c.Text);
    TStringList fromFile, fromMemory;
    file.ReadSectionValues("Set", fromFile);
    memory.ReadSectionValues("Set", fromMemory);
    EXPECT_EQ(fromMemory.Lines, fromFile.Lines);
    EXPECT_EQ(memory.ReadString("SET", "lang", "-"), file.ReadString("SET", "lang", "-"));
    EXPECT_EQ(memory.SectionExists("Log"), file.SectionExists("Log"));
    // An existing section and then a new one are written in turn; after each write the memory text
    // must equal the file's bytes, so line ends and appended sections follow the same rules.
    for (const char* section : {"Set", "New"}) {
      ASSERT_TRUE(file.WriteString(section, "Port", "COM1:9600,N,8,1"));
      ASSERT_TRUE(memory.WriteString(section, "Port", "COM1:9600,N,8,1"));
      EXPECT_EQ(memory.Text(), Read());
      EXPECT_EQ(memory.ReadString(section, "Port", ""), "COM1:9600,N,8,1");
    }
  }
}
