// Extension loaders from an archive or a Plugins folder, read for their
// registration without running them. The input is one loader's text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/unicode_text.h"
#include "environment/extension_inventory.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tidewell::LoaderRegistration read = tidewell::ReadLoaderRegistration(text);
  // What is shown is text of bounded size, whatever the loader's bytes.
  for (const auto& value : {read.display_name, read.version, read.creator}) {
    if (!value) continue;
    FUZZ_CHECK(tidewell::IsValidUtf8(*value));
    FUZZ_CHECK(value->size() <= 200 * 3);
  }
  return 0;
}
