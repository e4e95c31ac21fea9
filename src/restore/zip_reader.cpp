#include "restore/zip_reader.h"

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "base/unicode_text.h"
#include "base/zip_format.h"
#include "platform/system_error.h"
#include "restore/central_directory.h"
#include "restore/entry_decoder.h"

namespace tidewell {
namespace {

using namespace zip_format;

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

ErrorKind KindOfZipError(int code) {
  switch (code) {
    case ZIP_ER_CRC:
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
    case ZIP_ER_NOZIP:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_ZLIB:
      return ErrorKind::kDamaged;
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
      return ErrorKind::kIo;
    default:
      return ErrorKind::kFailed;
  }
}

// A failure of the ZIP reader: libzip's own, or the file's read failure
// behind it.
Error ZipFailure(zip_error_t* error, const std::string& read_error) {
  if (!read_error.empty()) return Error{read_error, ErrorKind::kIo};
  return Error{zip_error_strerror(error), KindOfZipError(zip_error_code_zip(error))};
}

Error Damaged(int code) { return Error{ZipErrorText(code), ErrorKind::kDamaged}; }

// A failure to open or read the archive file is never taken for a damaged
// archive: callers word the two apart.
Error NotDamaged(Error error) {
  if (error.kind == ErrorKind::kDamaged) error.kind = ErrorKind::kFailed;
  return error;
}

// libzip reads the archive through this source, which reads through
// FileSystem. Small reads (local headers, names, little files) are served
// from a read-ahead window, because an archive of many small files would
// otherwise cost several system calls per entry.
class ArchiveSource {
 public:
  ArchiveSource(std::shared_ptr<ReadableFile> file, std::uint64_t size)
      : file_(std::move(file)), size_(size), window_(kWindowSize) {
    zip_error_init(&error_);
  }
  ~ArchiveSource() { zip_error_fini(&error_); }

  // A source over the same open file, showing libzip the same bytes, with a
  // window of its own: for a second handle on another thread.
  std::unique_ptr<ArchiveSource> Twin() const {
    auto twin = std::make_unique<ArchiveSource>(file_, size_);
    twin->overrides_ = overrides_;
    return twin;
  }

  static zip_int64_t Callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    return static_cast<ArchiveSource*>(user)->Handle(data, length, cmd);
  }

  // The system's text for the last failed read, if the last failure was one.
  const std::string& read_error() const { return read_error_; }
  void ClearReadError() { read_error_.clear(); }

  // The archive file itself, for walking its central directory.
  ReadableFile& file() const { return *file_; }
  std::uint64_t size() const { return size_; }

  // Bytes that libzip is shown instead of the file's own, as (offset, byte)
  // pairs: how a flag that libzip would refuse is taken back.
  void OverrideBytes(std::vector<std::pair<std::uint64_t, char>> overrides) {
    overrides_ = std::move(overrides);
    std::sort(overrides_.begin(), overrides_.end());
    window_length_ = 0;
  }

 private:
  static constexpr std::size_t kWindowSize = 64 * 1024;

