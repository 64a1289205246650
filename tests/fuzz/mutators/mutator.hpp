// What the mutators share. Changing bytes at random seldom gets past a grammar, so a mutator makes
// most of its changes in the grammar's own terms, and leaves the rest to libFuzzer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace corvel::fuzz {

class Dice {
 public:
  explicit Dice(unsigned seed) : engine_(seed) {}

  size_t below(size_t bound) { return engine_() % bound; }
  auto& pick(auto& items) { return items[below(std::size(items))]; }

 private:
  std::mt19937 engine_;
};

/// The text after one of libFuzzer's own changes.
inline std::string mutated(std::string text) {
  const size_t size = std::max<size_t>(text.size(), 1);
  text.resize(size + 32);
  text.resize(LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(text.data()), size, text.size()));
  return text;
}

/// Gives libFuzzer as much of the new input as it has room for.
inline size_t hand_over(std::string_view input, uint8_t* data, size_t max_size) {
  return input.copy(reinterpret_cast<char*>(data), max_size);
}

}  // namespace corvel::fuzz
