// Deflate compression of one entry in pieces that join into a single stream.
//
// libdeflate compresses a whole buffer at once, much faster than zlib, but
// has no streaming form: every call yields a complete Deflate stream whose
// last block carries the "final" mark and whose last bit falls anywhere in
// its last byte. So that pieces compressed independently (on different
// threads, memory bounded by the piece size) can be written one after the
// other as the one stream of a ZIP entry, a piece that does not end its entry
// is opened up: the final mark of its last block is cleared, and an empty
// stored block (what zlib's sync flush writes) brings the piece to a byte
// boundary. libdeflate reports neither where its last block starts nor where
// its last bit is; a walk over the piece's blocks finds both. The walk
// decodes the Huffman symbols only to find each block's end, never the data
// (a small fraction of the cost of compressing the piece), and checks that
// the piece would decode to exactly its input's size.
//
// Each piece starts without the window of the piece before it, which costs a
// little compression at piece boundaries (about 0.1 % with 1 MiB pieces).
//
// Regions of a piece that Deflate cannot shrink (photos, packed or encrypted
// files) are not handed to libdeflate, whose match search is at its slowest
// there: they are written as stored blocks, and the runs of other regions
// around them are compressed and opened up like pieces of their own.
#pragma once

#include <cstddef>
#include <memory>

namespace tidewell {

// Compresses at Deflate level 2. One instance per thread; it keeps its
// working memory (a few hundred KiB, plus the largest open piece) between calls.
class DeflatePieceCompressor {
 public:
  DeflatePieceCompressor();
  ~DeflatePieceCompressor();
  DeflatePieceCompressor(const DeflatePieceCompressor&) = delete;
  DeflatePieceCompressor& operator=(const DeflatePieceCompressor&) = delete;

  // The most bytes Compress writes for `size` bytes of input.
  static std::size_t Bound(std::size_t size);

  // Writes the compressed form of `data` to `out`, which has room for
  // Bound(size) bytes, and answers how many bytes that took. With
  // `ends_stream` the piece closes the entry's stream; otherwise it ends on a
  // byte boundary with no block marked final, ready for the next piece's
  // output. Answers 0 when memory ran out (or, never seen, the piece did not
  // decode as one stream of `size` bytes).
  std::size_t Compress(const unsigned char* data, std::size_t size, bool ends_stream,
                       unsigned char* out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tidewell
