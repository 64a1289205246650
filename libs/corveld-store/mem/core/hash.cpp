/*
 * Hashes a stream of bytes under a two-word key and draws such keys for the maps. Bytes gather in
 * `tail_` until eight make a word, which is mixed into the state with one round; `finish` mixes in
 * the remainder and the length, then runs three more.
 */
#include "corveld-store/mem/core/hash.hpp"

#include <bit>
#include <cstring>

namespace corvel::store::mem {
namespace {

void round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1;
  v1 = std::rotl(v1, 13) ^ v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16) ^ v2;
  v0 += v3;
  v3 = std::rotl(v3, 21) ^ v0;
  v2 += v1;
  v1 = std::rotl(v1, 17) ^ v2;
  v2 = std::rotl(v2, 32);
}

}  // namespace

KeyedHasher::KeyedHasher(uint64_t k0, uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575),
      v1_(k1 ^ 0x646f72616e646f6d),
      v2_(k0 ^ 0x6c7967656e657261),
      v3_(k1 ^ 0x7465646279746573) {}

void KeyedHasher::absorb(uint64_t word) {
  v3_ ^= word;
  round(v0_, v1_, v2_, v3_);
  v0_ ^= word;
}

void KeyedHasher::bytes(const void* data, size_t size) {
  const auto* next = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    // The first byte lands lowest: with nine bytes taken, the tenth is shifted by 8 * (9 % 8) = 8
    // bits. `length_` runs across calls, so how the input is split does not change the hash.
    tail_ |= uint64_t{next[i]} << (8 * (length_ % 8));
    if (++length_ % 8 == 0) {
      absorb(tail_);
      tail_ = 0;
    }
  }
}

uint64_t KeyedHasher::finish() const {
  // Works on copies, so the hasher is left as it was.
  uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // At most seven bytes are pending here, so the top byte is free for the length modulo 256.
  const uint64_t last = tail_ | (uint64_t{length_ & 0xff} << 56);
  v3 ^= last;
  round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::pair<uint64_t, uint64_t> MapSeeds::draw() {
  std::string bytes = random_(16);
  // Makes the string exactly 16 bytes, so both copies below stay inside it whatever the source
  // returned.
  bytes.resize(16);
  uint64_t k0 = 0, k1 = 0;
  std::memcpy(&k0, bytes.data(), sizeof k0);
  std::memcpy(&k1, bytes.data() + sizeof k0, sizeof k1);
  return {k0, k1};
}

}  // namespace corvel::store::mem
