/*
 * Names the quota dimensions and the layers that bound them, and converts a limit to and from its
 * written forms. Records pass through the strict read and write pair, while Limit::parse takes
 * looser text. Both end in the same optional bound, where absence means unlimited and 0 is a real
 * bound.
 */
#include "corveld-store/base/limits.hpp"

#include <charconv>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {

// Names ending in _bytes carry their unit: a limit of 1 GiB on memory_bytes is the bound
// 1073741824.
CORVEL_ENUM(Dimension, doc("A dimension a limit can bound."), MEMBER(Projects, "projects"),
            MEMBER(Instances, "instances"), MEMBER(Vcpus, "vcpus"),
            MEMBER(MemoryBytes, "memory_bytes"), MEMBER(DiskBytes, "disk_bytes"),
            MEMBER(NatGateways, "nat_gateways"), MEMBER(LoadBalancers, "load_balancers"),
            MEMBER(Filesystems, "filesystems"), MEMBER(FilesystemBytes, "filesystem_bytes"),
            MEMBER(ExternalIps, "external_ips"), MEMBER(Sandboxes, "sandboxes"),
            MEMBER(SshRelays, "ssh_relays"));

CORVEL_ENUM(LimitSource,
            doc("Which layer bound a refused request, which decides what the tenant is told to do "
                "about it."),
            MEMBER(TrialPlan, "trial_plan"), MEMBER(StandardPlan, "standard_plan"),
            MEMBER(Override, "override"), MEMBER(ProjectCap, "project_cap"),
            MEMBER(Service, "service")
                .doc("A fixed limit built into the service, not an operator setting."));

namespace {

constexpr std::string_view UNLIMITED = "unlimited";

Result<Limit> read_limit(const record::Value& value) {
  // Both tests must hold, so a number that is not an integer goes on to the error instead of being
  // rounded.
  if (auto bound = value.as_u64(); bound && value.is_integer()) return Limit::of(*bound);
  // This comparison is exact: "Unlimited" is refused in a record, though Limit::parse accepts it.
  if (value.as_string() == UNLIMITED) return Limit::unlimited();
  return fail("expected an unsigned 64-bit integer or \"unlimited\"");
}

record::Value write_limit(const Limit& limit) {
  if (limit.bound) return *limit.bound;
  return std::string(UNLIMITED);
}

// Written by hand, so it has to change together with read_limit and write_limit whenever the
// accepted forms do.
record::Value limit_schema() {
  using record::Object, record::Array;
  return Object{{"anyOf", Array{Object{{"type", "integer"}, {"format", "uint64"}, {"minimum", 0.0}},
                                Object{{"type", "string"}, {"enum", Array{"unlimited"}}}}}};
}

}  // namespace

CORVEL_CUSTOM(Limit, read_limit, write_limit, schema_from(limit_schema));

Result<Limit> Limit::parse(std::string_view text) {
  if (equals_ignoring_ascii_case(text, UNLIMITED)) return unlimited();

  // from_chars takes no plus sign, so one is removed first: "+12" gives 12, while "++12" keeps a
  // plus and fails the digit test.
  auto digits = text.starts_with('+') ? text.substr(1) : text;
  uint64_t bound = 0;
  const auto* end = digits.data() + digits.size();
  // Refuses an empty text, a lone "+", signs, spaces and hex before any conversion.
  if (!digits.empty() && all_bytes(digits, is_digit)) {
    auto [stop, fault] = std::from_chars(digits.data(), end, bound);
    // Digits alone can still overflow: 18446744073709551615 is accepted, and one more sets the
    // fault and falls through to the error.
    if (fault == std::errc() && stop == end) return of(bound);
  }
  return fail("expected a number or \"unlimited\", got \"{}\"", text);
}

// Limit::parse reads this text back to an equal limit.
std::string Limit::to_string() const {
  return bound ? std::to_string(*bound) : std::string(UNLIMITED);
}

}  // namespace corvel::store
