#include "archive/deflate_pieces.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace tidewell {
namespace {

constexpr int kDeflateLevel = 2;

// Stored-block lengths 0 and ~0: the end of an empty stored block.
constexpr unsigned char kEmptyStoredLengths[] = {0x00, 0x00, 0xFF, 0xFF};
// At most one byte for the empty stored block's header, then its lengths.
constexpr std::size_t kOpenEndSize = 1 + sizeof kEmptyStoredLengths;

// A piece is judged region by region; runs of regions of one kind are
// compressed, or stored, together.
constexpr std::size_t kRegionSize = 64 * 1024;
// Shorter regions (a small file, a piece's tail) always go to libdeflate:
// too few bytes to judge, and too few to matter.
constexpr std::size_t kSmallestJudgedRegion = 4 * 1024;
// How far back a Deflate match may reach.
constexpr std::size_t kWindowSize = 32 * 1024;
// A stored block holds at most this many bytes.
constexpr std::size_t kLongestStoredBlock = 0xFFFF;

constexpr int kMaxCodeLength = 15;
// Codes up to this long are decoded with one table look-up; longer ones,
// rare, bit by bit.
constexpr int kFastBits = 10;

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtraBits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint8_t kDistanceExtraBits[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                 4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

// A Deflate stream read least significant bit first through a 64-bit
// buffer refilled a word at a time; reads past the end see zeros (the walk
// then fails its end check).
class BitStream {
 public:
  BitStream(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  std::uint64_t position() const { return std::uint64_t{next_byte_} * 8 - available_; }
  bool overran() const { return position() > std::uint64_t{size_} * 8; }

  void Seek(std::uint64_t position) {
    next_byte_ = static_cast<std::size_t>(position / 8);
    bits_ = 0;
    available_ = 0;
    Drop(static_cast<int>(position % 8));
  }
  // At most 32 bits.
  std::uint32_t Peek(int count) {
    if (available_ < count) Refill();
    return static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << count) - 1));
  }
  void Drop(int count) {
    if (available_ < count) Refill();
    bits_ >>= count;
    available_ -= count;
  }
  std::uint32_t Take(int count) {
    const std::uint32_t bits = Peek(count);
    Drop(count);
    return bits;
  }
  void SkipToByte() { Drop(available_ % 8); }

 private:
  // Leaves at least 56 bits in the buffer. The bits above `available_` are
  // either zero or the very bits of the bytes that follow, so or-ing those
  // bytes in again changes nothing.
  void Refill() {
    if (next_byte_ + 8 <= size_) {
      std::uint64_t word;
      std::memcpy(&word, data_ + next_byte_, 8);  // little-endian, as the stream
      bits_ |= word << available_;
      next_byte_ += static_cast<std::size_t>((63 - available_) / 8);
      available_ |= 56;
      return;
    }
    for (; available_ <= 56; available_ += 8, ++next_byte_) {
      if (next_byte_ < size_) bits_ |= std::uint64_t{data_[next_byte_]} << available_;
    }
  }

  const unsigned char* data_;
  std::size_t size_;
  std::size_t next_byte_ = 0;
  std::uint64_t bits_ = 0;
  int available_ = 0;
};

// A canonical Huffman code given by its code lengths.
class HuffmanCode {
 public:
  // False for lengths that describe no code or an over-full one.
  bool Build(const std::uint8_t* lengths, int symbols) {
    std::array<int, kMaxCodeLength + 1> offsets{};
    count_.fill(0);
    for (int i = 0; i < symbols; ++i) ++count_[lengths[i]];
    count_[0] = 0;
    int left = 1;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
      left = left * 2 - count_[length];
      if (left < 0) return false;
    }
    for (int length = 1; length < kMaxCodeLength; ++length) {
      offsets[length + 1] = offsets[length] + count_[length];
    }
    for (int i = 0; i < symbols; ++i) {
      if (lengths[i] != 0) symbols_[offsets[lengths[i]]++] = static_cast<std::uint16_t>(i);
    }
    // The fast table: the next kFastBits bits, as read, give symbol and length.
    fast_.fill(0);
    std::uint32_t code = 0;
    int index = 0;
    for (int length = 1; length <= kFastBits; ++length) {
      for (int k = 0; k < count_[length]; ++k, ++code, ++index) {
        std::uint32_t reversed = 0;
        for (int bit = 0; bit < length; ++bit) {
          reversed |= ((code >> bit) & 1u) << (length - 1 - bit);
        }
        for (std::uint32_t fill = reversed; fill < fast_.size(); fill += 1u << length) {
          fast_[fill] = static_cast<std::uint16_t>(symbols_[index] << 4 | length);
        }
      }
      code <<= 1;
    }
    return true;
  }

  // The next symbol, or -1 when the bits are no code.
  int Decode(BitStream& in) const {
    const std::uint16_t entry = fast_[in.Peek(kFastBits)];
    if (entry != 0) {
      in.Drop(entry & 15);
      return entry >> 4;
    }
    int code = 0, first = 0, index = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
      code |= static_cast<int>(in.Take(1));
      const int count = count_[length];
      if (code - first < count) return symbols_[index + (code - first)];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }

 private:
  std::array<int, kMaxCodeLength + 1> count_{};
  std::array<std::uint16_t, 288> symbols_{};
  std::array<std::uint16_t, 1 << kFastBits> fast_{};
};

