#include "archive/zip_writer.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/deflate_pieces.h"
#include "base/little_endian.h"
#include "base/zip_format.h"

namespace tidewell {
namespace {

using namespace zip_format;

constexpr std::size_t kOutputBufferSize = 1 << 20;
// A stored entry's data is read straight into the output buffer once it has
// at least this much room.
constexpr std::size_t kMinimumReadRoom = 64 * 1024;
constexpr std::size_t kChunkSize = 1 << 20;
// Bounds a job's output when it holds many tiny entries.
constexpr std::size_t kMaxSegmentsPerJob = 1024;

// 0xFFFFFFFF in a size field would tell readers to look for a Zip64 field.
constexpr std::uint64_t kMaxEntrySize = 0xFFFFFFFEu;
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint64_t kMax16 = 0xFFFFu;

constexpr std::uint16_t kVersionMadeBy = (3 << 8) | 45;  // Unix, 4.5
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint32_t kExternalAttributes = 0100644u << 16;

Error IoError(const Status& system_failure) {
  return Error{"i/o error: " + system_failure.message()};
}

bool HasNonAsciiCharacter(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Appends to the archive file through one buffer, so that many small entries
// cost few system calls, and lets headers be completed after their data.
// Failures carry the system's error text only.
class OutputStream {
 public:
  explicit OutputStream(WritableFile& file)
      : file_(file), buffer_(std::make_unique<char[]>(kOutputBufferSize)) {}

  std::uint64_t position() const { return flushed_ + used_; }

  Status Append(const void* data, std::size_t size) {
    if (size > kOutputBufferSize - used_) {
      if (Status flushed = Flush(); !flushed.ok()) return flushed;
      if (size >= kOutputBufferSize / 2) {
        if (Status written = file_.Write(data, size); !written.ok()) return written;
        flushed_ += size;
        return Status::Ok();
      }
    }
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
    return Status::Ok();
  }

  // Room for at least kMinimumReadRoom bytes at the end of the buffer; fill
  // it and Commit what was filled.
  Result<std::pair<char*, std::size_t>> Reserve() {
    if (kOutputBufferSize - used_ < kMinimumReadRoom) {
      if (Status flushed = Flush(); !flushed.ok()) return flushed.error();
    }
    return std::pair<char*, std::size_t>(buffer_.get() + used_, kOutputBufferSize - used_);
  }
  void Commit(std::size_t size) { used_ += size; }

  // Overwrites bytes already appended, wherever they are by now.
  Status Patch(std::uint64_t offset, const char* data, std::size_t size) {
    if (offset < flushed_) {
      const std::size_t on_disk =
          static_cast<std::size_t>(std::min<std::uint64_t>(size, flushed_ - offset));
      if (Status written = file_.WriteAt(offset, data, on_disk); !written.ok()) return written;
      offset += on_disk;
      data += on_disk;
      size -= on_disk;
      // All of it was on disk: `offset` may lie before the buffer.
      if (size == 0) return Status::Ok();
    }
    std::memcpy(buffer_.get() + (offset - flushed_), data, size);
    return Status::Ok();
  }

  Status Flush() {
    if (used_ == 0) return Status::Ok();
    if (Status written = file_.Write(buffer_.get(), used_); !written.ok()) return written;
    flushed_ += used_;
    used_ = 0;
    return Status::Ok();
  }

 private:
  WritableFile& file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::uint64_t flushed_ = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view content) : rest_(content) {}
  Result<std::size_t> Read(void* buffer, std::size_t size) override {
    const std::size_t count = std::min(size, rest_.size());
    std::memcpy(buffer, rest_.data(), count);
    rest_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view rest_;
};

// Passes a source's data on and refuses to go past what an entry can hold,
// before any of the excess is compressed or written.
class EntrySizeGuard final : public ByteSource {
 public:
  explicit EntrySizeGuard(ByteSource& source) : source_(source) {}
  Result<std::size_t> Read(void* buffer, std::size_t size) override {
    auto count = source_.Read(buffer, size);
    if (count.ok() && (total_ += *count) > kMaxEntrySize) {
      return Error{std::string(kLargeFileError)};
    }
    return count;
  }

 private:
  ByteSource& source_;
  std::uint64_t total_ = 0;
};

// Reads until `size` bytes are in or the source ends; `ended` tells which.
// Asked for nothing, it answers nothing and leaves `ended` false.
Result<std::size_t> ReadFully(ByteSource& source, unsigned char* buffer, std::size_t size,
                              bool& ended) {
  std::size_t filled = 0;
  ended = false;
  while (filled < size) {
    auto count = source.Read(buffer + filled, size - filled);
    if (!count.ok()) return count.error();
    if (*count == 0) {
      ended = true;
      break;
    }
    filled += *count;
  }
  return filled;
}

// A piece of one entry's data inside a job.
struct Segment {
  std::size_t input_offset = 0;
  std::size_t input_size = 0;
  std::size_t output_offset = 0;
  std::size_t output_size = 0;
  std::uint32_t crc = 0;
  bool first = false;  // the entry's data starts here
  bool last = false;   // and ends here
};

// Up to a chunk of input on its way through a compressing worker: the ends of
// several small entries, or one piece of a large one. Only the first segment
// can continue an entry from the previous job.
struct DeflateJob {
  std::unique_ptr<unsigned char[]> input = std::make_unique<unsigned char[]>(kChunkSize);
  std::size_t input_used = 0;
  std::vector<Segment> segments;
  std::vector<unsigned char> output;  // grows to the largest need, never shrinks
  bool failed = false;
  bool done = false;  // guarded by the pool's mutex
};

// Compresses each segment as a piece of its entry's Deflate stream. Answers
// false when compression fails, which only a lack of memory makes happen.
bool CompressJob(DeflatePieceCompressor& compressor, DeflateJob& job) {
  std::size_t needed = 0;
  for (const Segment& segment : job.segments) {
    needed += DeflatePieceCompressor::Bound(segment.input_size);
  }
  if (job.output.size() < needed) job.output.resize(needed);
  std::size_t produced = 0;
  for (Segment& segment : job.segments) {
    const unsigned char* input = job.input.get() + segment.input_offset;
    segment.crc = libdeflate_crc32(0, input, segment.input_size);
    segment.output_offset = produced;
    segment.output_size =
        compressor.Compress(input, segment.input_size, segment.last, job.output.data() + produced);
    if (segment.output_size == 0) return false;
    produced += segment.output_size;
  }
  return true;
}

}  // namespace

DosDateTime DosDateTimeFromUtc(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto day = floor<days>(when);
  const year_month_day date{day};
  const int year = static_cast<int>(date.year());
  if (year < 1980 || year > 2107) return DosDateTime{0, (1 << 5) | 1};
  const hh_mm_ss time{floor<seconds>(when - day)};
  return DosDateTime{
      static_cast<std::uint16_t>(time.hours().count() << 11 | time.minutes().count() << 5 |
                                 time.seconds().count() / 2),
      static_cast<std::uint16_t>((year - 1980) << 9 | static_cast<unsigned>(date.month()) << 5 |
                                 static_cast<unsigned>(date.day()))};
}

class ZipWriter::Impl {
 public:
  Impl(WritableFile& file, const ZipEntryOptions& options) : options_(options), out_(file) {
    if (options_.method == ZipMethod::kDeflate) StartWorkers();
  }

