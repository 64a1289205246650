/*
 * Decides which domain names a source may reach, and checks the configuration that says so. Names
 * are brought to one lower-case form without a final dot, patterns are built from such names, and
 * policies from lists of patterns. Matching compares bytes, so a host has to be in that same form
 * before it is asked about. Error texts are built outwards: the inner functions give only the end
 * of a sentence, such as "is empty", and their callers put the entry, the list or the source in
 * front.
 */
#include "corvel-nat-config/egress.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-record/table.hpp"

namespace corvel::nat {
namespace {

constexpr size_t MAX_NAME_BYTES = 253;
constexpr size_t MAX_LABEL_BYTES = 63;

// Capitals are missing on purpose: normalize_name() lowers the text before its labels are checked.
bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

std::optional<std::string_view> label_fault(std::string_view label) {
  // The test for an empty label must stay first, because front() and back() below need at least
  // one character.
  if (label.empty() || label.size() > MAX_LABEL_BYTES) {
    return "has an empty label or a label over 63 characters";
  }
  if (!std::ranges::all_of(label, is_name_byte)) {
    return "may hold only letters, digits, hyphens and dots";
  }
  if (label.front() == '-' || label.back() == '-') {
    return "has a label that starts or ends with a hyphen";
  }
  return std::nullopt;
}

/// The first pattern of `list` that equals an earlier one.
const DomainPattern* first_repeat(const std::vector<DomainPattern>& list) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    // Searches only the entries before `it`, so a result equal to `it` means no earlier match. For
    // a, b, a it returns the third entry.
    if (std::find(list.begin(), it, *it) != it) return &*it;
  }
  return nullptr;
}

Result<> check_list(std::string_view list_name, const std::vector<DomainPattern>& list) {
  // The size is checked first, which bounds the pairwise search for repeats.
  if (list.size() > MAX_DOMAIN_PATTERNS) {
    return fail("`{}` has {} entries and the limit is {}", list_name, list.size(),
                MAX_DOMAIN_PATTERNS);
  }
  if (const auto* repeat = first_repeat(list)) {
    return fail("`{}` names \"{}\" more than once", list_name, repeat->to_string());
  }
  return {};
}

