// Message typing of the mail-gateway library on arbitrary mail files.
// Properties: any input is typed (never a crash, never more than the read
// bound); a leading "X-Message-Type: fax" header decides for any content
// that does not continue that header line.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "file_io.h"
#include "fuzz_check.h"
#include "message_type.h"

namespace {

agentk9::MessageKind Classify(const std::string& content) {
  agentk9::UniqueFd fd(memfd_create("fuzz-message", MFD_CLOEXEC));
  FUZZ_CHECK(fd.Valid() && agentk9::WriteAll(fd.Get(), content));
  lseek(fd.Get(), 0, SEEK_SET);
  const std::atomic<bool> stop{false};
  return agentk9::ClassifyMessageFile(fd.Get(), stop);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const agentk9::MessageKind kind = Classify(content);
  FUZZ_CHECK(kind == agentk9::MessageKind::Sms || kind == agentk9::MessageKind::Voice ||
             kind == agentk9::MessageKind::Fax);
  if (content.empty() || (content[0] != ' ' && content[0] != '\t'))
    FUZZ_CHECK(Classify("X-Message-Type: fax\n" + content) == agentk9::MessageKind::Fax);
  return 0;
}