  zip_int64_t Handle(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        position_ = 0;
        return 0;
      case ZIP_SOURCE_READ:
        return Read(static_cast<char*>(data), length);
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:  // the archive object owns this source
        return 0;
      case ZIP_SOURCE_STAT: {
        zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
        if (stat == nullptr) return -1;
        zip_stat_init(stat);
        stat->size = size_;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t target =
            zip_source_seek_compute_offset(position_, size_, data, length, &error_);
        if (target < 0) return -1;
        position_ = static_cast<std::uint64_t>(target);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(position_);
      case ZIP_SOURCE_ACCEPT_EMPTY:  // an empty file is no archive
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_ACCEPT_EMPTY, ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  zip_int64_t Read(char* data, zip_uint64_t length) {
    if (position_ >= size_) return 0;
    length = std::min<zip_uint64_t>(length, size_ - position_);
    if (length >= kWindowSize) {
      auto count = file_->ReadAt(position_, data, length);
      if (!count.ok()) return Fail(count.message());
      ApplyOverrides(position_, data, *count);
      position_ += *count;
      return static_cast<zip_int64_t>(*count);
    }
    if (position_ < window_offset_ || position_ + length > window_offset_ + window_length_) {
      auto count = file_->ReadAt(position_, window_.data(), window_.size());
      if (!count.ok()) return Fail(count.message());
      window_offset_ = position_;
      window_length_ = *count;
      ApplyOverrides(window_offset_, window_.data(), window_length_);
    }
    const std::size_t offset = static_cast<std::size_t>(position_ - window_offset_);
    const std::size_t available = std::min<std::size_t>(length, window_length_ - offset);
    std::memcpy(data, window_.data() + offset, available);
    position_ += available;
    return static_cast<zip_int64_t>(available);
  }

  void ApplyOverrides(std::uint64_t offset, char* data, std::size_t size) const {
    auto it = std::lower_bound(overrides_.begin(), overrides_.end(), std::pair{offset, '\0'});
    for (; it != overrides_.end() && it->first < offset + size; ++it) {
      data[it->first - offset] = it->second;
    }
  }

  zip_int64_t Fail(std::string text) {
    read_error_ = std::move(text);
    zip_error_set(&error_, ZIP_ER_READ, 0);
    return -1;
  }

  std::shared_ptr<ReadableFile> file_;  // shared by the twins; read only at offsets
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  std::vector<char> window_;
  std::uint64_t window_offset_ = 0;
  std::size_t window_length_ = 0;
  zip_error_t error_;
  std::string read_error_;
  std::vector<std::pair<std::uint64_t, char>> overrides_;
};

// libzip refuses a whole archive when one name flagged as UTF-8 is not UTF-8.
// The flag is cleared, for libzip's eyes only, on exactly those names; nothing
// when there are none (the archive is then refused for another reason).
std::vector<std::pair<std::uint64_t, char>> MisflaggedNameFixes(ArchiveSource& source) {
  std::vector<std::pair<std::uint64_t, char>> fixes;
  const auto place = FindCentralDirectory(source.file(), source.size());
  if (!place) return fixes;
  CentralDirectoryWalker walker(source.file(), *place);
  for (std::uint64_t i = 0; i < place->entries; ++i) {
    const auto record = walker.Next();
    if (!record) return {};
    if ((record->flags & kFlagUtf8Name) && !IsValidUtf8(record->name)) {
      // The flag's high byte, bit 11 cleared.
      fixes.emplace_back(record->record_offset + 9,
                         static_cast<char>((record->flags & ~kFlagUtf8Name) >> 8));
    }
  }
  return fixes;
}

// libzip turns NUL bytes inside a stored name into spaces, which would hide
// the NUL that makes an entry unusable. The true bytes of the names that
// hold one are read from the central directory here, by entry index (most
// archives have none). Answers nothing when the directory cannot be walked
// the same way libzip did.
std::optional<std::unordered_map<std::uint64_t, std::string>> NamesWithNulFromCentralDirectory(
    ArchiveSource& source, std::uint64_t entry_count) {
  const auto place = FindCentralDirectory(source.file(), source.size());
  if (!place || place->entries != entry_count) return std::nullopt;
  CentralDirectoryWalker walker(source.file(), *place);
  std::unordered_map<std::uint64_t, std::string> names;
  for (std::uint64_t i = 0; i < entry_count; ++i) {
    const auto record = walker.Next();
    if (!record) return std::nullopt;
    if (record->name.find('\0') != std::string_view::npos) names.emplace(i, record->name);
  }
  return names;
}

// Common checks for both kinds of entry reader: the data must end exactly at
// the declared size with the declared CRC-32.
class CheckedOutput {
 public:
  CheckedOutput(std::uint64_t size, std::uint32_t crc) : declared_size_(size), declared_crc_(crc) {}

  Status Add(const void* data, std::size_t size) {
    produced_ += size;
    if (produced_ > declared_size_) return Damaged(ZIP_ER_INCONS);
    crc_ = libdeflate_crc32(crc_, data, size);
    return Status::Ok();
  }
  Status Finish() const {
    if (produced_ != declared_size_) return Damaged(ZIP_ER_INCONS);
    if (crc_ != declared_crc_) return Damaged(ZIP_ER_CRC);
    return Status::Ok();
  }

 private:
  std::uint64_t declared_size_;
  std::uint32_t declared_crc_;
  std::uint64_t produced_ = 0;
  std::uint32_t crc_ = 0;
};

// Stored, Deflate and bzip2 entries: libzip decompresses and checks the CRC
// (reported on the read after the last data, so callers read to the end).
class LibzipEntryReader final : public ZipEntryReader {
 public:
  LibzipEntryReader(zip_file_t* file, ArchiveSource& source, std::uint64_t declared_size)
      : file_(file), source_(source), declared_size_(declared_size) {}
  ~LibzipEntryReader() override { zip_fclose(file_); }

  Result<std::size_t> Read(void* buffer, std::size_t size) override {
    source_.ClearReadError();
    const zip_int64_t count = zip_fread(file_, buffer, size);
    if (count < 0) return ZipFailure(zip_file_get_error(file_), source_.read_error());
    produced_ += static_cast<std::uint64_t>(count);
    // A small header claiming a small size must not expand without bound,
    // and the data must not end short of it either.
    if (produced_ > declared_size_ || (count == 0 && produced_ != declared_size_)) {
      return Damaged(ZIP_ER_INCONS);
    }
    return static_cast<std::size_t>(count);
  }

 private:
  zip_file_t* file_;
  ArchiveSource& source_;
  std::uint64_t declared_size_;
  std::uint64_t produced_ = 0;
};

// LZMA, XZ and Zstandard entries: libzip hands out the raw data, decoded here.
class DecodingEntryReader final : public ZipEntryReader {
 public:
  DecodingEntryReader(zip_file_t* file, ArchiveSource& source,
                      std::unique_ptr<EntryDecoder> decoder, const zip_stat_t& stat)
      : file_(file),
        source_(source),
        decoder_(std::move(decoder)),
        compressed_left_(stat.comp_size),
        output_(stat.size, stat.crc),
        input_(kInputSize) {}
  ~DecodingEntryReader() override { zip_fclose(file_); }

  Result<std::size_t> Read(void* buffer, std::size_t size) override {
    if (finished_ || size == 0) return std::size_t{0};
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Input ended and nothing moved: a decoder gets one more call to report
    // the truncation, never an endless loop.
    for (int idle_rounds = 0; idle_rounds < 3;) {
      if (input_begin_ == input_end_ && compressed_left_ > 0) {
        if (Status filled = FillInput(); !filled.ok()) return filled.error();
      }
      const bool input_ended = compressed_left_ == 0;
      auto progress = decoder_->Decode(input_.data() + input_begin_, input_end_ - input_begin_, out,
                                       size, input_ended);
      if (!progress.ok()) return Error{progress.message(), ErrorKind::kDamaged};
      input_begin_ += progress->consumed;
      if (progress->produced > 0) {
        if (Status added = output_.Add(out, progress->produced); !added.ok()) return added.error();
      }
      if (progress->finished) {
        finished_ = true;
        if (Status checked = output_.Finish(); !checked.ok()) return checked.error();
        return progress->produced;
      }
      if (progress->produced > 0) return progress->produced;
      if (input_ended && progress->consumed == 0) ++idle_rounds;
    }
    return Damaged(ZIP_ER_EOF);
  }

 private:
  static constexpr std::size_t kInputSize = 64 * 1024;

  Status FillInput() {
    source_.ClearReadError();
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kInputSize, compressed_left_));
    const zip_int64_t count = zip_fread(file_, input_.data(), want);
    if (count < 0) return ZipFailure(zip_file_get_error(file_), source_.read_error());
    if (count == 0) return Damaged(ZIP_ER_EOF);
    input_begin_ = 0;
    input_end_ = static_cast<std::size_t>(count);
    compressed_left_ -= static_cast<std::uint64_t>(count);
    return Status::Ok();
  }

