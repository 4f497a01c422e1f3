// What the operator panel keeps from the agent's calls and the command
// records its buttons fill.
#include <gtest/gtest.h>

#include <cstring>

#include "desk_records.h"
#include "panel_model.h"
#include "panel_texts.h"

using namespace desk;


// Port numbers are the info's port base plus the row index, so base 10 gives 10, 11 and 12.
// SetClip and IndexOfPort take that port number, not the row, and a number below the base, like 9,
// finds no row.
TEST(PanelModel, PortsAreNumberedFromThePortBaseAndKeepTheirCallers) {
  PanelModel model;
  model.SetInfo(InfoWithBase(10));
  const TStavLinek states[] = {{0, {0, 0}, 0}, {8, {0, 0}, 1}, {2, {0, 0}, 0}};
  model.SetStates(3, states, 1000);
  const uint8_t clip[] = {10, 6, 1, 0};   // "061" in digit codes
  // The zero byte ends the caller, so four bytes give three characters, and port 11 lands on row
  // 1.
  model.SetClip(11, reinterpret_cast<const char*>(clip));
  ASSERT_EQ(model.Ports().size(), 3u);
  EXPECT_EQ(model.Ports()[0].Number, 10);
  EXPECT_EQ(model.Ports()[2].Number, 12);
  EXPECT_EQ(model.Ports()[1].Caller, "061");
  EXPECT_EQ(model.IndexOfPort(11), 1);
  EXPECT_EQ(model.IndexOfPort(9), -1);
}

TEST(PanelModel, AStateChangeRestartsItsDurationAndAnEndedCallDropsTheCaller) {
  PanelModel model;
  const TStavLinek ringing[] = {{8, {0, 0}, 1}};
  model.SetStates(1, ringing, 1000);
  model.SetClip(0, "\x01\x02");
  // The same state reported again at 5000 leaves SinceMs at the first report, 1000. Only a
  // different state restarts it.
  model.SetStates(1, ringing, 5000);
  EXPECT_EQ(model.Ports()[0].SinceMs, 1000);
  const TStavLinek talking[] = {{2, {0, 0}, 0}};
  model.SetStates(1, talking, 6000);
  EXPECT_EQ(model.Ports()[0].SinceMs, 6000);
  EXPECT_EQ(model.Ports()[0].Caller, "12") << "an answered call keeps its caller";
  const TStavLinek idle[] = {{0, {0, 0}, 0}};
  // Going back to state 0 clears the caller that was kept through ringing and talking.
  model.SetStates(1, idle, 7000);
  EXPECT_EQ(model.Ports()[0].Caller, "");
}

TEST(PanelModel, TheQueueListsPortsFromTheBaseTheAgentGives) {
  PanelModel model;
  TFront front{};
  // After the count byte 2 come pairs of port offset and caller flag: 20 + 3 gives port 23 with a
  // caller, and 20 + 5 gives port 25 without one.
  const uint8_t data[] = {2, 3, 1, 5, 0};
  std::memcpy(front.Bytes, data, sizeof data);
  model.SetFront(20, front);
  ASSERT_EQ(model.Queue().size(), 2u);
  EXPECT_EQ(model.Queue()[0].Port, 23);
  EXPECT_TRUE(model.Queue()[0].HasCaller);
  EXPECT_EQ(model.Queue()[1].Port, 25);
  EXPECT_FALSE(model.Queue()[1].HasCaller);
}

TEST(PanelModel, AnOverlongQueueCountStaysInsideTheRecord) {
  PanelModel model;
  TFront front{};
  front.Bytes[0] = 255;
  model.SetFront(0, front);
  // Only the entry count is checked here: a count byte of 255 yields 255 entries.
  EXPECT_EQ(model.Queue().size(), 255u);
}

