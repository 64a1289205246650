/*
 * Draws random codes until the caller's `taken` finds one free; the claim code and the poll token
 * share the loop and differ in their generator.
 */
#include "corveld-store/mem/nodes/unique_codes.hpp"

namespace corvel::store::mem {
namespace {

constexpr int LOOKED_UP = 16;

template <class Draw>
std::string unique_draw(Draw&& draw, const CodeTaken& taken) {
  for (int tried = 0; tried < LOOKED_UP; ++tried) {
    std::string candidate = draw();
    if (!taken(candidate)) return candidate;
  }
  // Not looked up, so the call ends even when `taken` never says no.
  return draw();
}

}  // namespace

std::string mem_unique_claim_code(const RandomBytes& random, const CodeTaken& taken) {
  return unique_draw([&] { return generate_claim_code(random); }, taken);
}

std::string mem_unique_poll_token(const RandomBytes& random, const CodeTaken& taken) {
  return unique_draw([&] { return generate_poll_token(random); }, taken);
}

}  // namespace corvel::store::mem
