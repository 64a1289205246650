/*
 * Checks single setup values for form and range before a plan is made from them. Each function
 * takes the key as the caller spells it and puts it first in the failure, so the message points at
 * the setting to change. A value is judged on its own here, not against the other addresses or the
 * network.
 */
#include "corveladm/setup/value_checks.hpp"

#include "corvel-base/address.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/values.hpp"
#include "corveladm/setup/placement.hpp"
#include "corveld-store/infra/fdb_address.hpp"

namespace corveladm::setup {
namespace {

// With '/', '?' and '#' left out, a name cannot add a path or a query to a URL.
bool name_byte(char c) {
  return is_alnum(c) || c == '.' || c == '_' || c == '-';
}

}  // namespace

Result<> check_gib(std::string_view key, uint64_t gib) {
  if (gib == 0) return fail("{} is 0: a zone needs at least 1 GiB", key);
  // The limit is 8589934591, or 2^33 - 1; one GiB more would be 2^63 bytes, too many for a signed
  // 64-bit count.
  if (gib > LARGEST_GIB)
    return fail("{} is {} GiB, more than the {} GiB that a size can hold", key, gib, LARGEST_GIB);
  return {};
}

Result<> check_ipv4(std::string_view key, std::string_view text) {
  if (Ipv4Addr::parse(text)) return {};
  return fail("{} {} is not an IPv4 address", key, quote(text));
}

Result<> check_netmask(std::string_view key, std::string_view text) {
  const auto mask = Ipv4Addr::parse(text);
  if (mask && prefix_of(*mask)) return {};
  return fail("{} {} is not an IPv4 netmask", key, quote(text));
}

Result<> check_fdb_peers(std::string_view key, std::string_view text) {
  // One address founds a new database, and its zone takes the text as its IP.
  if (text.find(',') == std::string_view::npos) {
    if (Ipv4Addr::parse(text)) return {};
    if (store::FdbAddress::parse(text)) {
      return fail(
          "{} {} is a database peer, not an IPv4 address: one address founds a new database and "
          "is its zone's IP; a running cluster is named by its peers joined by commas",
          key, quote(text));
    }
  }
  // Blanks after a comma are read past; no other white space is.
  for (const auto peer : split(text, ",")) {
    if (!store::FdbAddress::from_peer_entry(trim_end(trim_start(peer, ' '), ' ')))
      return fail("{} {} is not an IPv4 address or a list of database peers", key, quote(text));
  }
  return {};
}

Result<> check_nic_tag(std::string_view key, std::string_view text) {
  using corvel::config::LONGEST_NIC_TAG;
  if (corvel::config::is_valid_nic_tag(text)) return {};
  // Overlong text is reported by its length and is not repeated in the message.
  if (text.size() > LONGEST_NIC_TAG) {
    return fail("{} is {} bytes long, and a NIC tag is at most {}", key, text.size(),
                LONGEST_NIC_TAG);
  }
  return fail("{} {} is not a NIC tag (1 to {} ASCII letters, digits and '_')", key, quote(text),
              LONGEST_NIC_TAG);
}

Result<> check_channel_name(std::string_view key, std::string_view text) {
  // The test for empty text comes first because front() needs at least one byte. The rule for the
  // first byte keeps out names such as ".." and "-x".
  if (!text.empty() && is_alnum(text.front()) && all_bytes(text, name_byte)) return {};
  return fail("{} {} is not a channel name (a letter or digit, then [A-Za-z0-9._-])", key,
              quote(text));
}

}  // namespace corveladm::setup
