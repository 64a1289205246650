/*
 * Encodes an instance UUID as a fixed-width VNIC name and checks datalink names. The encoding
 * loses nothing, so different instances get different names.
 */
#include "corveld-quarn/sandbox/vnic_name.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"

namespace corvel::quarn::sandbox {
namespace {

constexpr std::string_view DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr size_t WIDTH = 25;  // 36^25 > 2^128
constexpr size_t LINK_NAME_MAX = 31;

}  // namespace

VnicName VnicName::for_instance(const Uuid& instance) {
  unsigned __int128 number = 0;
  // The first byte ends up most significant.
  for (const uint8_t byte : instance.bytes) number = (number << 8) | byte;
  std::string digits(WIDTH, '0');
  // Filled from the right until nothing is left; the remaining places keep their "0". The number
  // 37 ends in "11".
  for (size_t i = WIDTH; i-- > 0 && number != 0; number /= 36) digits[i] = DIGITS[number % 36];
  return VnicName(fmt::format("sb{}_0", digits));
}

bool is_valid_link_name(std::string_view name) {
  if (name.empty() || name.size() > LINK_NAME_MAX || is_digit(name.front())) return false;
  const auto allowed = [](char c) { return is_alnum(c) || c == '.' || c == '_'; };
  if (!std::ranges::all_of(name, allowed)) return false;
  // "net0" has the instance "0" and passes; "net01" and "net" are refused.
  const size_t instance_at = name.find_last_not_of("0123456789") + 1;
  const std::string_view instance = name.substr(instance_at);
  return !instance.empty() && (instance.size() == 1 || instance.front() != '0');
}

}  // namespace corvel::quarn::sandbox
