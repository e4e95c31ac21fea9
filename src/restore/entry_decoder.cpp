#include "restore/entry_decoder.h"

#include <lzma.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <array>
#include <cstring>

namespace tidewell {
namespace {

// The texts match libzip's for the same faults, so every entry error reads alike.
constexpr char kInvalidData[] = "Compressed data invalid";
constexpr char kTruncatedData[] = "Premature end of file";
constexpr char kMemoryLimit[] = "Decoder memory limit exceeded";

Error LzmaError(lzma_ret code) {
  switch (code) {
    case LZMA_MEM_ERROR:
    case LZMA_MEMLIMIT_ERROR:
      return Error{kMemoryLimit};
    case LZMA_BUF_ERROR:
      return Error{kTruncatedData};
    default:
      return Error{kInvalidData};
  }
}

// Drives one liblzma stream decoder (XZ, or LZMA once its header is known).
class LzmaStream {
 public:
  ~LzmaStream() { lzma_end(&stream_); }
  lzma_stream* get() { return &stream_; }

  Result<EntryDecoder::Progress> Decode(const std::uint8_t* input, std::size_t input_size,
                                        std::uint8_t* output, std::size_t output_size,
                                        bool input_ended) {
    stream_.next_in = input;
    stream_.avail_in = input_size;
    stream_.next_out = output;
    stream_.avail_out = output_size;
    const lzma_ret code = lzma_code(&stream_, input_ended ? LZMA_FINISH : LZMA_RUN);
    EntryDecoder::Progress progress{input_size - stream_.avail_in, output_size - stream_.avail_out,
                                    code == LZMA_STREAM_END};
    if (code != LZMA_OK && code != LZMA_STREAM_END) {
      // LZMA_BUF_ERROR only means "no progress possible"; with the input
      // ended and the output not full, the stream is cut short.
      if (code == LZMA_BUF_ERROR && !(input_ended && stream_.avail_out > 0)) return progress;
      return LzmaError(code);
    }
    return progress;
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

class XzDecoder final : public EntryDecoder {
 public:
  Result<Progress> Decode(const std::uint8_t* input, std::size_t input_size, std::uint8_t* output,
                          std::size_t output_size, bool input_ended) override {
    if (!started_) {
      const lzma_ret code =
          lzma_stream_decoder(stream_.get(), kDecoderMemoryLimit, LZMA_CONCATENATED);
      if (code != LZMA_OK) return LzmaError(code);
      started_ = true;
    }
    return stream_.Decode(input, input_size, output, output_size, input_ended);
  }

 private:
  LzmaStream stream_;
  bool started_ = false;
};

// ZIP's LZMA method: a 4-byte header (LZMA SDK version, properties size),
// the 5 property bytes, then the raw LZMA stream, with or without an end
// marker. liblzma's .lzma ("alone") decoder takes the same properties followed
// by the uncompressed size, so the header is rebuilt in that form.
class LzmaDecoder final : public EntryDecoder {
 public:
  explicit LzmaDecoder(std::uint64_t uncompressed_size) : uncompressed_size_(uncompressed_size) {}

  Result<Progress> Decode(const std::uint8_t* input, std::size_t input_size, std::uint8_t* output,
                          std::size_t output_size, bool input_ended) override {
    Progress progress;
    if (zip_header_length_ < zip_header_.size()) {
      const std::size_t take = std::min(zip_header_.size() - zip_header_length_, input_size);
      std::memcpy(zip_header_.data() + zip_header_length_, input, take);
      zip_header_length_ += take;
      input += take;
      input_size -= take;
      progress.consumed = take;
      if (zip_header_length_ < zip_header_.size()) {
        if (input_ended) return Error{kTruncatedData};
        return progress;
      }
      if (Status started = Start(); !started.ok()) return Error{started.message()};
    }
    // The rebuilt header goes through the decoder before the entry's data.
    if (alone_header_used_ < alone_header_.size()) {
      auto fed =
          stream_.Decode(alone_header_.data() + alone_header_used_,
                         alone_header_.size() - alone_header_used_, output, output_size, false);
      if (!fed.ok()) return fed.error();
      alone_header_used_ += fed->consumed;
      if (fed->finished) {
        // An entry declared empty ends right there; an end marker after it
        // is not needed.
        progress.consumed += input_size;
        progress.finished = true;
        return progress;
      }
      if (alone_header_used_ < alone_header_.size()) return progress;
    }
    auto decoded = stream_.Decode(input, input_size, output, output_size, input_ended);
    if (decoded.ok()) decoded->consumed += progress.consumed;
    return decoded;
  }

 private:
  Status Start() {
    const std::uint16_t properties_size =
        static_cast<std::uint16_t>(zip_header_[2] | (zip_header_[3] << 8));
    if (properties_size != 5) return Error{kInvalidData};
    std::memcpy(alone_header_.data(), zip_header_.data() + 4, 5);
    for (int i = 0; i < 8; ++i) {
      alone_header_[5 + i] = static_cast<std::uint8_t>(uncompressed_size_ >> (8 * i));
    }
    const lzma_ret code = lzma_alone_decoder(stream_.get(), kDecoderMemoryLimit);
    if (code != LZMA_OK) return LzmaError(code);
    return Status::Ok();
  }

  std::uint64_t uncompressed_size_;
  std::array<std::uint8_t, 9> zip_header_{};
  std::size_t zip_header_length_ = 0;
  std::array<std::uint8_t, 13> alone_header_{};
  std::size_t alone_header_used_ = 0;
  LzmaStream stream_;
};

class ZstandardDecoder final : public EntryDecoder {
 public:
  ZstandardDecoder() : context_(ZSTD_createDCtx()) {
    // The default window limit (128 MiB) already bounds memory; said here so
    // it does not depend on the library's default.
    if (context_ != nullptr) ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, 27);
  }
  ~ZstandardDecoder() override { ZSTD_freeDCtx(context_); }

  Result<Progress> Decode(const std::uint8_t* input, std::size_t input_size, std::uint8_t* output,
                          std::size_t output_size, bool input_ended) override {
    if (context_ == nullptr) return Error{kMemoryLimit};
    ZSTD_inBuffer in{input, input_size, 0};
    ZSTD_outBuffer out{output, output_size, 0};
    const std::size_t code = ZSTD_decompressStream(context_, &out, &in);
    if (ZSTD_isError(code)) {
      return Error{ZSTD_getErrorCode(code) == ZSTD_error_frameParameter_windowTooLarge
                       ? kMemoryLimit
                       : kInvalidData};
    }
    // A zero answer means a frame ended and everything is flushed; another
    // frame may follow, so the stream ends only where the input ends. A call
    // that moved nothing says nothing new about the frame.
    if (in.pos > 0 || out.pos > 0) frame_complete_ = code == 0;
    Progress progress{in.pos, out.pos, false};
    if (input_ended && in.pos == in.size && out.pos < out.size) {
      if (!frame_complete_) return Error{kTruncatedData};
      progress.finished = true;
    }
    return progress;
  }

 private:
  ZSTD_DCtx* context_;
  bool frame_complete_ = false;
};

}  // namespace

std::unique_ptr<EntryDecoder> MakeEntryDecoder(std::uint16_t method,
                                               std::uint64_t uncompressed_size) {
  switch (method) {
    case kZipMethodLzma:
      return std::make_unique<LzmaDecoder>(uncompressed_size);
    case kZipMethodZstandard:
      return std::make_unique<ZstandardDecoder>();
    case kZipMethodXz:
      return std::make_unique<XzDecoder>();
    default:
      return nullptr;
  }
}

}  // namespace tidewell
