#include "archive/deflate_pieces.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <new>

namespace tidewell {
namespace {

constexpr int kDeflateLevel = 2;

// Stored-block lengths 0 and ~0: the end of an empty stored block.
constexpr unsigned char kEmptyStoredLengths[] = {0x00, 0x00, 0xFF, 0xFF};
// At most one byte for the empty stored block's header, then its lengths.
constexpr std::size_t kOpenEndSize = 1 + sizeof kEmptyStoredLengths;

}  // namespace

struct DeflatePieceCompressor::State {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(kDeflateLevel);
  z_stream inflater{};
  bool inflater_ready = inflateInit2(&inflater, -MAX_WBITS) == Z_OK;
  // Where the inflater's output goes; the size of the largest open piece.
  std::unique_ptr<unsigned char[]> decoded;
  std::size_t decoded_size = 0;

  ~State() {
    if (compressor != nullptr) libdeflate_free_compressor(compressor);
    if (inflater_ready) inflateEnd(&inflater);
  }

  // Clears the final mark of the last block of the complete stream in
  // out[0, size) and appends an empty stored block; answers the new size, or
  // 0 when the stream does not decode to exactly `expected` bytes.
  std::size_t OpenUp(unsigned char* out, std::size_t size, std::size_t expected) {
    if (!inflater_ready || inflateReset(&inflater) != Z_OK) return 0;
    const std::size_t needed = std::max<std::size_t>(expected, 1);
    if (decoded_size < needed) {
      decoded.reset(new (std::nothrow) unsigned char[needed]);
      decoded_size = decoded == nullptr ? 0 : needed;
      if (decoded == nullptr) return 0;
    }
    inflater.next_in = out;
    inflater.avail_in = static_cast<uInt>(size);
    inflater.next_out = decoded.get();
    inflater.avail_out = static_cast<uInt>(expected);
    // With Z_BLOCK, inflate returns at each block boundary (data_type has
    // 128 set), leaving (data_type & 7) bits of the last byte it took
    // unused; 64 tells that the block just decoded was the final one.
    std::size_t final_block_start = 0;
    int unused_bits = -1;
    int result;
    while ((result = inflate(&inflater, Z_BLOCK)) == Z_OK) {
      if (!(inflater.data_type & 128)) continue;
      if (inflater.data_type & 64) {
        unused_bits = inflater.data_type & 7;
      } else {
        final_block_start = inflater.total_in * 8 - (inflater.data_type & 7);
      }
    }
    if (result != Z_STREAM_END || unused_bits < 0 || inflater.total_in != size ||
        inflater.total_out != expected) {
      return 0;
    }
    out[final_block_start / 8] &= static_cast<unsigned char>(~(1u << (final_block_start % 8)));

    // The last byte's unused bits, made zeros, are the header of a stored
    // block that is not final when there are at least three of them; the
    // header is completed in a zero byte otherwise. Either way the block
    // then skips to the byte boundary, where its lengths follow.
    out[size - 1] &= static_cast<unsigned char>(0xFF >> unused_bits);
    if (unused_bits < 3) out[size++] = 0;
    for (const unsigned char byte : kEmptyStoredLengths) out[size++] = byte;
    return size;
  }
};

DeflatePieceCompressor::DeflatePieceCompressor() : state_(std::make_unique<State>()) {}

DeflatePieceCompressor::~DeflatePieceCompressor() = default;

std::size_t DeflatePieceCompressor::Bound(std::size_t size) {
  return libdeflate_deflate_compress_bound(nullptr, size) + kOpenEndSize;
}

std::size_t DeflatePieceCompressor::Compress(const unsigned char* data, std::size_t size,
                                             bool ends_stream, unsigned char* out) {
  if (state_->compressor == nullptr) return 0;
  const std::size_t written =
      libdeflate_deflate_compress(state_->compressor, data, size, out, Bound(size) - kOpenEndSize);
  if (written == 0 || ends_stream) return written;
  return state_->OpenUp(out, written, size);
}

}  // namespace tidewell
