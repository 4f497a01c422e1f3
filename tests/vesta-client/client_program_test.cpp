// The real vesta-client program against a loopback server written here,
// which checks the bytes it receives and answers as told: what the client
// sends, what it prints and how it ends. Every wait is bounded.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "child_process.h"
#include "temp_folder.h"
#include "dialogs/version_text.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Bounds each server wait (accept, a whole request, the drain after the script), so a client that
// never connects or sends cannot hang the test.
constexpr auto kServerPatience = 5s;

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// What the server does with one request once it has read it whole.
struct Reply {
  // Answer sends the segments and keeps the connection; AnswerThenClose sends and then closes;
  // Close, with no segments, closes without sending; Silent with no segments sends nothing and
  // keeps the connection open.
  enum Kind { Answer, AnswerThenClose, Silent, Close } What = Answer;
  std::vector<std::string> Segments;  // sent 10 ms apart, one answer
  int DelayMs = 0;                    // before answering
};

Reply Answer(std::vector<std::string> segments, int delayMs = 0) {
  return {Reply::Answer, std::move(segments), delayMs};
}

// One listening socket on 127.0.0.1; serves the first connection by its
// script of replies, then reads whatever else comes until the client leaves.
class LoopbackServer {
 public:
  // Port 0 lets the system pick a free port, read back with getsockname; if any step fails port_
  // stays 0 and Serve returns at once. The thread starts last, once every member it uses is set.
  LoopbackServer(size_t requestSize, std::vector<Reply> replies)
      : requestSize_(requestSize), replies_(std::move(replies)) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = LoopbackAddress(0);
    socklen_t length = sizeof a;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listen_, 4) == 0 &&
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
      port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackServer() { Finish(); }

  int Port() const { return port_; }
  // Ends the server; call it once the client has ended.
  void Finish() {
    // stop_ makes the thread leave after its next empty 20 ms poll; it is joined before the
    // sockets close so it never uses a closed descriptor. A second call, as from the destructor,
    // finds nothing left to do.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (connection_ >= 0) close(connection_);
    if (listen_ >= 0) close(listen_);
    connection_ = listen_ = -1;
  }
  // These read state the serving thread writes, so read them only after Finish has joined it.
  const std::string& Received() const { return received_; }
  int Connections() const { return connections_; }
  bool RequestBeforeAnswer() const { return requestBeforeAnswer_; }
  // When each request of the script had arrived whole.
  const std::vector<Clock::time_point>& Arrivals() const { return arrivals_; }

 private:
  // Waits for fd to be readable; false when stopped or out of patience.
  bool Readable(int fd, Clock::time_point until) {
    // Polls in 20 ms steps; stop_ is checked only after a poll that found nothing, so readable
    // data is still reported.
    while (Clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) return true;
      if (stop_) return false;
    }
    return false;
  }
  // Appends what one read brings; false when the client has closed.
  bool ReadSome() {
    char chunk[4096];
    const ssize_t n = recv(connection_, chunk, sizeof chunk, 0);
    // Zero bytes means the client closed; a failed read ends the connection the same way.
    if (n <= 0) return false;
    received_.append(chunk, static_cast<size_t>(n));
    return true;
  }
  bool ReadRequest() {
    // The target counts from what has already arrived: with size 3 it waits for 3 bytes, then 6 on
    // the next request. A read may bring more than the target, and the extra then counts as part
    // of this request.
    const size_t want = received_.size() + requestSize_;
    // The patience covers the whole request, not each read.
    const auto until = Clock::now() + kServerPatience;
    while (received_.size() < want)
      if (!Readable(connection_, until) || !ReadSome()) return false;
    arrivals_.push_back(Clock::now());
    return true;
  }
  void Send(const std::string& bytes) {
    [[maybe_unused]] ssize_t n = send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // Follows one reply; false when the connection is over.
  bool Act(const Reply& reply) {
    // The delay comes before the check below, so a client that sends its next request without
    // waiting has had time to do it and is caught.
    std::this_thread::sleep_for(std::chrono::milliseconds(reply.DelayMs));
    pollfd p{connection_, POLLIN, 0};
    // Bytes readable before the answer goes out mean the client sent more unanswered; the flag
    // stays set for the test.
    if (poll(&p, 1, 0) > 0) requestBeforeAnswer_ = true;
    for (size_t i = 0; i < reply.Segments.size(); ++i) {
      // The 10 ms gaps tend to put the segments into separate reads, so the client has to join
      // them into one answer.
      if (i > 0) std::this_thread::sleep_for(10ms);
      Send(reply.Segments[i]);
    }
    if (reply.What == Reply::Close || reply.What == Reply::AnswerThenClose) {
      close(connection_);
      connection_ = -1;
      return false;
    }
    return true;
  }
  void Serve() {
    const auto until = Clock::now() + kServerPatience;
    // Without a port, or with no client within the patience, nothing is served and Connections()
    // stays 0.
    if (port_ == 0 || !Readable(listen_, until)) return;
    connection_ = accept(listen_, nullptr, nullptr);
    ++connections_;
    // Each reply waits for its whole request first; a timeout, a closed client or a closing reply
    // ends serving, and later replies go unused.
    for (const auto& reply : replies_)
      if (!ReadRequest() || !Act(reply)) return;
    // Anything more the client sends, and any further connection, is seen.
    const auto drainUntil = Clock::now() + kServerPatience;
    // Watches the connection for late bytes and the listener for further connections, each
    // accepted and closed at once so only the count remains; ends when the client closes, on stop,
    // or after the patience.
    while (Clock::now() < drainUntil) {
      pollfd p[2] = {{connection_, POLLIN, 0}, {listen_, POLLIN, 0}};
      if (poll(p, 2, 20) == 0) {
        if (stop_) return;
        continue;
      }
      if (p[1].revents & POLLIN) {
        close(accept(listen_, nullptr, nullptr));
        ++connections_;
      }
      // POLLHUP is included so a closed client is noticed; the read then returns 0 and the drain
      // ends.
      if ((p[0].revents & (POLLIN | POLLHUP)) && !ReadSome()) return;
    }
  }

  size_t requestSize_;
  std::vector<Reply> replies_;
  int listen_ = -1;
  int connection_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::string received_;
  int connections_ = 0;
  bool requestBeforeAnswer_ = false;
  std::vector<Clock::time_point> arrivals_;
};

