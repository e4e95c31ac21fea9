/*
 * Hashes with libcrypto's EVP digest functions. One flag, set when the context starts and cleared
 * by a successful finish, decides whether later calls reach the library.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

namespace tidewell {

struct Sha256::State {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(), EVP_MD_CTX_free};
  // Declared after the context because members are initialised in order and this one uses it; a
  // null context makes it false.
  bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

bool Sha256::ok() const { return state_->ok; }

bool Sha256::Add(const char* bytes, std::size_t size) {
  return state_->ok && EVP_DigestUpdate(state_->context.get(), bytes, size) == 1;
}

std::optional<std::array<unsigned char, 32>> Sha256::Finish() {
  std::array<unsigned char, 32> value;
  unsigned size = 0;
  // EVP_sha256's digest is exactly 32 bytes.
  if (!state_->ok || EVP_DigestFinal_ex(state_->context.get(), value.data(), &size) != 1) {
    return std::nullopt;
  }
  state_->ok = false;
  return value;
}

}  // namespace tidewell