  ~Impl() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      queue_.clear();
    }
    work_ready_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  Status AddEntry(std::string_view name, ByteSource& source) {
    if (!failure_.ok()) return failure_;
    if (name.empty() || name.size() > kMax16) return Fail(Error{"invalid ZIP entry name"});
    entries_.push_back(Entry{std::string(name)});
    EntrySizeGuard guarded(source);
    Status added =
        options_.method == ZipMethod::kStored ? AddStored(guarded) : AddDeflated(guarded);
    if (!added.ok()) return Fail(added);
    return Status::Ok();
  }

  Status Finish() {
    if (!failure_.ok()) return failure_;
    if (open_ != nullptr) {
      if (open_->segments.empty()) {
        --next_;  // taken but never used
      } else {
        Dispatch(*open_);
      }
      open_ = nullptr;
    }
    while (oldest_ < next_) {
      if (Status written = WriteOldestJob(); !written.ok()) return Fail(written);
    }
    if (Status written = WriteCentralDirectory(); !written.ok()) return Fail(written);
    return Status::Ok();
  }

 private:
  // An entry between its local header and its central directory record.
  struct Entry {
    std::string name;
    std::uint64_t offset = 0;  // of the local header
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
  };

  Status Fail(const Status& failure) {
    failure_ = failure;
    return failure_;
  }