  zip_file_t* file_;
  ArchiveSource& source_;
  std::unique_ptr<EntryDecoder> decoder_;
  std::uint64_t compressed_left_;
  CheckedOutput output_;
  std::vector<std::uint8_t> input_;
  std::size_t input_begin_ = 0;
  std::size_t input_end_ = 0;
  bool finished_ = false;
};

}  // namespace

struct ZipArchive::State {
  std::unique_ptr<ArchiveSource> source;
  zip_t* archive = nullptr;
  // Looked up on demand.
  std::optional<std::optional<std::unordered_map<std::uint64_t, std::string>>> names_with_nul;

  ~State() {
    if (archive != nullptr) zip_discard(archive);
  }
};

ZipArchive::ZipArchive(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipArchive::~ZipArchive() = default;

Result<std::unique_ptr<ZipArchive>> ZipArchive::Open(FileSystem& file_system,
                                                     const std::filesystem::path& path) {
  auto file = file_system.OpenForReading(path);
  if (!file.ok()) return NotDamaged(std::move(file).error());
  auto size = (*file)->Size();
  if (!size.ok()) return NotDamaged(std::move(size).error());

  auto state = std::make_unique<State>();
  state->source = std::make_unique<ArchiveSource>(std::move(*file), *size);
  return OpenState(std::move(state));
}

Result<std::unique_ptr<ZipArchive>> ZipArchive::OpenState(std::unique_ptr<State> state) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source =
      zip_source_function_create(ArchiveSource::Callback, state->source.get(), &error);
  if (source == nullptr) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return Error{text, ErrorKind::kDamaged};
  }
  state->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (state->archive == nullptr && zip_error_code_zip(&error) == ZIP_ER_INCONS) {
    if (auto fixes = MisflaggedNameFixes(*state->source); !fixes.empty()) {
      state->source->OverrideBytes(std::move(fixes));
      zip_error_fini(&error);
      zip_error_init(&error);
      state->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    }
  }
  if (state->archive == nullptr) {
    const std::string& read_error = state->source->read_error();
    std::string text = read_error.empty() ? zip_error_strerror(&error) : read_error;
    zip_error_fini(&error);
    zip_source_free(source);
    return Error{text, ErrorKind::kDamaged};
  }
  zip_error_fini(&error);
  return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(state)));
}

