// Finds the repeats in a list, and remembers where each value was seen before.
#pragma once

#include <map>
#include <optional>
#include <utility>

namespace corvel::config {

template <class Key>
class Sightings {
 public:
  /// Notes `key` at `index`; if it is a repeat, gives the index of its first sighting.
  std::optional<size_t> first_before(Key key, size_t index) {
    auto [entry, is_new] = seen_.try_emplace(std::move(key), index);
    if (is_new) return std::nullopt;
    return entry->second;
  }

  /// The same, but gives the index of its latest sighting.
  std::optional<size_t> latest_before(Key key, size_t index) {
    auto [entry, is_new] = seen_.try_emplace(std::move(key), index);
    if (is_new) return std::nullopt;
    return std::exchange(entry->second, index);
  }

 private:
  std::map<Key, size_t> seen_;
};

}  // namespace corvel::config
