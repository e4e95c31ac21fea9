// Decoders for the ZIP compression methods our libzip cannot decode itself:
// LZMA (method 14), Zstandard (93) and XZ (95). Archives written by other
// tools may use them; the reader hands the raw entry data to one of these.
//
// A decoder only turns compressed bytes into plain ones. The reader checks
// the result's CRC-32 and size against the central directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"

namespace tidewell {

inline constexpr std::uint16_t kZipMethodLzma = 14;
inline constexpr std::uint16_t kZipMethodZstandard = 93;
inline constexpr std::uint16_t kZipMethodXz = 95;

// Memory a single entry's decoder may use; far above what ordinary
// settings need, low enough that a hostile header cannot exhaust the machine.
inline constexpr std::uint64_t kDecoderMemoryLimit = 256ull * 1024 * 1024;

class EntryDecoder {
 public:
  virtual ~EntryDecoder() = default;

  struct Progress {
    std::size_t consumed = 0;  // input bytes used
    std::size_t produced = 0;  // output bytes written
    bool finished = false;     // the compressed stream has ended
  };

  // Decodes as much of `input` into `output` as fits. `input_ended` says no
  // more input will follow, so a stream that has not ended is truncated.
  virtual Result<Progress> Decode(const std::uint8_t* input, std::size_t input_size,
                                  std::uint8_t* output, std::size_t output_size,
                                  bool input_ended) = 0;
};

// A decoder for `method`, or nothing when the method is not one of the three.
// `uncompressed_size` is the size the central directory declares (the LZMA
// method's header does not carry it).
std::unique_ptr<EntryDecoder> MakeEntryDecoder(std::uint16_t method,
                                               std::uint64_t uncompressed_size);

}  // namespace tidewell