  std::uint16_t Flags(const Entry& entry) const {
    return HasNonAsciiCharacter(entry.name) ? kFlagUtf8Name : 0;
  }
  std::uint16_t VersionNeeded(const Entry& entry) const {
    if (entry.offset >= kMax32) return kVersionZip64;
    return options_.method == ZipMethod::kDeflate ? 20 : 10;
  }

  Status WriteLocalHeader(Entry& entry) {
    entry.offset = out_.position();
    std::string header;
    header.reserve(kLocalHeaderSize + entry.name.size());
    AppendLittle32(header, kLocalHeaderSignature);
    AppendLittle16(header, VersionNeeded(entry));
    AppendLittle16(header, Flags(entry));
    AppendLittle16(header, static_cast<std::uint16_t>(options_.method));
    AppendLittle16(header, options_.modified.time);
    AppendLittle16(header, options_.modified.date);
    AppendLittle32(header, 0);  // CRC and sizes are filled in when the data is complete
    AppendLittle32(header, 0);
    AppendLittle32(header, 0);
    AppendLittle16(header, entry.name.size());
    AppendLittle16(header, 0);
    header += entry.name;
    if (Status written = out_.Append(header.data(), header.size()); !written.ok()) {
      return IoError(written);
    }
    return Status::Ok();
  }

  // Completes the local header and records the entry for the central directory.
  Status CompleteEntry(Entry& entry) {
    if (entry.size > kMaxEntrySize || entry.compressed_size > kMaxEntrySize) {
      return Error{std::string(kLargeFileError)};
    }
    std::string fields;
    AppendLittle32(fields, entry.crc);
    AppendLittle32(fields, entry.compressed_size);
    AppendLittle32(fields, entry.size);
    if (Status patched = out_.Patch(entry.offset + kLocalCrcOffset, fields.data(), fields.size());
        !patched.ok()) {
      return IoError(patched);
    }
    const bool offset_in_zip64 = entry.offset >= kMax32;
    AppendLittle32(central_, kCentralHeaderSignature);
    AppendLittle16(central_, kVersionMadeBy);
    AppendLittle16(central_, VersionNeeded(entry));
    AppendLittle16(central_, Flags(entry));
    AppendLittle16(central_, static_cast<std::uint16_t>(options_.method));
    AppendLittle16(central_, options_.modified.time);
    AppendLittle16(central_, options_.modified.date);
    central_ += fields;
    AppendLittle16(central_, entry.name.size());
    AppendLittle16(central_, offset_in_zip64 ? 12 : 0);  // extra field length
    AppendLittle16(central_, 0);                         // comment length
    AppendLittle16(central_, 0);                         // disk number
    AppendLittle16(central_, 0);                         // internal attributes
    AppendLittle32(central_, kExternalAttributes);
    AppendLittle32(central_, std::min(entry.offset, kMax32));
    central_ += entry.name;
    if (offset_in_zip64) {
      AppendLittle16(central_, kZip64ExtraId);  // holding the offset only
      AppendLittle16(central_, 8);
      AppendLittle64(central_, entry.offset);
    }
    ++central_count_;
    return Status::Ok();
  }

