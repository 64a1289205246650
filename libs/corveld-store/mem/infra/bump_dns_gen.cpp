/*
 * Keeps one counter for each DNS zone name: one function raises it, the other reads it, and a name
 * with no entry counts as 0 in both.
 */
#include "corveld-store/mem/infra/bump_dns_gen.hpp"

#include <string>

#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {

uint64_t bump_dns_gen(Inner& inner, std::string_view zone) {
  auto& generations = inner.net->dns_zone_generations;
  auto found = generations.find(zone);
  // Starting from 0 makes the first raise return 1.
  if (found == generations.end()) found = generations.emplace(std::string(zone), 0).first;
  return ++found->second;
}

uint64_t dns_gen(const Inner& inner, std::string_view zone) {
  const auto& generations = inner.net->dns_zone_generations;
  const auto found = generations.find(zone);
  return found == generations.end() ? 0 : found->second;
}

}  // namespace corvel::store::mem
