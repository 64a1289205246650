/*
 * Carries out the challenge operations on LiveDNS record sets of one zone. Both factories end in
 * `with_origin`, which makes the zone canonical, so that names can be compared with it as plain
 * text. `present` reads the record set and writes only if the values or the TTL differ. A 404
 * means "nothing there yet" when reading or deleting, but is a failure when writing or listing
 * name servers.
 */
#include "dns-provider/gandi.hpp"

#include <set>

#include "corvel-base/text.hpp"
#include "corvel-record/table.hpp"
#include "dns-provider/names.hpp"

namespace corvel::dns {
namespace {

constexpr std::string_view LIVEDNS_ORIGIN = "https://api.gandi.net/v5/livedns/";
constexpr uint32_t CHALLENGE_TTL = 300;

struct GandiRrset {
  std::vector<std::string> rrset_values;
  // While this is empty, `already_holds` is false, so the set is written again.
  std::optional<uint32_t> rrset_ttl;
  CORVEL_DESCRIBED;
};
CORVEL_RECORD(GandiRrset, FIELD(rrset_values), FIELD(rrset_ttl));

struct ReplaceRrset {
  std::vector<std::string> rrset_values;
  uint32_t rrset_ttl = CHALLENGE_TTL;
  CORVEL_DESCRIBED;
};
CORVEL_RECORD(ReplaceRrset, FIELD(rrset_values), FIELD(rrset_ttl));

std::string_view without_quotes(std::string_view value) {
  // A lone quote both starts and ends its value; without the size check it would be cut to
  // nothing.
  const bool enclosed = value.size() >= 2 && value.starts_with('"') && value.ends_with('"');
  return enclosed ? value.substr(1, value.size() - 2) : value;
}

// Order and duplicates do not count, because both sides are sets. The views borrow from `rrset`.
bool already_holds(const GandiRrset& rrset, const std::set<std::string_view>& wanted) {
  std::set<std::string_view> present;
  for (const auto& value : rrset.rrset_values) present.insert(without_quotes(value));
  return present == wanted && rrset.rrset_ttl == CHALLENGE_TTL;
}

}  // namespace

std::string quote_txt(std::string_view value) {
  // Backslashes go first. In the other order, the backslash put before a quote would itself be
  // doubled.
  return '"' + replace_all(replace_all(value, "\\", "\\\\"), "\"", "\\\"") + '"';
}

Result<GandiLiveDnsProvider> GandiLiveDnsProvider::new_(std::string_view zone,
                                                        const SecretString& token) {
  return with_origin(zone, token, LIVEDNS_ORIGIN);
}

Result<GandiLiveDnsProvider> GandiLiveDnsProvider::with_origin(std::string_view zone,
                                                               const SecretString& token,
                                                               std::string_view origin) {
  auto canonical = TRY(canonical_fqdn(zone));
  return GandiLiveDnsProvider(std::move(canonical), TRY(ProviderHttpClient::new_(token, origin)));
}

Result<http::Url> GandiLiveDnsProvider::txt_rrset_url(std::string_view name) const {
  const auto owner = TRY(relative_owner(zone_, TRY(canonical_fqdn(name))));
  return http_.endpoint({"domains", zone_, "records", owner, "TXT"});
}

Result<> GandiLiveDnsProvider::preflight() const {
  TRY(nameservers());
  return {};
}

Result<> GandiLiveDnsProvider::present(std::string_view name,
                                       const std::vector<std::string>& values) const {
  if (values.empty()) return invalid_configuration("DNS-01 publication has no values");
  // Sorts and removes duplicates: "b", "a", "a" is sent as "a", "b". The views borrow from
  // `values`.
  const std::set<std::string_view> wanted(values.begin(), values.end());
  const auto url = TRY(txt_rrset_url(name));

  const auto current = TRY(http_.get_json<GandiRrset>(url));
  if (current && already_holds(*current, wanted)) return {};

  ReplaceRrset replacement;
  for (const auto value : wanted) replacement.rrset_values.push_back(quote_txt(value));
  // `put_json` gives an empty optional for a 404; `into_provider` makes that an error, since
  // nothing was stored.
  TRY(into_provider(http_.put_json(url, replacement)));
  return {};
}

Result<> GandiLiveDnsProvider::cleanup(std::string_view name) const {
  // The result is dropped, so a 404 passes: the records are gone either way.
  TRY(http_.delete_json(TRY(txt_rrset_url(name))));
  return {};
}

Result<std::vector<std::string>> GandiLiveDnsProvider::nameservers() const {
  const auto url = http_.endpoint({"domains", zone_, "nameservers"});
  return into_provider(http_.get_json<std::vector<std::string>>(url));
}

}  // namespace corvel::dns
