// The operator panel's model where the common cases say nothing: a port
// base that arrives late, the port structure alone, callers that lose
// their flag, short-number entries at the memory's edges, the bound on kept
// commands and what each command record carries.
#include <gtest/gtest.h>

#include <cstring>

#include "desk_records.h"
#include "panel_model.h"
#include "panel_texts.h"

using namespace desk;

namespace {

// Port numbers of the rows in order, so renumbering can be checked.
std::vector<int> Numbers(const PanelModel& model) {
  std::vector<int> numbers;
  for (const auto& row : model.Ports()) numbers.push_back(row.Number);
  return numbers;
}

}  // namespace

TEST(PanelModelEdges, StateWordsFollowTheSimulatedExchange) {
  const PanelTexts english;  // no language texts: the English words
  const std::pair<uint8_t, const char*> cases[] = {
      {0, "idle"},    {1, "dialling"}, {2, "talking"}, {3, "on hold"},
      {4, "state 4"}, {5, "blocked"},  {8, "ringing"}, {255, "state 255"}};
  for (const auto& [state, words] : cases) EXPECT_EQ(english.StateName(state), words) << int(state);
}

TEST(PanelModelEdges, DigitCodesEndAtAZeroOrACodeOutsideTheTable) {
  struct Case {
    std::vector<uint8_t> Codes;
    const char* Text;
  } cases[] = {
      {{1, 2, 10}, "120"},
      {{11, 12, 13, 14, 15, 16, 19}, "*#FPSAD"},
      {{1, 0, 2}, "1"},
      {{3, 20, 4}, "3"},
      {{}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecodeDigitCodes(c.Codes.data(), static_cast<int>(c.Codes.size())), c.Text);
}

TEST(PanelModelEdges, APortBaseArrivingAfterTheStatesRenumbersTheRows) {
  PanelModel model;
  const TStavLinek states[] = {{0, {0, 0}, 0}, {0, {0, 0}, 0}};
  model.SetStates(2, states, 0);
  // Before any info the base is 0, so the two rows are ports 0 and 1.
  EXPECT_EQ(Numbers(model), (std::vector<int>{0, 1}));
  model.SetInfo(InfoWithBase(20));
  EXPECT_EQ(Numbers(model), (std::vector<int>{20, 21}));
  // Each new base renumbers the existing rows, so the latest base wins.
  model.SetInfo(InfoWithBase(5));
  EXPECT_EQ(Numbers(model), (std::vector<int>{5, 6}));
  EXPECT_EQ(model.IndexOfPort(6), 1);
  // 21 belongs to the old base and is no longer found.
  EXPECT_EQ(model.IndexOfPort(21), -1);
}

TEST(PanelModelEdges, ThePortStructureAloneGivesOneRowPerPort) {
  struct Case {
    uint8_t Count;
    size_t Rows;
  } cases[] = {{0, 0}, {1, 1}, {12, 12}, {255, 255}};
  for (const auto& c : cases) {
    PanelModel model;
    model.SetInfo(InfoWithBase(10));
    model.SetPortStruct(PortCount(c.Count));
    ASSERT_EQ(model.Ports().size(), c.Rows) << int(c.Count);
    if (c.Rows) {
      EXPECT_EQ(model.Ports().back().Number, 10 + static_cast<int>(c.Rows) - 1);
    }
  }
  // Fewer ports than rows already shown leaves the rows alone.
  PanelModel model;
  // Three zeroed states make three rows. A port count of 1 afterwards neither drops nor renumbers
  // them.
  const TStavLinek states[3] = {};
  model.SetStates(3, states, 0);
  TPortStruct one{};
  one.Bytes[0] = 1;
  model.SetPortStruct(one);
  EXPECT_EQ(model.Ports().size(), 3u);
}

TEST(PanelModelEdges, ACallerStaysOnlyWhileItsFlagIsSetOrTheCallIsTalked) {
  struct Case {
    const char* Name;
    TStavLinek Next;
    bool Kept;
  } cases[] = {
      {"still ringing with the flag", {8, {0, 0}, DESK_FLAG_CLIP}, true},
      {"still ringing, flag gone", {8, {0, 0}, 0}, false},
      {"answered", {2, {0, 0}, 0}, true},
      {"put on hold", {3, {0, 0}, DESK_FLAG_CLIP}, false},
      {"idle", {0, {0, 0}, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PanelModel model;
    // Each case starts ringing with the flag and caller "61" (codes 6 and 1). The next state then
    // decides whether the caller stays.
    const TStavLinek ringing[] = {{8, {0, 0}, DESK_FLAG_CLIP}};
    model.SetStates(1, ringing, 0);
    model.SetClip(0, "\x06\x01");
    ASSERT_EQ(model.Ports()[0].Caller, "61");
    model.SetStates(1, &c.Next, 100);
    EXPECT_EQ(model.Ports()[0].Caller, c.Kept ? "61" : "");
  }
}

TEST(PanelModelEdges, CallerDataForAPortOutsideTheRangeIsIgnored) {
  PanelModel model;
  model.SetInfo(InfoWithBase(10));
  model.SetClip(9, "\x01");
  // Ports below the base, or 256 or more above it, are dropped without adding rows.
  model.SetClip(10 + 256, "\x01");
  EXPECT_TRUE(model.Ports().empty());
  // Base plus 255 is the last port allowed, and it creates all 256 rows up to it.
  model.SetClip(10 + 255, "\x01");
  ASSERT_EQ(model.Ports().size(), 256u);
  EXPECT_EQ(model.Ports().back().Caller, "1");
}

TEST(PanelModelEdges, NewQueueDataAndNewExtensionsReplaceTheOld) {
  PanelModel model;
  TFront front{};
  front.Bytes[0] = 3;
  model.SetFront(0, front);
  front.Bytes[0] = 1;
  front.Bytes[1] = 7;
  // The second SetFront replaces the first: count 1, with port 7 in the second byte.
  model.SetFront(0, front);
  ASSERT_EQ(model.Queue().size(), 1u);
  EXPECT_EQ(model.Queue()[0].Port, 7);
  model.SetLines(2, "2100\0\0\0\0");
  // The second SetLines replaces the two earlier lines rather than appending.
  model.SetLines(1, "3333");
  EXPECT_EQ(model.Lines(), std::vector<std::string>{"3333"});
}

// Entries are read in record order, then pointer order; an entry that
// breaks the layout or runs past the memory is left out.
TEST(PanelModelEdges, ShortNumberEntriesAtTheEdgesOfTheMemory) {
  std::vector<unsigned char> mem(DESK_SHORTMEM_SIZE, 0);
  unsigned short personal[DESK_PERSONAL_RECORDS][DESK_PERSONAL_POINTERS];
  // Every pointer starts as 0xFFFF, which yields no entry, as the last check shows.
  std::memset(personal, 0xFF, sizeof personal);
  auto* bytes = reinterpret_cast<uint8_t*>(personal);
  auto point = [&](int record, int pointer, uint16_t at) {
    // Pointers are stored high byte first, whatever the host's byte order.
    bytes[2 * (record * DESK_PERSONAL_POINTERS + pointer)] = static_cast<uint8_t>(at >> 8);
    bytes[2 * (record * DESK_PERSONAL_POINTERS + pointer) + 1] = static_cast<uint8_t>(at);
  };
  auto put = [&](size_t at, const std::vector<uint8_t>& entry) {
    std::memcpy(mem.data() + at, entry.data(), entry.size());
  };
  constexpr size_t kEnd = DESK_SHORTMEM_SIZE;
  // An entry is a name length that counts its own byte, the name, then a digit length that counts
  // its own byte, then digit codes. So {2,'A',2,1} is name "A" with number "1".
  put(100, {2, 'B', 2, 2});       // "B" 2, read second
  put(200, {2, 'A', 2, 1});       // "A" 1, read first
  put(300, {0, 'X', 2, 1});       // a name length that does not count itself
  put(400, {2, 'Y', 1});          // no digits
  put(kEnd - 4, {2, 'E', 2, 9});  // ends exactly at the end
  // Record 0 is read before record 1, so "A" comes first although it lies later in memory than
  // "B".
  point(0, 5, 200);
  point(1, 0, 300);
  point(1, 1, 100);
  point(2, 0, 400);
  point(2, 1, static_cast<uint16_t>(kEnd - 4));
  // A pointer equal to the memory size starts past the end and yields nothing.
  point(3, 1, static_cast<uint16_t>(kEnd));
  auto read = [&] {
    PanelModel model;
    model.SetShorts(mem.data(), personal);
    std::vector<std::string> names;
    for (const auto& entry : model.Shorts()) names.push_back(entry.Name + "=" + entry.Number);
    return names;
  };
  EXPECT_EQ(read(), (std::vector<std::string>{"A=1", "B=2", "E=9"}));
  // A digit length of 3 needs the byte at kEnd, one past the memory, so "E" is dropped.
  mem[kEnd - 2] = 3;  // one digit more: the last entry runs past the end
  EXPECT_EQ(read(), (std::vector<std::string>{"A=1", "B=2"}));
  std::memset(personal, 0xFF, sizeof personal);
  EXPECT_TRUE(read().empty());
}

TEST(PanelModelEdges, OnlyTheNewestCommandsAreKept) {
  PanelModel model;
  std::vector<int> parameters;
  // One more than kKeptCommands is added, so the first one is pushed out. The codes cycle through
  // i % 10.
  for (size_t i = 0; i < PanelModel::kKeptCommands + 1; ++i)
    parameters.push_back(model.AddCommand(MakeCommand(static_cast<uint8_t>(i % 10), 1)));
  EXPECT_EQ(model.TakeCommand(parameters.front()).Command, 255) << "the oldest was dropped";
  EXPECT_EQ(model.TakeCommand(parameters[1]).Command, 1) << "the next oldest is still there";
  // The last index is kKeptCommands, so its code is kKeptCommands % 10.
  EXPECT_EQ(model.TakeCommand(parameters.back()).Command, PanelModel::kKeptCommands % 10);
  for (size_t i = 0; i < parameters.size(); ++i)
    for (size_t j = i + 1; j < parameters.size(); ++j) ASSERT_NE(parameters[i], parameters[j]);
  for (int p : parameters) EXPECT_GT(p, 0) << "a parameter is never 0 or negative";
}

TEST(PanelModelEdges, ClearForgetsEverythingTheAgentGave) {
  PanelModel model;
  model.SetInfo(InfoWithBase(10));
  const TStavLinek states[] = {{2, {0, 0}, 0}};
  model.SetStates(1, states, 0);
  model.SetLines(1, "2100");
  model.AddAccLine("line");
  // A command that was not yet taken is dropped by Clear as well.
  const int kept = model.AddCommand(MakeCommand(7, 1));
  model.Clear();
  EXPECT_TRUE(model.Ports().empty());
  EXPECT_TRUE(model.Lines().empty());
  EXPECT_TRUE(model.AccLines().empty());
  EXPECT_EQ(model.PortBase(), 0);
  EXPECT_EQ(model.TakeCommand(kept).Command, 255);
}

// The records as the table of the panel's buttons fills them.
TEST(PanelModelEdges, EachCommandRecordCarriesItsFields) {
  // The raw bytes hold name length 5 (its own byte plus "Taxi") and digit length 5 (its own byte
  // plus codes 10, 6, 10, 1), which read as "0601".
  const ShortEntry taxi{"Taxi", "0601", {5, 'T', 'a', 'x', 'i', 5, 10, 6, 10, 1}};
  struct Case {
    const char* Name;
    TStates Record;
    uint8_t Code, Port, Param1, Data0;
  } cases[] = {
      {"speaker", MakeCommand(0, 3), 0, 3, 0, 0},
      {"park", MakeCommand(9, 4), 9, 4, 0, 0},
      {"queue position", MakeIndexed(5, 2, 6), 5, 2, 0, 6},
      {"from hold", MakeIndexed(8, 2, 11), 8, 2, 0, 11},
      {"short number", MakeShort(7, taxi), 6, 7, 7, 5},
      {"dial", MakeDial(1, "21"), 4, 1, 0, '2'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Record.Command, c.Code);
    EXPECT_EQ(c.Record.Port, c.Port);
    EXPECT_EQ(c.Record.Param1, c.Param1);
    EXPECT_EQ(c.Record.Data[0], c.Data0);
    // Unused2 and Param2 stay zero in every record.
    EXPECT_EQ(c.Record.Unused2 | c.Record.Param2, 0);
  }
  const TStates dial = MakeDial(1, "21");
  EXPECT_EQ(dial.Data[2], 0) << "a number shorter than 48 ends with a zero byte";
}