struct RunResult {
  int ExitCode;
  std::string Out, Err;
};

// vesta-client runs from a folder of its own, so its words come from the
// texts built into it unless a test puts a language file beside it.
class ClientProgram : public ::testing::Test {
 protected:
  // Each test gets a fresh folder with its own copy of the program, so a language file one test
  // writes cannot reach another.
  void SetUp() override {
    folder_ = std::make_unique<TempFolder>("vesta-client-test");
    dir_ = folder_->Path();
    fs::copy_file(CLIENT_PROGRAM, dir_ / "vesta-client");
  }
  void TearDown() override { folder_.reset(); }

  // The program's path goes first as argv[0]; standard output is read from the file out and
  // standard error from out.err once WaitExit returns.
  RunResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), (dir_ / "vesta-client").string());
    const std::string out = (dir_ / "out").string();
    ChildProcess client(args, out, dir_.string());
    const int code = client.WaitExit(10s);
    return {code, ReadWholeFile(out), ReadWholeFile(out + ".err")};
  }
  std::vector<std::string> AgainstPort(int port, std::vector<std::string> args) {
    // Host and port go before the test's own arguments, so an argument error comes from the test's
    // part.
    args.insert(args.begin(), {"--host", "127.0.0.1", "--port", std::to_string(port)});
    return args;
  }

  std::unique_ptr<TempFolder> folder_;
  fs::path dir_;
};

// One run against the loopback server.
struct ServedCase {
  const char* Name;
  std::vector<std::string> Args;
  size_t RequestSize;
  std::vector<Reply> Replies;
  int ExitCode;
  std::string Out;       // standard output, exactly
  std::string ErrPart;   // found in standard error ("": standard error empty)
  std::string Received;  // what the server received, exactly
};

