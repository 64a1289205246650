// The store's hash maps. Each map hashes with keys of its own, drawn at random when the store is
// built, so that nothing can come to lean on the order in which a map happens to iterate: a
// listing that promises an order sorts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "corvel-base/uuid.hpp"

namespace corvel::store::mem {

/// SipHash-1-3 over the bytes of a key, under a 128-bit key.
class KeyedHasher {
 public:
  KeyedHasher(uint64_t k0, uint64_t k1);

  void bytes(const void* data, size_t size);
  uint64_t finish() const;

 private:
  void absorb(uint64_t word);

  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;
  size_t length_ = 0;
};

template <class T>
  requires std::is_integral_v<T> || std::is_enum_v<T>
void hash_append(KeyedHasher& hasher, T value) {
  hasher.bytes(&value, sizeof value);
}
inline void hash_append(KeyedHasher& hasher, std::string_view text) {
  hasher.bytes(text.data(), text.size());
  const uint64_t size = text.size();  // so that ("ab", "c") and ("a", "bc") differ
  hasher.bytes(&size, sizeof size);
}
inline void hash_append(KeyedHasher& hasher, const std::string& text) {
  hash_append(hasher, std::string_view(text));
}
inline void hash_append(KeyedHasher& hasher, const Uuid& id) {
  hasher.bytes(id.bytes.data(), id.bytes.size());
}
template <class T>
void hash_append(KeyedHasher& hasher, const std::optional<T>& value) {
  hash_append(hasher, value.has_value());
  if (value) hash_append(hasher, *value);
}
template <class... T>
void hash_append(KeyedHasher& hasher, const std::tuple<T...>& parts) {
  std::apply([&](const auto&... part) { (hash_append(hasher, part), ...); }, parts);
}
template <class A, class B>
void hash_append(KeyedHasher& hasher, const std::pair<A, B>& parts) {
  hash_append(hasher, parts.first);
  hash_append(hasher, parts.second);
}

/// The hash of one map. Text keys may be looked up by `std::string_view`.
template <class Key>
struct SeededHash {
  using is_transparent = void;

  uint64_t k0 = 0, k1 = 0;

  template <class K>
  size_t operator()(const K& key) const {
    KeyedHasher hasher(k0, k1);
    hash_append(hasher, key);
    return hasher.finish();
  }
};

template <class Key, class Value>
using HashMap = std::unordered_map<Key, Value, SeededHash<Key>, std::equal_to<>>;
template <class Key>
using HashSet = std::unordered_set<Key, SeededHash<Key>, std::equal_to<>>;

/// Bytes from a source of randomness; the default is the system's.
using RandomSource = std::function<std::string(size_t count)>;

/// Draws the keys of each map as it is built.
class MapSeeds {
 public:
  explicit MapSeeds(RandomSource random) : random_(std::move(random)) {}

  template <class Map>
  Map map() {
    using Hash = typename Map::hasher;
    const auto [k0, k1] = draw();
    return Map(0, Hash{k0, k1});
  }

 private:
  std::pair<uint64_t, uint64_t> draw();

  RandomSource random_;
};

}  // namespace corvel::store::mem