  Status AddStored(ByteSource& source) {
    Entry& entry = entries_.back();
    if (Status header = WriteLocalHeader(entry); !header.ok()) return header;
    for (;;) {
      auto room = out_.Reserve();
      if (!room.ok()) return IoError(room.status());
      auto count = source.Read(room->first, room->second);
      if (!count.ok()) return count.error();
      if (*count == 0) break;
      entry.crc = libdeflate_crc32(entry.crc, room->first, *count);
      out_.Commit(*count);
      entry.size += *count;
    }
    entry.compressed_size = entry.size;
    Status completed = CompleteEntry(entry);
    entries_.pop_front();
    return completed;
  }

  // Packs the source's data into jobs for the workers, after whatever the
  // open job already holds. When a job fills up, the next read (into a fresh
  // job) tells whether the entry goes on, so that only its real end is
  // finished as the end of its Deflate stream.
  Status AddDeflated(ByteSource& source) {
    if (open_ != nullptr &&
        (open_->input_used == kChunkSize || open_->segments.size() == kMaxSegmentsPerJob)) {
      Dispatch(*open_);
      open_ = nullptr;
    }
    if (open_ == nullptr) {
      auto taken = TakeJob();
      if (!taken.ok()) return taken.error();
      open_ = *taken;
    }
    Segment* segment = &open_->segments.emplace_back();
    segment->first = true;
    segment->input_offset = open_->input_used;
    for (;;) {
      bool ended = false;
      auto filled = ReadFully(source, open_->input.get() + open_->input_used,
                              kChunkSize - open_->input_used, ended);
      if (!filled.ok()) return filled.error();
      segment->input_size += *filled;
      open_->input_used += *filled;
      if (ended) {
        segment->last = true;
        return Status::Ok();
      }

      auto taken = TakeJob();
      if (!taken.ok()) return taken.error();
      DeflateJob* following = *taken;
      filled = ReadFully(source, following->input.get(), kChunkSize, ended);
      if (!filled.ok()) return filled.error();
      if (*filled == 0) {
        segment->last = true;
        Dispatch(*open_);
        open_ = following;
        return Status::Ok();
      }
      Dispatch(*open_);
      open_ = following;
      segment = &open_->segments.emplace_back();
      segment->input_size = *filled;
      open_->input_used = *filled;
      if (ended) {
        segment->last = true;
        return Status::Ok();
      }
    }
  }

  void StartWorkers() {
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    jobs_.resize(2 * threads + 2);
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { WorkerLoop(); });
  }

