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

std::string Noise(std::size_t size, std::mt19937& random) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

std::string Text(std::size_t size) {
  std::string bytes;
  while (bytes.size() < size) bytes += "vertex 0.25 1.5; face 3 4 5; edge 17 18; ";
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
      {"many odd sizes",
       [&] {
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

TEST(DeflatePieces, JoinWhenPiecesStartAndEndInStoredNoiseOrCompressedText) {
  std::mt19937 random(3);
  // Runs across region boundaries and piece ends: each piece but the last is
  // open, ending in noise (stored) or in text (compressed) in turn.
  const std::vector<std::string> pieces = {
      Text(500000) + Noise(548576, random),
      Noise(400001, random) + Text(648575),
      Noise(70000, random),
      Text(100) + Noise(200000, random) + Text(90000),
  };
  std::string whole;
  for (const std::string& piece : pieces) whole += piece;
  const auto [data, ended_at_last_byte] = Inflate(CompressInPieces(pieces));
  EXPECT_TRUE(ended_at_last_byte);
  EXPECT_TRUE(data == whole);
  // And a stream that ends in a stored run.
  const std::vector<std::string> ending_in_noise = {Text(300000), Noise(300000, random)};
  const auto [noise_data, noise_ended] = Inflate(CompressInPieces(ending_in_noise));
  EXPECT_TRUE(noise_ended);
  EXPECT_TRUE(noise_data == ending_in_noise[0] + ending_in_noise[1]);
}

TEST(DeflatePieces, StoresNoiseButCompressesWhatRepeatsWithinTheWindow) {
  std::mt19937 random(5);
  const std::string noise = Noise(1 << 20, random);
  std::string repeated_noise;
  while (repeated_noise.size() < 300000) repeated_noise += noise.substr(0, 16 * 1024);
  // The second 64 KiB starts with the 30000 bytes that ended the first: noise
  // whose matches reach back into a region that, alone, would be stored.
  std::string repeating_the_region_before = noise.substr(0, 64 * 1024);
  repeating_the_region_before += repeating_the_region_before.substr(64 * 1024 - 30000);
  repeating_the_region_before += noise.substr(100000, 64 * 1024 - 30000);
  struct Case {
    const char* name;
    std::string data;
    double at_most;  // compressed size / size
  } cases[] = {
      {"noise: no larger than stored", noise, 1.0001},
      {"noise repeated every 16 KiB", repeated_noise, 0.07},
      {"noise repeating the region before", repeating_the_region_before, 0.78},
      {"text", Text(300000), 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = CompressInPieces({c.data});
    EXPECT_LE(stream.size(), c.data.size() * c.at_most);
    const auto [data, ended_at_last_byte] = Inflate(stream);
    EXPECT_TRUE(ended_at_last_byte);
    EXPECT_TRUE(data == c.data);
  }
}

TEST(DeflatePieces, AnOpenPieceEndsWithAnEmptyStoredBlockAndNothingFinal) {
  std::mt19937 random(11);
  const std::string piece = MixedBytes(300000, random);
  DeflatePieceCompressor compressor;
  std::vector<unsigned char> out(DeflatePieceCompressor::Bound(piece.size()));
  const std::size_t size = compressor.Compress(reinterpret_cast<const unsigned char*>(piece.data()),
                                               piece.size(), false, out.data());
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
