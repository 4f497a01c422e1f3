// The mail-gateway library's numbers file parser on arbitrary text, from
// memory. Properties: whatever the text, the text written back stays
// within the file's bound, reads back to the same text with every entry it
// holds, and fresh numbers are neither 0 nor given twice.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "number_registry.h"

namespace {

constexpr size_t kBound = 4096;  // small, so that inputs reach it

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  agentk9::NumberRegistry registry("/nonexistent/numbers", kBound);
  registry.Parse(text);
  size_t leftOut = 0;
  const std::string written = registry.Serialized(leftOut);
  FUZZ_CHECK(written.size() <= kBound);
  FUZZ_CHECK(leftOut <= registry.Size());

  agentk9::NumberRegistry reread("/nonexistent/numbers", kBound);
  reread.Parse(written);
  FUZZ_CHECK(reread.Size() == registry.Size() - leftOut);
  size_t leftOutAgain = 0;
  FUZZ_CHECK(reread.Serialized(leftOutAgain) == written);
  FUZZ_CHECK(leftOutAgain == 0);

  const uint32_t first =
      registry.Register("fuzz-mailbox", "fuzz-1", agentk9::MessageKind::Sms).Number;
  const uint32_t second =
      registry.Register("fuzz-mailbox", "fuzz-2", agentk9::MessageKind::Fax).Number;
  FUZZ_CHECK(first != 0 && second != 0 && first != second);
  return 0;
}