// Where the last block of a complete stream starts and where the stream
// ends, in bits.
struct StreamShape {
  std::uint64_t final_block_start = 0;
  std::uint64_t end = 0;
};

// Walks the blocks of a complete Deflate stream without producing its data:
// the symbols are decoded only to find where each block ends. Answers
// nothing unless the stream is well formed, ends in its last byte and would
// produce exactly `expected` bytes.
class BlockWalker {
 public:
  BlockWalker() {
    std::array<std::uint8_t, 320> lengths{};
    std::fill(lengths.begin(), lengths.begin() + 144, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    std::fill(lengths.begin() + 280, lengths.begin() + 288, 8);
    std::fill(lengths.begin() + 288, lengths.begin() + 320, 5);
    fixed_literals_.Build(lengths.data(), 288);
    fixed_distances_.Build(lengths.data() + 288, 30);
  }

  std::optional<StreamShape> Walk(const unsigned char* data, std::size_t size,
                                  std::size_t expected) {
    BitStream in(data, size);
    std::uint64_t produced = 0;
    for (;;) {
      const std::uint64_t start = in.position();
      const bool final = in.Take(1) != 0;
      const std::uint32_t type = in.Take(2);
      if (type == 0) {
        in.SkipToByte();
        const std::uint32_t length = in.Take(16);
        if ((length ^ 0xFFFF) != in.Take(16)) return std::nullopt;
        in.Seek(in.position() + std::uint64_t{length} * 8);
        produced += length;
      } else if (type == 1) {
        if (!WalkSymbols(in, fixed_literals_, fixed_distances_, expected, produced))
          return std::nullopt;
      } else if (type == 2) {
        if (!ReadDynamicCodes(in) || !WalkSymbols(in, literals_, distances_, expected, produced)) {
          return std::nullopt;
        }
      } else {
        return std::nullopt;
      }
      if (in.overran() || produced > expected) return std::nullopt;
      if (final) {
        if (produced != expected || (in.position() + 7) / 8 != size) return std::nullopt;
        return StreamShape{start, in.position()};
      }
    }
  }

 private:
  bool ReadDynamicCodes(BitStream& in) {
    const int literal_count = static_cast<int>(in.Take(5)) + 257;
    const int distance_count = static_cast<int>(in.Take(5)) + 1;
    const int length_code_count = static_cast<int>(in.Take(4)) + 4;
    if (literal_count > 286 || distance_count > 30) return false;
    std::array<std::uint8_t, 19> length_lengths{};
    for (int i = 0; i < length_code_count; ++i) {
      length_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(in.Take(3));
    }
    HuffmanCode length_code;
    if (!length_code.Build(length_lengths.data(), 19)) return false;
    std::array<std::uint8_t, 286 + 30> lengths{};
    const int total = literal_count + distance_count;
    for (int i = 0; i < total;) {
      const int symbol = length_code.Decode(in);
      if (symbol < 0) return false;
      if (symbol < 16) {
        lengths[i++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint8_t value = 0;
      int repeat;
      if (symbol == 16) {
        if (i == 0) return false;
        value = lengths[i - 1];
        repeat = 3 + static_cast<int>(in.Take(2));
      } else if (symbol == 17) {
        repeat = 3 + static_cast<int>(in.Take(3));
      } else {
        repeat = 11 + static_cast<int>(in.Take(7));
      }
      if (i + repeat > total) return false;
      while (repeat-- > 0) lengths[i++] = value;
    }
    if (lengths[256] == 0) return false;  // no end of block
    return literals_.Build(lengths.data(), literal_count) &&
           distances_.Build(lengths.data() + literal_count, distance_count);
  }

  static bool WalkSymbols(BitStream& in, const HuffmanCode& literals, const HuffmanCode& distances,
                          std::uint64_t expected, std::uint64_t& produced) {
    // Every symbol but the last adds data, so the walk ends, at the latest
    // when the data grows beyond what was expected.
    while (produced <= expected) {
      const int symbol = literals.Decode(in);
      if (symbol < 256) {
        if (symbol < 0) return false;
        ++produced;
        continue;
      }
      if (symbol == 256) return true;
      if (symbol > 285) return false;
      produced += kLengthBase[symbol - 257] + in.Take(kLengthExtraBits[symbol - 257]);
      const int distance = distances.Decode(in);
      if (distance < 0 || distance > 29) return false;
      in.Drop(kDistanceExtraBits[distance]);
    }
    return false;
  }

  HuffmanCode fixed_literals_;
  HuffmanCode fixed_distances_;
  HuffmanCode literals_;
  HuffmanCode distances_;
};

// Finds the regions of a piece that Deflate cannot shrink: photos, packed or
// encrypted files. Their bytes are near-uniform (Huffman coding would save
// under 1 %) and almost nothing in them repeats within the window. libdeflate
// spends its slowest path searching such data for matches that are not there,
// then writes it as it came; those regions are written as stored blocks
// directly, at the cost of a byte-frequency count and one pass of a small
// match finder. A wrong judgement costs at most about 1 % of that region's
// size, never correctness.
class IncompressibleRegions {
 public:
  // Judges data[0, size) in kRegionSize regions: true for the ones to store.
  const std::vector<bool>& Judge(const unsigned char* data, std::size_t size) {
    stored_.assign((size + kRegionSize - 1) / kRegionSize, false);
    bool forgotten = false;
    std::size_t scanned_to = 0;
    for (std::size_t region = 0; region < stored_.size(); ++region) {
      const std::size_t begin = region * kRegionSize;
      const std::size_t end = std::min(size, begin + kRegionSize);
      if (end - begin < kSmallestJudgedRegion || !NearlyUniform(data + begin, end - begin)) {
        continue;
      }
      // The match finder also learns the window before the region, so that a
      // region repeating what came just before it is not taken for noise.
      const std::size_t from = std::max(scanned_to, begin - std::min(begin, kWindowSize));
      if (!forgotten) {
        // What an earlier piece left would make the judgement, and so the
        // archive's bytes, depend on which thread compressed what before.
        recent_.fill(0);
        forgotten = true;
      }
      const Repeats repeats = FindRepeats(data, from, begin, end);
      scanned_to = end;
      // A repeat found at under 1 in 128 looks: too few to pay for a call.
      if (repeats.count <= (end - begin) / kProbeStep / 128) {
        stored_[region] = true;
      } else if (repeats.reach_back && region > 0) {
        // Its matches need the region before in the same libdeflate call.
        stored_[region - 1] = false;
      }
    }
    return stored_;
  }

 private:
  struct Repeats {
    std::size_t count = 0;
    bool reach_back = false;
  };

  static bool NearlyUniform(const unsigned char* data, std::size_t size) {
    // Four tables in turn: a run of one byte value would otherwise make each
    // count wait for the one before.
    std::array<std::array<std::uint32_t, 256>, 4> partial{};
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
      ++partial[0][data[i]];
      ++partial[1][data[i + 1]];
      ++partial[2][data[i + 2]];
      ++partial[3][data[i + 3]];
    }
    for (; i < size; ++i) ++partial[0][data[i]];
    std::array<std::uint32_t, 256> counts{};
    for (std::size_t value = 0; value < counts.size(); ++value) {
      counts[value] = partial[0][value] + partial[1][value] + partial[2][value] + partial[3][value];
    }
    // The region's order-0 entropy in bits: a bound no Huffman code beats.
    double bits = static_cast<double>(size) * std::log2(static_cast<double>(size));
    for (const std::uint32_t count : counts) {
      if (count != 0) bits -= count * std::log2(static_cast<double>(count));
    }
    return bits >= 0.99 * 8 * static_cast<double>(size);
  }

  // Remembers every position of data[from, end) by a hash of the four bytes
  // there, and looks back from every eighth position of [begin, end) for the
  // same four bytes within the window: a repeat long enough to matter is
  // seen wherever it lies. A position is remembered by its offset's low 16
  // bits; whatever distance a stale slot suggests, the bytes compared are
  // real, so every repeat counted is one.
  Repeats FindRepeats(const unsigned char* data, std::size_t from, std::size_t begin,
                      std::size_t end) {
    Repeats repeats;
    std::size_t i = from;
    for (; i < begin; ++i) Remember(data, i);
    for (; i + kProbeStep + 3 <= end; i += kProbeStep) {
      const std::uint32_t bytes = FourBytes(data + i);
      const std::size_t distance = static_cast<std::uint16_t>(i - recent_[Slot(bytes)]);
      if (distance - 1 < kWindowSize && distance <= i && FourBytes(data + i - distance) == bytes) {
        ++repeats.count;
        repeats.reach_back |= i - distance < begin;
      }
      for (std::size_t k = 0; k < kProbeStep; ++k) Remember(data, i + k);
    }
    return repeats;
  }

  static std::uint32_t FourBytes(const unsigned char* at) {
    std::uint32_t bytes;
    std::memcpy(&bytes, at, 4);
    return bytes;
  }
  static std::uint32_t Slot(std::uint32_t bytes) {
    return (bytes * 2654435761u) >> (32 - kRecentBits);
  }
  void Remember(const unsigned char* data, std::size_t i) {
    recent_[Slot(FourBytes(data + i))] = static_cast<std::uint16_t>(i);
  }

  static constexpr std::size_t kProbeStep = 8;
  static constexpr int kRecentBits = 15;
  std::array<std::uint16_t, 1 << kRecentBits> recent_{};
  std::vector<bool> stored_;
};

// Writes data[0, size) as stored blocks, the last one final when
// `ends_stream`; the stream so far ends on a byte boundary. Answers the bytes
// written.
std::size_t WriteStored(const unsigned char* data, std::size_t size, bool ends_stream,
                        unsigned char* out) {
  std::size_t written = 0;
  do {
    const std::size_t length = std::min(size, kLongestStoredBlock);
    size -= length;
    out[written++] = ends_stream && size == 0 ? 1 : 0;  // final mark, type 00
    const unsigned char lengths[] = {
        static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(~length), static_cast<unsigned char>(~length >> 8)};
    std::memcpy(out + written, lengths, sizeof lengths);
    std::memcpy(out + written + sizeof lengths, data, length);
    written += sizeof lengths + length;
    data += length;
  } while (size > 0);
  return written;
}

}  // namespace

struct DeflatePieceCompressor::State {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(kDeflateLevel);
  BlockWalker walker;
  IncompressibleRegions incompressible;