// Lets gtest name a failing parameter by its case name instead of printing its bytes.
void PrintTo(const ServedCase& c, std::ostream* os) { *os << c.Name; }

const std::string kPersonalRequest = "request: 0 25 3 (Read Personal[3])\n";

// RequestSize is the number of request bytes in Args, options not counted; in repeated runs
// Received holds that many per request. Exit codes: 0 success, 1 when the connection closes or the
// answer passes 65536 bytes, 4 on a timeout. In the billing-record cases the answer line lists
// every byte as a number, while the record line shows control bytes as \x escapes.
const ServedCase kServedCases[] = {
    {"ReadsAStructure", {"0", "25", "3"}, 3, {Answer({Bytes({0, 25, 3, 7, 8})})}, 0,
     kPersonalRequest + "answer: 0 25 3 7 8 (5 bytes)\n  Personal[3]: status 0 (success)\n", "",
     Bytes({0, 25, 3})},
    {"JoinsAnAnswerInSegments", {"14"}, 1,
     {Answer({Bytes({0, 5}), Bytes({2, 1}), Bytes({12})})}, 0,
     "request: 14 (Short status)\nanswer: 0 5 2 1 12 (5 bytes)\n  Short status: status 0 (success)\n",
     "", Bytes({14})},
    {"NamesAnErrorStatus", {"0", "60", "2"}, 3, {Answer({Bytes({3})})}, 0,
     "request: 0 60 2 (Read Str:60[2])\nanswer: 3 (1 byte)\n  status 3 (error)\n", "",
     Bytes({0, 60, 2})},
    {"ShowsTheBillingRecordSafely", {"4"}, 1,
     {Answer({Bytes({0}) + "0512 \x8a\x1b[2J"})}, 0,
     "request: 4 (Billing record)\nanswer: 0 48 53 49 50 32 138 27 91 50 74 (11 bytes)\n"
     "  Billing record: status 0 (success)\n  record: 0512 \xC5\xA0\\x1B[2J\n",
     "", Bytes({4})},
    {"KeepsAUtf8RecordButNotItsControls", {"4"}, 1,
     {Answer({Bytes({0}) + "Nov\xC3\xA1k\xC2\x9B"})}, 0,
     "request: 4 (Billing record)\nanswer: 0 78 111 118 195 161 107 194 155 (9 bytes)\n"
     "  Billing record: status 0 (success)\n  record: Nov\xC3\xA1k\\xC2\\x9B\n",
     "", Bytes({4})},
    {"SaysWhenThereIsNoBillingRecord", {"5"}, 1, {Answer({Bytes({0})})}, 0,
     "request: 5 (Billing record again)\nanswer: 0 (1 byte)\n"
     "  Billing record again: status 0 (success)\n  No billing record\n",
     "", Bytes({5})},
    {"RawWritesTheAnswerBytesOnly", {"--raw", "0", "22", "0"}, 3,
     {Answer({Bytes({0, 22, 0, 1, 0, 255, 10, 13})})}, 0, Bytes({0, 22, 0, 1, 0, 255, 10, 13}), "",
     Bytes({0, 22, 0})},
    {"RawRepeatedWritesEveryAnswer", {"--raw", "--every", "0", "--count", "3", "14"}, 1,
     {Answer({Bytes({0, 1})}), Answer({Bytes({0, 2})}), Answer({Bytes({0, 3, 3})})}, 0,
     Bytes({0, 1, 0, 2, 0, 3, 3}), "", Bytes({14, 14, 14})},
    {"RepeatsOnOneConnectionAnswerByAnswer", {"--every", "20", "--count", "3", "0", "25", "3"}, 3,
     {Answer({Bytes({0, 25, 3, 1})}, 150), Answer({Bytes({0, 25, 3, 2})}, 150),
      Answer({Bytes({0, 25, 3, 3})}, 150)},
     0,
     kPersonalRequest + "answer: 0 25 3 1 (4 bytes)\n  Personal[3]: status 0 (success)\n" +
         "answer: 0 25 3 2 (4 bytes)\n  Personal[3]: status 0 (success)\n" +
         "answer: 0 25 3 3 (4 bytes)\n  Personal[3]: status 0 (success)\n",
     "", Repeat(Bytes({0, 25, 3}), 3)},
    {"TimesOut", {"--timeout", "300", "0", "25", "3"}, 3, {{Reply::Silent, {}, 0}}, 4,
     kPersonalRequest, "no answer within 300 ms", Bytes({0, 25, 3})},
    {"StopsAtTheFirstTimeOut", {"--timeout", "300", "--every", "0", "--count", "3", "14"}, 1,
     {Answer({Bytes({0, 9})}), {Reply::Silent, {}, 0}}, 4,
     "request: 14 (Short status)\nanswer: 0 9 (2 bytes)\n  Short status: status 0 (success)\n",
     "no answer within 300 ms", Bytes({14, 14})},
    {"ClosedBeforeTheAnswer", {"0", "25", "3"}, 3, {{Reply::Close, {}, 0}}, 1, kPersonalRequest,
     "the agent closed the connection without an answer", Bytes({0, 25, 3})},
    {"ClosedAfterTheFirstOfTwo", {"--every", "0", "--count", "2", "14"}, 1,
     {{Reply::AnswerThenClose, {Bytes({0, 4})}, 0}}, 1,
     "request: 14 (Short status)\nanswer: 0 4 (2 bytes)\n  Short status: status 0 (success)\n",
     "closed the connection", Bytes({14})},
    {"RefusesAnEndlessAnswer", {"14"}, 1, {Answer({std::string(70000, 'x')})}, 1,
     "request: 14 (Short status)\n", "the answer passed 65536 bytes", Bytes({14})},
};