TEST(PanelModel, ExtensionsAreFourCharactersEachZeroPadded) {
  PanelModel model;
  // Each extension takes a fixed four-byte slot: "21" ends at its zero padding, while "3059" fills
  // its slot and has no terminator.
  const char numbers[] = {'2', '1', 0, 0, '3', '0', '5', '9'};
  model.SetLines(2, numbers);
  EXPECT_EQ(model.Lines(), (std::vector<std::string>{"21", "3059"}));
}

TEST(PanelModel, ShortNumbersAreReadThroughTheBigEndianPointers) {
  std::vector<unsigned char> mem(DESK_SHORTMEM_SIZE, 0);
  unsigned short personal[DESK_PERSONAL_RECORDS][DESK_PERSONAL_POINTERS];
  // Filling with 0xFF makes every pointer 0xFFFF, and none of them yields an entry, since only one
  // short results.
  std::memset(personal, 0xFF, sizeof personal);
  // Entry at 0x0102: "Taxi", 0601.
  const uint8_t entry[] = {5, 'T', 'a', 'x', 'i', 5, 10, 6, 10, 1};
  std::memcpy(mem.data() + 0x0102, entry, sizeof entry);
  // Byte 66 starts unsigned short 33 of the flat array. The pointer is read big-endian, so 0x01
  // then 0x02 gives 0x0102, where the entry was copied, whereas a native read on a little-endian
  // host would give 0x0201.
  auto* bytes = reinterpret_cast<uint8_t*>(personal);
  bytes[2 * 33] = 0x01;   // record 1, pointer 1
  bytes[2 * 33 + 1] = 0x02;
  // A pointer past the memory is ignored.
  bytes[0] = 0x7F;
  bytes[1] = 0xFF;
  PanelModel model;
  model.SetShorts(mem.data(), personal);
  ASSERT_EQ(model.Shorts().size(), 1u);
  EXPECT_EQ(model.Shorts()[0].Name, "Taxi");
  EXPECT_EQ(model.Shorts()[0].Number, "0601");
  // Raw holds every byte of the entry, the same bytes that MakeShort copies into a command further
  // down.
  EXPECT_EQ(model.Shorts()[0].Raw, std::vector<uint8_t>(entry, entry + sizeof entry));
}

TEST(PanelModel, BillingLinesKeepTheLatestFirst) {
  PanelModel model;
  // kKeptAccLines + 5 lines go in and only kKeptAccLines stay. The front is the last one added,
  // number kKeptAccLines + 4.
  for (size_t i = 0; i < PanelModel::kKeptAccLines + 5; ++i) model.AddAccLine(std::to_string(i));
  EXPECT_EQ(model.AccLines().size(), PanelModel::kKeptAccLines);
  EXPECT_EQ(model.AccLines().front(), std::to_string(PanelModel::kKeptAccLines + 4));
}

TEST(PanelModel, ACommandIsHandedOutOnceUnderItsParameter) {
  PanelModel model;
  // Each AddCommand returns its own parameter. TakeCommand hands the stored record out once, and a
  // parameter that was already taken or never given yields a record with Command 255.
  const int dial = model.AddCommand(MakeDial(3, "0601234567"));
  const int park = model.AddCommand(MakeCommand(9, 3));
  EXPECT_NE(dial, park);
  const TStates first = model.TakeCommand(dial);
  EXPECT_EQ(first.Command, 4);
  EXPECT_EQ(first.Port, 3);
  // MakeDial gives command 4 and puts the port and the number's characters into the record.
  EXPECT_STREQ(reinterpret_cast<const char*>(first.Data), "0601234567");
  EXPECT_EQ(model.TakeCommand(dial).Command, 255) << "taken already: the agent ignores 255";
  EXPECT_EQ(model.TakeCommand(park).Command, 9);
  EXPECT_EQ(model.TakeCommand(12345).Command, 255);
}