  ~State() {
    if (compressor != nullptr) libdeflate_free_compressor(compressor);
  }

  // Clears the final mark of the last block of the complete stream in
  // out[0, size) and appends an empty stored block; answers the new size, or
  // 0 when the stream does not walk to exactly `expected` bytes.
  std::size_t OpenUp(unsigned char* out, std::size_t size, std::size_t expected) {
    const auto shape = walker.Walk(out, size, expected);
    if (!shape) return 0;
    const std::uint64_t final_block_start = shape->final_block_start;
    const int unused_bits = static_cast<int>(std::uint64_t{size} * 8 - shape->end);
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

namespace {

// libdeflate's bound for one call, with room to open its output up.
std::size_t CallBound(std::size_t size) {
  return libdeflate_deflate_compress_bound(nullptr, size) + kOpenEndSize;
}

}  // namespace

DeflatePieceCompressor::DeflatePieceCompressor() : state_(std::make_unique<State>()) {}

DeflatePieceCompressor::~DeflatePieceCompressor() = default;

// A piece is at most one libdeflate call or stored run per region. libdeflate's
// bound grows by whole blocks of input plus a constant, so the bounds of
// several calls add up to at most the bound of their total plus that of an
// empty call each; a stored run needs less than a call on the same bytes.
std::size_t DeflatePieceCompressor::Bound(std::size_t size) {
  const std::size_t runs = std::max<std::size_t>(1, (size + kRegionSize - 1) / kRegionSize);
  return CallBound(size) + runs * CallBound(0);
}

std::size_t DeflatePieceCompressor::Compress(const unsigned char* data, std::size_t size,
                                             bool ends_stream, unsigned char* out) {
  if (state_->compressor == nullptr) return 0;
  const std::vector<bool>& stored = state_->incompressible.Judge(data, size);
  std::size_t produced = 0;
  std::size_t begin = 0;
  do {
    // The run of regions judged alike that starts at `begin`.
    std::size_t region = begin / kRegionSize;
    const bool store = region < stored.size() && stored[region];
    while (region + 1 < stored.size() && stored[region + 1] == store) ++region;
    const std::size_t end = std::min(size, (region + 1) * kRegionSize);
    const bool last = ends_stream && end == size;
    if (store) {
      produced += WriteStored(data + begin, end - begin, last, out + produced);
    } else {
      std::size_t written =
          libdeflate_deflate_compress(state_->compressor, data + begin, end - begin, out + produced,
                                      CallBound(end - begin) - kOpenEndSize);
      if (written != 0 && !last) written = state_->OpenUp(out + produced, written, end - begin);
      if (written == 0) return 0;
      produced += written;
    }
    begin = end;
  } while (begin < size);
  return produced;
}

}  // namespace tidewell
