/*
 * Reads finished archives with readers independent of the program: a Python script run as a child
 * process, libzip, and the unzip tool. The script prints JSON, which is turned into plain structs
 * for tests to compare. Unreadable archives surface as exceptions from the first two and as
 * returned text from unzip.
 */
#include "support/zip_inspection.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <memory>
#include <stdexcept>

#include "base/path_text.h"
#include "support/linux_programs.h"

namespace tidewell::testing {
namespace {

// Takes two digits at a time, so "4f4b" gives "OK"; a last unpaired digit is dropped, and a pair
// that starts with no hex digit makes stoi throw.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The mode goes to the script as its last argument: a decimal read limit, or "names". A failed run
// throws with the script's output, so callers never get a half-filled result.
InspectedArchive RunInspector(const std::filesystem::path& archive, const std::string& mode) {
  const LinuxProgramRun run = RunLinuxProgram(
      {TIDEWELL_PYTHON, TIDEWELL_SOURCE_DIR "/tests/support/zip_inspect.py", PathToUtf8(archive),
       mode});
  if (!run.succeeded) throw std::runtime_error("the ZIP reader refused the archive: " + run.output);
  const Json description = Json::parse(run.output);

  InspectedArchive result;
  result.comment = description["comment"];
  result.ends_with_end_record = description["ends_with_end_record"];
  result.has_zip64_end = description["has_zip64_end"];
  for (const Json& item : description["entries"]) {
    InspectedEntry entry;
    entry.name = item["name"];
    // An item holding just its name leaves the other fields at their defaults; looking them up on
    // the const JSON object would be invalid.
    if (item.size() == 1) {  // names only
      result.entries.push_back(std::move(entry));
      continue;
    }
    entry.flag_bits = item["flag_bits"];
    entry.method = item["method"];
    entry.date_time = item["date_time"].get<std::vector<int>>();
    entry.create_system = item["create_system"];
    entry.create_version = item["create_version"];
    entry.external_attr = item["external_attr"];
    entry.crc = item["crc"];
    entry.compressed_size = item["compressed_size"];
    entry.size = item["size"];
    entry.header_offset = item["header_offset"];
    entry.extra_hex = item["extra_hex"];
    entry.local_matches = item["local_matches"];
    // Both keys may be absent, which gives false and empty content. Check read_ok before taking
    // empty content for an empty entry.
    entry.read_ok = item.value("read_ok", false);
    entry.content = FromHex(item.value("content_hex", ""));
    result.entries.push_back(std::move(entry));
  }
  return result;
}

}  // namespace

std::vector<std::string> InspectedArchive::Names() const {
  std::vector<std::string> names;
  for (const InspectedEntry& entry : entries) names.push_back(entry.name);
  return names;
}

// Returns the first entry of that name, so a duplicate further on is reached only through entries.
// The reference points into this archive and must not outlive it.
const InspectedEntry& InspectedArchive::Entry(const std::string& name) const {
  for (const InspectedEntry& entry : entries) {
    if (entry.name == name) return entry;
  }
  ADD_FAILURE() << "no entry " << name;
  // Static so the reference stays valid after a miss; the test is already marked failed, but goes
  // on with a blank entry.
  static const InspectedEntry kNone;
  return kNone;
}

InspectedArchive InspectZip(const std::filesystem::path& archive, std::uint64_t read_limit) {
  return RunInspector(archive, std::to_string(read_limit));
}

InspectedArchive InspectZipNames(const std::filesystem::path& archive) {
  return RunInspector(archive, "names");
}

std::vector<std::pair<std::string, std::string>> ReadWithLibzip(
    const std::filesystem::path& archive, std::uint64_t read_limit) {
  int error = 0;
  // zip_discard closes without writing anything back, and ZIP_CHECKCONS makes opening fail on
  // inconsistent headers.
  std::unique_ptr<zip_t, decltype(&zip_discard)> zip(
      zip_open(PathToUtf8(archive).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error), &zip_discard);
  if (!zip)
    throw std::runtime_error("libzip cannot open the archive, error " + std::to_string(error));
  std::vector<std::pair<std::string, std::string>> entries;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    zip_stat_t stat;
    if (zip_stat_index(zip.get(), index, 0, &stat) != 0) throw std::runtime_error("zip_stat_index");
    // Larger entries are left out of the result altogether, so it can be shorter than the archive;
    // one of exactly read_limit bytes is still read.
    if (stat.size > read_limit) continue;
    // Declared after the archive handle, so each file is closed before the archive is.
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(zip.get(), index, 0),
                                                            &zip_fclose);
    if (!file) throw std::runtime_error(std::string("zip_fopen_index: ") + stat.name);
    std::string content;
    char buffer[65536];
    zip_int64_t read;
    // Reading to the end is what makes libzip check the CRC.
    while ((read = zip_fread(file.get(), buffer, sizeof buffer)) > 0) content.append(buffer, read);
    // Zero ends the loop normally; a negative count means the data could not be read or its CRC
    // did not match.
    if (read < 0) throw std::runtime_error(std::string("zip_fread: ") + stat.name);
    entries.emplace_back(stat.name, std::move(content));
  }
  return entries;
}

// Gives "" when unzip finds no fault, so a test can compare with "" and see the tool's output on
// failure.
std::string TestWithUnzip(const std::filesystem::path& archive) {
  // -t tests the entries without extracting them, and -qq keeps the output down to problems.
  const LinuxProgramRun run = RunLinuxProgram({"unzip", "-tqq", PathToUtf8(archive)});
  return run.succeeded ? "" : "unzip: " + run.output;
}

}  // namespace tidewell::testing