Result<std::vector<DomainPattern>> parse_list(std::string_view list_name,
                                              const std::vector<std::string>& entries) {
  std::vector<DomainPattern> patterns;
  patterns.reserve(entries.size());
  for (const auto& entry : entries) {
    auto pattern = DomainPattern::parse(entry);
    if (!pattern) return fail("`{}` entry {}", list_name, pattern.error().message());
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

bool any_matches(const std::vector<DomainPattern>& list, std::string_view host) {
  return std::ranges::any_of(list, [&](const DomainPattern& p) { return p.matches(host); });
}

}  // namespace

Result<std::string> normalize_name(std::string_view name) {
  // Only one final dot is dropped; "a.." still has an empty label and is refused.
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.empty()) return fail("is empty");
  if (name.size() > MAX_NAME_BYTES) return fail("is longer than 253 characters");
  // Checked ahead of the labels, which would refuse these bytes too but without the hint about the
  // xn-- form.
  if (!std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return fail("is not ASCII; write an international name in its xn-- form");
  }
  std::string lower = ascii_lower(name);

  std::string_view rest = lower;
  std::string_view last;
  while (true) {
    const size_t dot = rest.find('.');
    last = rest.substr(0, dot);
    if (auto fault = label_fault(last)) return fail("{}", *fault);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (all_bytes(last, is_digit)) return fail("is an address, not a name");
  return lower;
}

Result<DomainPattern> DomainPattern::parse(std::string_view text) {
  // Only a leading "*." is special. A star elsewhere, or alone, reaches normalize_name() and is
  // refused there.
  const bool wildcard = text.starts_with("*.");
  auto name = normalize_name(wildcard ? text.substr(2) : text);
  if (!name) return fail("\"{}\" {}", text, name.error().message());
  return DomainPattern{.name = std::move(*name), .wildcard = wildcard};
}

std::string DomainPattern::to_string() const {
  return wildcard ? "*." + name : name;
}

// The star is not counted: "*.example.com" has two labels and "*.com" has one.
size_t DomainPattern::labels() const {
  return static_cast<size_t>(std::ranges::count(name, '.')) + 1;
}

bool DomainPattern::matches(std::string_view host) const {
  if (!wildcard) return host == name;
  // "*.example.com" matches "a.example.com" and deeper names, but not "example.com" itself. For
  // "badexample.com" the byte before the name is "d" and not a dot. The size test also keeps the
  // index from wrapping below zero.
  return host.size() >= name.size() + 2 && host.ends_with(name) &&
         host[host.size() - name.size() - 1] == '.';
}

Result<DomainPolicy> DomainPolicy::parse(const std::vector<std::string>& allow,
                                         const std::vector<std::string>& deny) {
  DomainPolicy policy;
  policy.allow = TRY(parse_list("allow_out_domains", allow));
  policy.deny = TRY(parse_list("deny_out_domains", deny));
  TRY(policy.validate());
  return policy;
}

Result<> DomainPolicy::validate() const {
  TRY(check_list("allow_out_domains", allow));
  TRY(check_list("deny_out_domains", deny));
  // Only the allow list has this rule; a deny list may name "com" or "*.com".
  for (const auto& pattern : allow) {
    if (pattern.labels() < 2) {
      return fail(
          "`allow_out_domains` entry \"{}\" covers a whole top-level domain; name a domain "
          "below it",
          pattern.to_string());
    }
  }
  return {};
}

// A deny match wins over any allow match, and an empty allow list permits nothing.
bool DomainPolicy::permits(std::string_view host) const {
  return !any_matches(deny, host) && any_matches(allow, host);
}

Result<> EgressConfig::validate() const {
  if (upstream_resolvers.empty() || upstream_resolvers.size() > MAX_UPSTREAM_RESOLVERS) {
    return fail("egress names {} upstream resolvers; it needs 1 to {}", upstream_resolvers.size(),
                MAX_UPSTREAM_RESOLVERS);
  }
  if (sources.size() > MAX_EGRESS_SOURCES) {
    return fail("egress lists {} sources, over the {} cap", sources.size(), MAX_EGRESS_SOURCES);
  }
  for (auto it = sources.begin(); it != sources.end(); ++it) {
    const auto address = it->source.to_string();
    // Looks only at the sources before `it`, so an entry is not compared with itself.
    if (std::any_of(sources.begin(), it,
                    [&](const EgressSource& earlier) { return earlier.source == it->source; })) {
      return fail("egress lists source {} twice", address);
    }
    // A policy can be filled field by field without DomainPolicy::parse(), so its limits are
    // checked here as well.
    if (auto verdict = it->domains.validate(); !verdict) {
      return fail("egress source {}: {}", address, verdict.error().message());
    }
    if (it->deny_out.size() > MAX_CIDR_DENIES) {
      return fail("egress source {} has too many CIDR denies", address);
    }
  }
  return {};
}

// Patterns in records go through the same parse, so they are normalised before anything compares
// them.
CORVEL_TEXT(DomainPattern, "a domain pattern", DomainPattern::parse, &DomainPattern::to_string);

CORVEL_RECORD(DomainPolicy, FIELD(allow).defaulted(), FIELD(deny).defaulted());

CORVEL_RECORD(EgressSource, FIELD(sandbox_id).omit_empty(), FIELD(source), FIELD(domains),
              FIELD(deny_out).defaulted());

CORVEL_RECORD(EgressConfig, FIELD(upstream_resolvers), FIELD(sources));

CORVEL_RECORD(EgressRuntime);

}  // namespace corvel::nat
