// Reading an archive back with an independent reader (Python's zipfile, see
// zip_inspect.py) for round-trip tests of what our writer produced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace tidewell::testing {

struct InspectedEntry {
  std::string name;
  int flag_bits = 0;
  int method = 0;
  std::vector<int> date_time;  // year, month, day, hour, minute, second
  int create_system = 0;
  int create_version = 0;
  std::uint64_t external_attr = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint64_t header_offset = 0;
  std::string extra_hex;
  bool local_matches = false;  // the local header agrees with the central one
  bool read_ok = false;        // read and CRC-checked (entries up to the read limit)
  std::string content;         // entries up to 1 MiB
};

struct InspectedArchive {
  std::string comment;
  bool ends_with_end_record = false;  // an end record with an empty comment
  bool has_zip64_end = false;
  std::vector<InspectedEntry> entries;

  std::vector<std::string> Names() const;
  // The entry of that name; fails the test when there is none.
  const InspectedEntry& Entry(const std::string& name) const;
};

// Throws when the reader refuses the archive.
InspectedArchive InspectZip(const std::filesystem::path& archive,
                            std::uint64_t read_limit = 64 << 20);

// The same with only the names of the entries filled in: quick for archives
// with very many entries.
InspectedArchive InspectZipNames(const std::filesystem::path& archive);

// Name and content of every entry up to `read_limit` bytes (larger ones are
// left out), as libzip reads them after a consistency check of the whole
// archive: the reader the program's restore uses. Throws on any error.
std::vector<std::pair<std::string, std::string>> ReadWithLibzip(
    const std::filesystem::path& archive, std::uint64_t read_limit = 64 << 20);

// Info-ZIP's `unzip -t`, a third reader with its own inflate: every entry is
// decompressed and CRC-checked. Answers what unzip complained about, or ""
// when it found the archive sound.
std::string TestWithUnzip(const std::filesystem::path& archive);

}  // namespace tidewell::testing