  void WorkerLoop() {
    DeflatePieceCompressor compressor;
    for (;;) {
      DeflateJob* job;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) break;
        job = queue_.front();
        queue_.pop_front();
      }
      job->failed = !CompressJob(compressor, *job);
      {
        std::lock_guard lock(mutex_);
        job->done = true;
      }
      job_done_.notify_all();
    }
  }

  // The next job of the ring, once whatever it held before has been written.
  Result<DeflateJob*> TakeJob() {
    if (next_ - oldest_ == jobs_.size()) {
      if (Status written = WriteOldestJob(); !written.ok()) return written.error();
    }
    DeflateJob& job = jobs_[next_++ % jobs_.size()];
    job.input_used = 0;
    job.segments.clear();
    job.failed = false;
    job.done = false;
    return &job;
  }

  void Dispatch(DeflateJob& job) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(&job);
    }
    work_ready_.notify_one();
  }

  // Waits for the oldest job in the ring and appends its output; jobs come
  // back in the order they were taken, so entries stay in order.
  Status WriteOldestJob() {
    DeflateJob& job = jobs_[oldest_++ % jobs_.size()];
    {
      std::unique_lock lock(mutex_);
      job_done_.wait(lock, [&job] { return job.done; });
    }
    if (job.failed) return Error{"Deflate compression failed"};
    for (const Segment& segment : job.segments) {
      Entry& entry = entries_.front();
      if (segment.first) {
        if (Status header = WriteLocalHeader(entry); !header.ok()) return header;
      }
      if (Status written =
              out_.Append(job.output.data() + segment.output_offset, segment.output_size);
          !written.ok()) {
        return IoError(written);
      }
      entry.crc = static_cast<std::uint32_t>(
          crc32_combine(entry.crc, segment.crc, static_cast<z_off_t>(segment.input_size)));
      entry.size += segment.input_size;
      entry.compressed_size += segment.output_size;
      if (segment.last) {
        Status completed = CompleteEntry(entry);
        entries_.pop_front();
        if (!completed.ok()) return completed;
      }
    }
    return Status::Ok();
  }

  Status WriteCentralDirectory() {
    const std::uint64_t directory_offset = out_.position();
    const std::uint64_t directory_size = central_.size();
    std::string end;
    const bool zip64 =
        central_count_ >= kMax16 || directory_offset >= kMax32 || directory_size >= kMax32;
    if (zip64) {
      const std::uint64_t record_offset = directory_offset + directory_size;
      AppendLittle32(end, kZip64EndSignature);
      AppendLittle64(end, kZip64EndSize - kZip64EndSizeFieldExcludes);
      AppendLittle16(end, kVersionMadeBy);
      AppendLittle16(end, kVersionZip64);
      AppendLittle32(end, 0);
      AppendLittle32(end, 0);
      AppendLittle64(end, central_count_);
      AppendLittle64(end, central_count_);
      AppendLittle64(end, directory_size);
      AppendLittle64(end, directory_offset);
      AppendLittle32(end, kZip64LocatorSignature);
      AppendLittle32(end, 0);
      AppendLittle64(end, record_offset);
      AppendLittle32(end, 1);
    }
    AppendLittle32(end, kEndSignature);
    AppendLittle16(end, 0);
    AppendLittle16(end, 0);
    AppendLittle16(end, std::min(central_count_, kMax16));
    AppendLittle16(end, std::min(central_count_, kMax16));
    AppendLittle32(end, std::min(directory_size, kMax32));
    AppendLittle32(end, std::min(directory_offset, kMax32));
    AppendLittle16(end, 0);  // comment length
    Status written = out_.Append(central_.data(), central_.size());
    if (written.ok()) written = out_.Append(end.data(), end.size());
    if (written.ok()) written = out_.Flush();
    if (!written.ok()) return IoError(written);
    return Status::Ok();
  }

  const ZipEntryOptions options_;
  OutputStream out_;
  Status failure_;
  // Entries whose data is still on its way: the front one is being written.
  std::deque<Entry> entries_;
  std::string central_;  // the central directory, built as entries complete
  std::uint64_t central_count_ = 0;

  // The ring of compression jobs: sequence numbers [oldest_, next_) are taken
  // and not yet written; job n lives at jobs_[n % jobs_.size()].
  std::vector<DeflateJob> jobs_;
  DeflateJob* open_ = nullptr;  // taken, still being filled
  std::uint64_t oldest_ = 0;
  std::uint64_t next_ = 0;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable job_done_;
  std::deque<DeflateJob*> queue_;
  bool stop_ = false;
};

ZipWriter::ZipWriter(WritableFile& file, const ZipEntryOptions& options)
    : impl_(std::make_unique<Impl>(file, options)) {}

ZipWriter::~ZipWriter() = default;

Status ZipWriter::AddEntry(std::string_view name, std::string_view content) {
  MemorySource source(content);
  return impl_->AddEntry(name, source);
}

Status ZipWriter::AddEntry(std::string_view name, ByteSource& source) {
  return impl_->AddEntry(name, source);
}

Status ZipWriter::Finish() { return impl_->Finish(); }

}  // namespace tidewell