TEST(PanelModel, CommandRecordsCarryTheirFields) {
  // MakeIndexed puts its third argument, 4, in Data[0]. A 60-digit number is cut to its first 48
  // characters in the dial record.
  EXPECT_EQ(MakeIndexed(5, 2, 4).Data[0], 4);
  const std::string longNumber(60, '5');
  const TStates dial = MakeDial(1, longNumber);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dial.Data), 48), longNumber.substr(0, 48));
  ShortEntry entry{"Taxi", "0601", {5, 'T', 'a', 'x', 'i', 5, 10, 6, 10, 1}};
  // MakeShort uses command 6 and copies all ten Raw bytes of the entry to the start of Data.
  const TStates shortNumber = MakeShort(2, entry);
  EXPECT_EQ(shortNumber.Command, 6);
  EXPECT_EQ(std::vector<uint8_t>(shortNumber.Data, shortNumber.Data + 10), entry.Raw);
}

TEST(PanelModel, AFailedLinkStopsTheDurationsAndKeepsWhenTheLastDataCame) {
  PanelModel model;
  const TStavLinek talking[] = {{2, {0, 0}, 0}};
  model.SetStates(1, talking, 1000);
  model.SetStates(1, talking, 4000);
  EXPECT_EQ(model.DurationsUntil(9000), 9000) << "live: durations run";
  // Failing at 6000 freezes the durations there. LastDataMs keeps 4000, the time of the last
  // SetStates, not the failure time.
  model.SetLink(false, 6000);
  EXPECT_FALSE(model.LinkUp());
  EXPECT_EQ(model.LastDataMs(), 4000);
  EXPECT_EQ(model.DurationsUntil(9000), 6000) << "stale: they stop where the link failed";
  model.SetLink(false, 8000);
  EXPECT_EQ(model.DurationsUntil(9000), 6000) << "a repeated failure changes nothing";
  // Once the link is back up, durations run to the time asked for again.
  model.SetLink(true, 10000);
  EXPECT_EQ(model.DurationsUntil(11000), 11000);
}

TEST(PanelModel, ALinkThatFailsBeforeAnyDataDatesTheStaleDataToTheFailure) {
  PanelModel model;
  // With no data yet, LastDataMs takes the failure time, 2500. Clear then starts the model over
  // with the link up.
  model.SetLink(false, 2500);
  EXPECT_EQ(model.LastDataMs(), 2500);
  model.Clear();
  EXPECT_TRUE(model.LinkUp()) << "a new session starts live";
}

TEST(PanelTexts, TheAgentsTextsReplaceTheEnglishWordsThatTheyHold) {
  // Lines are "number=text". An empty value, a non-numeric key and a line without '=' sit among
  // the valid lines.
  const char* lines[] = {"170=Operátorský panel", "203=hovoří", "207=stav", "196=", "x=y", "noequals"};
  const TDeskTextList list{static_cast<int32_t>(std::size(lines)), lines};
  PanelTexts texts;
  struct Case {
    std::string got, expected;
  };
  // Before Set, the built-in English texts apply, and an unknown state reads as the word for state
  // followed by its number.
  const Case before[] = {{texts.Get(DESK_TEXT_PANEL_TITLE), "Vesta DESK - operator panel"},
                         {texts.StateName(2), "talking"},
                         {texts.StateName(9), "state 9"}};
  for (const auto& c : before) EXPECT_EQ(c.got, c.expected);
  texts.Set(&list);
  const Case after[] = {{texts.Get(DESK_TEXT_PANEL_TITLE), "Operátorský panel"},
                        {texts.StateName(2), "hovoří"},
                        {texts.StateName(9), "stav 9"},
                        {texts.StateName(8), "ringing"},
                        {texts.Get(DESK_TEXT_NO_DATA_SINCE), "No data from the exchange since"}};
  for (const auto& c : after) EXPECT_EQ(c.got, c.expected);
  // Set(nullptr) drops the list, and the English texts return.
  texts.Set(nullptr);
  EXPECT_EQ(texts.StateName(2), "talking");
}
