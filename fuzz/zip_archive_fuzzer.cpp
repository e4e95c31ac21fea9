// An archive as the restore screen and the restore meet it: the ZIP reader
// opens it, every entry's name goes through the entry path rule and its data
// is read to the end (where the CRC-32 is checked), and the archive
// inspection reads its descriptive document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "entry_path_properties.h"
#include "memory_archive.h"
#include "restore/archive_inspection.h"
#include "restore/zip_reader.h"

namespace {

// Bounds that keep one input quick; an archive that needs more is just read
// partly (a decompression bomb is the decoders' business, not the fuzzer's).
constexpr std::uint64_t kMaxEntries = 256;
constexpr std::uint64_t kMaxBytesPerInput = 4 * 1024 * 1024;

void ReadEntries(tidewell::ZipArchive& archive) {
  std::uint64_t budget = kMaxBytesPerInput;
  char buffer[64 * 1024];
  const std::uint64_t count = std::min(archive.EntryCount(), kMaxEntries);
  for (std::uint64_t index = 0; index < count; ++index) {
    const std::string name = archive.StoredName(index);
    tidewell::fuzz::CheckEntryPathRule(name);
    auto reader = archive.OpenEntry(index);
    if (!reader.ok()) continue;
    while (budget > 0) {
      auto read = (*reader)->Read(buffer, std::min<std::uint64_t>(sizeof buffer, budget));
      if (!read.ok() || *read == 0) break;
      FUZZ_CHECK(*read <= sizeof buffer);
      budget -= *read;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = "/fuzz/input.qvl";
  tidewell::fuzz::MemoryArchive file_system(
      path, std::string_view(reinterpret_cast<const char*>(data), size));
  auto archive = tidewell::ZipArchive::Open(file_system, path);
  if (archive.ok()) ReadEntries(**archive);
  (void)tidewell::ReadBackupInfo(file_system, path);
  return 0;
}
