// Strict and lenient JSON reading on arbitrary text, as preference files and
// archive documents arrive, and the written form of whatever was read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "fuzz_check.h"

namespace {

using tidewell::Json;

// What was read is written so that it reads back the same.
void CheckWrittenForm(const Json& value) {
  const auto pretty = tidewell::ParseJson(tidewell::CanonicalJsonText(value));
  FUZZ_CHECK(pretty.ok() && *pretty == value);
  const auto compact = tidewell::ParseJson(tidewell::CompactJsonText(value));
  FUZZ_CHECK(compact.ok() && *compact == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto strict = tidewell::ParseJson(text);
  const auto lenient = tidewell::ParseLenientPreferences(text);
  if (strict.ok()) {
    // Standard JSON needs no clean-up: the lenient reading must not change it.
    FUZZ_CHECK(lenient.ok() && *lenient == *strict);
  }
  if (lenient.ok()) CheckWrittenForm(*lenient);
  return 0;
}
