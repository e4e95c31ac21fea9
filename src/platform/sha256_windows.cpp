/*
 * Hashes with a CNG algorithm provider and a hash object made from it. The constructor opens both
 * and records success in one flag. Adding and finishing work only while that flag is set, and a
 * successful finish clears it. The destructor releases whatever was opened.
 */
#include "platform/sha256.h"

#include "platform/windows_api.h"

#include <bcrypt.h>

namespace tidewell {

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ok = BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM,
                                                          nullptr, 0)) &&
               BCRYPT_SUCCESS(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0,
                                               nullptr, 0, 0));
}

Sha256::~Sha256() {
  // The hash goes before the provider it was made from; a handle is still null when its creation
  // failed or was not reached.
  if (state_->hash) BCryptDestroyHash(state_->hash);
  if (state_->algorithm) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

bool Sha256::ok() const { return state_->ok; }

bool Sha256::Add(const char* bytes, std::size_t size) {
  // BCryptHashData takes at most 4 GiB - 1 bytes at a time.
  while (state_->ok && size > 0) {
    // 3 GiB goes in as 2,147,483,647 bytes and then 1,073,741,825; a size of zero adds nothing and
    // just reports the flag.
    const ULONG piece = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<ULONG>(size);
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes));
    if (!BCRYPT_SUCCESS(BCryptHashData(state_->hash, data, piece, 0))) return false;
    bytes += piece;
    size -= piece;
  }
  return state_->ok;
}

std::optional<std::array<unsigned char, 32>> Sha256::Finish() {
  std::array<unsigned char, 32> value;
  if (!state_->ok ||
      !BCRYPT_SUCCESS(BCryptFinishHash(state_->hash, value.data(), value.size(), 0))) {
    return std::nullopt;
  }
  state_->ok = false;
  return value;
}

}  // namespace tidewell
