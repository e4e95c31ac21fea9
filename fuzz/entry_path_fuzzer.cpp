// The entry path rule on arbitrary name bytes: the archive's stored names
// straight, without a ZIP structure around them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "entry_path_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tidewell::fuzz::CheckEntryPathRule(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
