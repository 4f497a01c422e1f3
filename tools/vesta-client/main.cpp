// vesta-client: sends one request to the agent's TCP client service and
// prints the answer, for operators and for scripts. One connection; with
// --count the request is repeated on it, each after the answer before.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "agent_connection.h"
#include "answer_words.h"
#include "client_options.h"
#include "client_texts.h"
#include "dialogs/version_text.h"
#include "exit_codes.h"
#include "platform/core/application.h"

namespace {

int Fail(int code, const std::string& message) {
  std::fflush(stdout);  // what was printed stays before the message
  std::fprintf(stderr, "vesta-client: %s\n", message.c_str());
  return code;
}

int ExitCodeOf(TAnswerResult result) {
  if (result == TAnswerResult::Answered) return kExitAnswered;
  if (result == TAnswerResult::TimedOut) return kExitTimedOut;
  return kExitConnectionLost;  // closed, reset, or more than any answer
}

void PrintAnswer(const ClientOptions& options, const std::vector<uint8_t>& answer,
                 const ClientTexts& texts) {
  if (options.Raw) {
    std::fwrite(answer.data(), 1, answer.size(), stdout);
  } else {
    for (const auto& line : DescribeAnswer(options.Request, answer, texts.Lookup()))
      std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);  // a script reading the pipe sees each answer at once
}

int AskRepeatedly(const ClientOptions& options, AgentConnection& agent, const ClientTexts& texts) {
  using Clock = std::chrono::steady_clock;
  auto nextStart = Clock::now();
  std::vector<uint8_t> answer;
  for (int done = 0; options.Count == 0 || done < options.Count; ++done) {
    if (done > 0) std::this_thread::sleep_until(nextStart);
    nextStart = Clock::now() + std::chrono::milliseconds(options.EveryMs);
    std::string error;
    const TAnswerResult result = agent.Ask(options.Request, options.TimeoutMs, answer, error);
    if (result != TAnswerResult::Answered) return Fail(ExitCodeOf(result), error);
    PrintAnswer(options, answer, texts);
  }
  return kExitAnswered;
}

}  // namespace

int main(int argc, char** argv) {
  ClientOptions options;
  std::string error;
  if (!ParseClientOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "vesta-client: %s\n", error.c_str());
    return kExitBadArguments;
  }
  if (options.Help) {
    std::fputs(ClientUsage(), stdout);
    return kExitAnswered;
  }
  if (options.Version) {
    std::printf("vesta-client %s\n", AgentVersionWithPackage().c_str());
    return kExitAnswered;
  }
  const ClientTexts texts(ExtractFileDir(ExecutablePath(argv[0])));
  if (!options.Raw) std::printf("%s\n", DescribeRequest(options.Request, texts.Lookup()).c_str());
  AgentConnection agent;
  if (!agent.Connect(options.Host, options.Port, options.TimeoutMs, error))
    return Fail(kExitCannotConnect, error);
  return AskRepeatedly(options, agent, texts);
}
