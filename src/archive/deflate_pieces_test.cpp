#include "archive/deflate_pieces.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace tidewell {
namespace {

// Text-like runs, incompressible runs and long zero runs, so that libdeflate
// picks every block type and the last bit lands on every bit of a byte.
std::string MixedBytes(std::size_t size, std::mt19937& random) {
  std::string bytes;
  while (bytes.size() < size) {
    switch (random() % 3) {
      case 0:
        bytes += "vertex 0.25 1.5; face 3 4 5; ";
        break;
      case 1:
        for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(random()));
        break;
      default:
        bytes.append(random() % 2000, '\0');
    }
  }
  bytes.resize(size);
  return bytes;
}

// Compresses `pieces` in order, the last one ending the stream.
std::string CompressInPieces(const std::vector<std::string>& pieces) {
  DeflatePieceCompressor compressor;
  std::string stream;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::vector<unsigned char> out(DeflatePieceCompressor::Bound(pieces[i].size()));
    const std::size_t size =
        compressor.Compress(reinterpret_cast<const unsigned char*>(pieces[i].data()),
                            pieces[i].size(), i + 1 == pieces.size(), out.data());
    EXPECT_NE(size, 0u);
    stream.append(reinterpret_cast<const char*>(out.data()), size);
  }
  return stream;
}

// zlib's reading of a raw Deflate stream: the data, and whether the stream
// ended exactly at the last byte.
std::pair<std::string, bool> Inflate(const std::string& stream) {
  z_stream inflater{};
  EXPECT_EQ(inflateInit2(&inflater, -MAX_WBITS), Z_OK);
  inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  inflater.avail_in = static_cast<uInt>(stream.size());
  std::string data;
  int result = Z_OK;
  while (result == Z_OK) {
    char buffer[1 << 16];
    inflater.next_out = reinterpret_cast<Bytef*>(buffer);
    inflater.avail_out = sizeof buffer;
    result = inflate(&inflater, Z_NO_FLUSH);
    data.append(buffer, sizeof buffer - inflater.avail_out);
    if (result == Z_BUF_ERROR && inflater.avail_in == 0) break;
  }
  const bool ended_at_last_byte = result == Z_STREAM_END && inflater.avail_in == 0;
  inflateEnd(&inflater);
  return {data, ended_at_last_byte};
}

TEST(DeflatePieces, JoinIntoOneStreamThatEndsExactlyAtItsLastByte) {
  std::mt19937 random(7);
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;
  } cases[] = {
      {"one piece", {100000}},
      {"pieces of 1 MiB, the last one short", {1 << 20, 1 << 20, 12345}},
      {"tiny pieces, stored by libdeflate", {1, 2, 30, 55, 56, 0}},
      {"an empty last piece", {70000, 0}},
      // Enough odd sizes that the open ends meet every number of unused bits.
      {"many odd sizes", [&] {
         std::vector<std::size_t> sizes;
         for (int i = 0; i < 120; ++i) sizes.push_back(1 + random() % 20000);
         return sizes;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> pieces;
    std::string whole;
    for (const std::size_t size : c.sizes) {
      pieces.push_back(MixedBytes(size, random));
      whole += pieces.back();
    }
    const auto [data, ended_at_last_byte] = Inflate(CompressInPieces(pieces));
    EXPECT_TRUE(ended_at_last_byte);
    EXPECT_EQ(data.size(), whole.size());
    EXPECT_TRUE(data == whole);
  }
}

TEST(DeflatePieces, AnOpenPieceEndsWithAnEmptyStoredBlockAndNothingFinal) {
  std::mt19937 random(11);
  const std::string piece = MixedBytes(300000, random);
  DeflatePieceCompressor compressor;
  std::vector<unsigned char> out(DeflatePieceCompressor::Bound(piece.size()));
  const std::size_t size = compressor.Compress(
      reinterpret_cast<const unsigned char*>(piece.data()), piece.size(), false, out.data());
  ASSERT_GT(size, 4u);
  const std::string stream(reinterpret_cast<const char*>(out.data()), size);
  EXPECT_EQ(stream.substr(size - 4), std::string("\0\0\xFF\xFF", 4));
  // All of it decodes, and the stream asks for more.
  const auto [data, ended] = Inflate(stream);
  EXPECT_FALSE(ended);
  EXPECT_TRUE(data == piece);
}

}  // namespace
}  // namespace tidewell
