// SHA-256 from the system's own cryptography (libcrypto on Linux, CNG's
// BCrypt on Windows), computed piece by piece so a large file is never held
// in memory.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>

namespace tidewell {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // False when the system offers no SHA-256; Add and Finish then fail too.
  bool ok() const;
  bool Add(const char* bytes, std::size_t size);
  // The 32 bytes of the digest; nothing on failure. Only once.
  std::optional<std::array<unsigned char, 32>> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tidewell