Result<std::unique_ptr<ZipArchive>> ZipArchive::OpenAgain() const {
  auto state = std::make_unique<State>();
  state->source = state_->source->Twin();  // which already shows any fixed names
  return OpenState(std::move(state));
}

std::uint64_t ZipArchive::EntryCount() const {
  const zip_int64_t count = zip_get_num_entries(state_->archive, 0);
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

std::optional<std::uint64_t> ZipArchive::FindEntry(std::string_view name) const {
  // libzip compares C strings; a name with a NUL byte can never match.
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  const zip_int64_t index =
      zip_name_locate(state_->archive, std::string(name).c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return std::nullopt;
  // A stored name with a NUL that libzip shows as a space is not this name.
  if (name.find(' ') != std::string_view::npos &&
      StoredName(static_cast<std::uint64_t>(index)) != name) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(index);
}

std::string ZipArchive::StoredName(std::uint64_t index) const {
  const char* name = zip_get_name(state_->archive, index, ZIP_FL_ENC_RAW);
  if (name == nullptr) return {};
  std::string text(name);
  if (text.find(' ') == std::string::npos) return text;
  if (!state_->names_with_nul) {
    state_->names_with_nul = NamesWithNulFromCentralDirectory(*state_->source, EntryCount());
  }
  const auto& names_with_nul = *state_->names_with_nul;
  if (!names_with_nul) return text;
  const auto raw = names_with_nul->find(index);
  if (raw == names_with_nul->end()) return text;
  // Trust the directory walk only where it agrees with libzip's reading.
  std::string shown = raw->second;
  std::replace(shown.begin(), shown.end(), '\0', ' ');
  return shown == text ? raw->second : text;
}

bool ZipArchive::StoredNameContains(std::uint64_t index, std::string_view text) const {
  // A NUL that libzip shows as a blank changes nothing for such text.
  const char* name = zip_get_name(state_->archive, index, ZIP_FL_ENC_RAW);
  return name != nullptr && std::string_view(name).find(text) != std::string_view::npos;
}

std::string ZipArchive::EntryName(std::uint64_t index) const {
  std::string stored = StoredName(index);
  return IsValidUtf8(stored) ? stored : DecodeGbk(stored);
}

std::uint64_t ZipArchive::EntrySize(std::uint64_t index) const {
  zip_stat_t stat;
  if (zip_stat_index(state_->archive, index, ZIP_FL_ENC_RAW, &stat) != 0 ||
      !(stat.valid & ZIP_STAT_SIZE)) {
    return 0;
  }
  return stat.size;
}

Result<std::unique_ptr<ZipEntryReader>> ZipArchive::OpenEntry(std::uint64_t index) {
  zip_t* archive = state_->archive;
  ArchiveSource& source = *state_->source;
  zip_stat_t stat;
  if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0) {
    return ZipFailure(zip_get_error(archive), "");
  }
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
    return Error{ZipErrorText(ZIP_ER_ENCRNOTSUPP)};
  }
  const auto method = static_cast<std::uint16_t>(stat.comp_method);
  auto decoder = MakeEntryDecoder(method, stat.size);
  if (decoder == nullptr && !zip_compression_method_supported(stat.comp_method, 0)) {
    return Error{ZipErrorText(ZIP_ER_COMPNOTSUPP) + " (" + std::to_string(method) + ")"};
  }

  source.ClearReadError();
  zip_file_t* file = zip_fopen_index(archive, index, decoder ? ZIP_FL_COMPRESSED : 0);
  if (file == nullptr) return ZipFailure(zip_get_error(archive), source.read_error());
  if (decoder) {
    return std::unique_ptr<ZipEntryReader>(
        new DecodingEntryReader(file, source, std::move(decoder), stat));
  }
  return std::unique_ptr<ZipEntryReader>(new LibzipEntryReader(file, source, stat.size));
}

Result<std::string> ZipArchive::ReadEntryText(std::uint64_t index) {
  const auto named = [&](Error error) { return std::move(error).Prefixed(EntryName(index) + ": "); };
  auto reader = OpenEntry(index);
  if (!reader.ok()) return named(std::move(reader).error());
  std::string text;
  char buffer[16 * 1024];
  for (;;) {
    auto count = (*reader)->Read(buffer, sizeof buffer);
    if (!count.ok()) return named(std::move(count).error());
    if (*count == 0) break;
    if (text.size() + *count > kMaxEntryTextSize) {
      return named(Error{"条目过大 (超过 64 MiB)", ErrorKind::kRefused});
    }
    text.append(buffer, *count);
  }
  if (!IsValidUtf8(text)) {
    return named(Error{"内容不是有效的 UTF-8 文本", ErrorKind::kDamaged});
  }
  return text;
}

}  // namespace tidewell