class Served : public ClientProgram, public ::testing::WithParamInterface<ServedCase> {};

TEST_P(Served, SendsPrintsAndEndsAsExpected) {
  const ServedCase& c = GetParam();
  // Made before the client runs, so its port exists and it waits for the one connection.
  LoopbackServer server(c.RequestSize, c.Replies);
  ASSERT_NE(server.Port(), 0);
  const RunResult run = Run(AgainstPort(server.Port(), c.Args));
  // Joins the server thread before its counters and received bytes are read.
  server.Finish();
  EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
  EXPECT_EQ(run.Out, c.Out);
  if (c.ErrPart.empty())
    EXPECT_EQ(run.Err, "");
  else
    EXPECT_NE(run.Err.find(c.ErrPart), std::string::npos) << run.Err;
  EXPECT_EQ(server.Received(), c.Received);
  // Every case, repeats included, must use a single connection, and no request may arrive before
  // the one before it was answered.
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_FALSE(server.RequestBeforeAnswer()) << "a request went out before the answer before it";
}

INSTANTIATE_TEST_SUITE_P(Cases, Served, ::testing::ValuesIn(kServedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Bad arguments: exit code 2, a message, and nothing sent anywhere.
struct BadArgumentsCase {
  const char* Name;
  std::vector<std::string> Args;
  std::string ErrPart;
};

void PrintTo(const BadArgumentsCase& c, std::ostream* os) { *os << c.Name; }

const BadArgumentsCase kBadArguments[] = {
    {"ByteAbove255", {"0", "256"}, "'256' is not a byte"},
    {"NegativeByte", {"-1"}, "'-1' is not a byte"},
    {"NotANumber", {"0", "x"}, "'x' is not a byte"},
    {"HexByte", {"0x10"}, "'0x10' is not a byte"},
    {"NoBytes", {}, "no request"},
    {"UnknownOption", {"--bogus", "14"}, "unknown option '--bogus'"},
    {"PortZero", {"--port", "0", "14"}, "--port takes a whole number from 1 to 65535"},
    {"TimeoutZero", {"--timeout", "0", "14"}, "--timeout takes a whole number"},
    {"CountWithoutValue", {"14", "--count"}, "--count needs a value"},
    {"TooLongForTheAgent", std::vector<std::string>(501, "1"), "the request has 501 bytes"},
};

class BadArguments : public ClientProgram,
                     public ::testing::WithParamInterface<BadArgumentsCase> {};

TEST_P(BadArguments, EndWithCodeTwoAndSendNothing) {
  // With no replies the server goes straight to its drain, so any connection or byte the client
  // made would be recorded.
  LoopbackServer server(1, {});
  const RunResult run = Run(AgainstPort(server.Port(), GetParam().Args));
  server.Finish();
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_NE(run.Err.find(GetParam().ErrPart), std::string::npos) << run.Err;
  EXPECT_EQ(run.Out, "");
  // Requires that an argument error ends the program before it connects at all.
  EXPECT_EQ(server.Connections(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadArguments, ::testing::ValuesIn(kBadArguments),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ClientProgram, ARefusedConnectionEndsWithCodeThree) {
  int port = 0;
  {
    // Leaving the block runs the destructor, which closes the listener, so a connect to this port
    // is then refused.
    LoopbackServer gone(1, {});  // its port, free again once it is finished
    port = gone.Port();
  }
  const RunResult run = Run(AgainstPort(port, {"14"}));
  EXPECT_EQ(run.ExitCode, 3);
  EXPECT_NE(run.Err.find("cannot connect to 127.0.0.1:" + std::to_string(port)), std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find("refused"), std::string::npos) << run.Err;
}

// --every counts from the start of one request to the start of the next.
TEST_F(ClientProgram, RepeatsAtTheGivenPace) {
  // Three one-byte requests, each answered at once, so the run's length is mostly the two 300 ms
  // pauses.
  LoopbackServer server(1, {Answer({Bytes({0})}), Answer({Bytes({0})}), Answer({Bytes({0})})});
  // The pause shows in the run's length: arrival gaps at the server would
  // also carry the delays of a loaded machine.
  const auto started = std::chrono::steady_clock::now();
  const RunResult run =
      Run(AgainstPort(server.Port(), {"--raw", "--every", "300", "--count", "3", "14"}));
  const auto took = std::chrono::steady_clock::now() - started;
  server.Finish();
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // Three arrivals show all three requests went out before the length is judged.
  ASSERT_EQ(server.Arrivals().size(), 3u);
  EXPECT_GE(took, 600ms) << "two pauses of 300 ms between three requests";
}

TEST_F(ClientProgram, HelpListsTheExitCodes) {
  const RunResult run = Run({"--help"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out.rfind("usage: vesta-client", 0), 0u) << run.Out;
  // Each exit code must start a line, indented two spaces with two spaces after it.
  for (const char* code : {"  0  ", "  1  ", "  2  ", "  3  ", "  4  "})
    EXPECT_NE(run.Out.find(std::string("\n") + code), std::string::npos) << code;
}

TEST_F(ClientProgram, VersionIsTheAgentsVersionTextAndThePackagesVersion) {
  const RunResult run = Run({"--version"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out, "vesta-client " + AgentVersionText() + " (package " + AgentPackageVersion() + ")\n");
}

// A language file beside the program wins; a text it lacks is built in.
TEST_F(ClientProgram, TakesItsWordsFromTheLanguageFileBesideIt) {
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // client starts. It replaces one text, seen where "Personal" becomes "Personal records"; the
  // other words stay built in.
  std::ofstream(dir_ / "VAgent.Eng", std::ios::binary) << "[Texty]\r\n2025=Personal records\r\n";
  LoopbackServer server(3, {Answer({Bytes({0, 25, 3})})});
  const RunResult run = Run(AgainstPort(server.Port(), {"0", "25", "3"}));
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "request: 0 25 3 (Read Personal records[3])\nanswer: 0 25 3 (3 bytes)\n"
            "  Personal records[3]: status 0 (success)\n");
}

}  // namespace
