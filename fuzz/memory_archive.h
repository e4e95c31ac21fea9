// A FileSystem that serves one file from memory, so the ZIP reader meets the
// fuzzer's bytes through the same interface as a file on disk, without a disk
// write per input. Every other operation goes to the real file system; the
// readers under test only read.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/file_system.h"
#include "platform/system_error.h"

namespace tidewell::fuzz {

class MemoryArchive final : public ForwardingFileSystem {
 public:
  MemoryArchive(std::filesystem::path path, std::string_view bytes)
      : ForwardingFileSystem(RealFileSystem()), path_(std::move(path)), bytes_(bytes) {}

  Result<std::unique_ptr<ReadableFile>> OpenForReading(const std::filesystem::path& path) override {
    if (path != path_) return Error{SystemErrorText(ENOENT)};
    return std::unique_ptr<ReadableFile>(new File(bytes_));
  }

 private:
  class File final : public ReadableFile {
   public:
    explicit File(std::string_view bytes) : bytes_(bytes) {}
    Result<std::size_t> Read(void* buffer, std::size_t size) override {
      auto count = ReadAt(position_, buffer, size);
      if (count.ok()) position_ += *count;
      return count;
    }
    Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
      if (offset >= bytes_.size()) return std::size_t{0};
      const std::size_t count = std::min<std::size_t>(size, bytes_.size() - offset);
      // An empty read may come with no buffer at all, as pread allows.
      if (count == 0) return std::size_t{0};
      std::memcpy(buffer, bytes_.data() + offset, count);
      return count;
    }
    Result<std::uint64_t> Size() override { return std::uint64_t{bytes_.size()}; }

   private:
    std::string_view bytes_;
    std::uint64_t position_ = 0;
  };

  std::filesystem::path path_;
  std::string_view bytes_;
};

}  // namespace tidewell::fuzz
