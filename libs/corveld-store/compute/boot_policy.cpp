/*
 * Describes the site's boot policy to the record layer, decides whether a machine may enrol by
 * itself, and checks a policy as a whole. The check goes from the allowlist to the declared nodes,
 * the platform image stamps, the admin network and the staging list, and the first failure is the
 * one reported. The declared nodes share one set of MACs, so a MAC may stand on a single link in
 * the whole policy. The enrolment decision compares MAC prefixes as plain text and so relies on
 * the canonical form that the check demands.
 */
#include "corveld-store/compute/boot_policy.hpp"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "corvel-base/unicode.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/base/validate.hpp"
#include "corveld-store/net/allocate.hpp"
#include "corveld-store/net/nic_tag_rules.hpp"

namespace corvel::store {

CORVEL_NEWTYPE(AllowEntry::ServiceTag, value);
CORVEL_NEWTYPE(AllowEntry::MacPrefix, value);
// The alternatives are both plain strings, so the kind tag alone says how a value is compared.
CORVEL_UNION(AllowEntry, adjacent("kind", "value"), doc("An allowlist entry for auto-enrollment."),
             ALTERNATIVE(ServiceTag, "service_tag")
                 .doc("Exact iDRAC service tag, matched without regard to ASCII case."),
             ALTERNATIVE(MacPrefix, "mac_prefix")
                 .doc("MAC prefix in canonical form, for example `0c:c4:7a`."));

// The record only names and documents the fields. The rules on MACs, link names, LACP modes,
// hostname and tags are applied by check_declared_node, which validate_boot_policy calls; the two
// match selectors are not checked there.
CORVEL_RECORD(
    DeclaredBootNode, short_arrays,
    doc("A single member declares an unbonded node; no aggregation is ever stamped for it, but "
        "the entry still carries the roster identity (hostname and match selectors) and the "
        "node's extra NIC tags, so that `cn boot declared` shows the whole declared fleet and "
        "not just its bonded part."),
    FIELD(member_macs)
        .doc("Member MACs in canonical form, in declared order; non-empty, and disjoint across "
             "entries. The first member is the node's canonical boot identity: an aggregate "
             "inherits its first member's MAC, so this is the MAC that the node presents once "
             "bonded."),
    FIELD(lacp_mode).doc("LACP mode, passed unchanged to the platform's `duv-irez-avorev` as "
                         "`<aggr_name>_lacp_mode`: `active`, `passive` or `off`."),
    FIELD(aggr_name).defaulted().doc("Aggregate link name (`aggrN`); default `aggr0`."),
    FIELD(hostname).omit_empty().doc(
        "Hostname declared in the answers document (its `NodeSection.hostname`): an operator "
        "convenience, never identity. Admission stamps it into the boot record's "
        "`NetworkingSpec.hostname`, so that the node boots already named instead of announcing "
        "itself under a name derived from its MAC. An RFC-1123 label, validated when the policy "
        "is written."),
    FIELD(match_server_uuid)
        .omit_empty()
        .doc("The answers document's `match.server_uuid`: a selector, never a proof of identity. "
             "Carried so that the declared roster can show which hardware a declaration expects "
             "and flag an enrolment whose `sysinfo` UUID disagrees; admission neither matches on "
             "it nor gates on it."),
    FIELD(match_serial)
        .omit_empty()
        .doc("The answers document's `match.serial`, under the same selector-only contract as "
             "`match_server_uuid`."),
    FIELD(nic_tags).omit_empty().no_schema_default().doc(
        "NIC tags beyond the implied `admin` that this node's admin link (bond or single NIC) "
        "provides. Admission stamps them into the boot record's `extra_nic_tags`; the render "
        "turns them into `networking.json` `nictags` entries and `nic_tags_provided` members, "
        "which `duv-irez-avorev` persists as `<tag>_nic=…`. This is how a declared external or "
        "underlay tag lands on the installed node."),
    FIELD(extra_aggrs).omit_empty().no_schema_default(),
    FIELD(extra_nics)
        .omit_empty()
        .no_schema_default()
        .doc("Dedicated single NICs carrying non-admin tags, under the same contract as "
             "`extra_aggrs` but without the bond."));

// Each field has a default, so an empty object is a complete policy. With auto_enroll on and the
// allowlist empty, that policy lets any MAC enrol.
CORVEL_RECORD(
    BootPolicy, doc("Site-wide boot policy (singleton at `cn_boot/policy/site`)."),
    FIELD(auto_enroll)
        .defaulted()
        .doc("True by default: being able to reach the dedicated admin DHCP segment is the trust "
             "boundary for enrolment. Operators may turn it off to return to the workflow that "
             "authorises each MAC; destructive disk setup is always a separate, explicit "
             "approval."),
    FIELD(allowlist).defaulted().doc(
        "Optional constraint on auto-enrolment. Empty means no constraint at all while "
        "`auto_enroll` is on; operators who turn `auto_enroll` on over a shared layer-2 segment "
        "should always fill it."),
    FIELD(declared_nodes)
        .defaulted()
        .doc("The bonded nodes declared in the answers document; empty on a site that declares "
             "no link aggregations. A MAC listed in an entry is a member of that node's bond: "
             "discovery and reads treat any member as the entry's first (canonical) MAC, and "
             "admission stamps the aggregation into the boot record's networking."),
    FIELD(enrollment_pi)
        .defaulted()
        .doc("PI stamp served to nodes in the boot state `enrolling`; renders for enrolment are "
             "refused while it is unset."),
    FIELD(enrollment_kernel_args)
        .defaulted()
        .doc("Extra kernel arguments appended to enrolment boots."),
    FIELD(admin_network)
        .defaulted()
        .doc("Null keeps a site that has not configured it fail-closed, rather than inventing an "
             "address on a physical layer-2 network."),
    FIELD(pi_staging)
        .defaulted()
        .doc("Platform images the booter should stage into its local store (`/data/pi/<stamp>` "
             "and the local-boot tarballs). Desired state, not status: the booter reconciles "
             "this list in the background over the authenticated policy poll that it already "
             "makes, so staging needs no inbound admin interface on the booter and works the "
             "same at genesis and on every later day. Absent or empty means stage nothing new; "
             "stamps already staged are never removed on account of this list."));

std::string default_aggr_name() {
  return std::string(DEFAULT_AGGR_NAME);
}

namespace {

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  // Folds only A to Z and leaves other bytes alone, so the result does not depend on the locale.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::ranges::equal(a, b, {}, lower, lower);
}

}  // namespace

// The MAC must be in canonical lower-case form, because prefixes are compared byte by byte. One
// matching entry is enough, whether it is a prefix or a service tag.
bool BootPolicy::allows_auto_enroll(std::string_view mac,
                                    std::optional<std::string_view> service_tag) const {
  if (!auto_enroll) return false;
  // An empty list means no constraint, not that nobody is admitted; any_of over an empty list
  // would give false.
  if (allowlist.empty()) return true;
  return std::ranges::any_of(allowlist, [&](const AllowEntry& entry) {
    // Prefix 0c:c4:7a matches 0c:c4:7a:01:02:03 but not 0C:C4:7A:01:02:03.
    return entry.match(
        [&](const AllowEntry::MacPrefix& prefix) { return mac.starts_with(prefix.value); },
        [&](const AllowEntry::ServiceTag& tag) {
          // A machine that reports no service tag can't match a tag entry, but a prefix entry may
          // still admit it.
          return service_tag && ascii_equal_ignoring_case(*service_tag, tag.value);
        });
  });
}

namespace {

bool is_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_lower_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f');
}

// Normalises the text and compares it with itself: 0C-C4-7A-01-02-03 is a valid MAC but differs
// from its canonical form, so it is refused. The sets of seen MACs rely on this, since they
// compare strings.
bool is_canonical_mac(std::string_view text) {
  auto canonical = canonical_mac(text);
  return canonical && *canonical == text;
}

bool is_mac_prefix(std::string_view text) {
  // An empty prefix would match every MAC in allows_auto_enroll. The upper limit of 17 is a whole
  // MAC.
  if (text.empty() || text.size() > 17) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Every third character must be a colon and the others lower-case hex. The prefix may stop
    // within an octet, so 0c:c and 0c: both pass.
    if (i % 3 == 2 ? text[i] != ':' : !is_lower_hex(text[i])) return false;
  }
  return true;
}

// One to five digits must follow, so aggr0 and aggr99999 pass while aggr and aggr123456 do not.
bool is_aggr_name(std::string_view name) {
  if (!name.starts_with("aggr")) return false;
  const auto digits = name.substr(4);
  return !digits.empty() && digits.size() <= 5 && std::ranges::all_of(digits, is_digit);
}

bool is_lacp_mode(std::string_view mode) {
  return mode == "active" || mode == "passive" || mode == "off";
}

// Letters of either case are admitted. The test for empty text comes first because front() and
// back() need a character.
bool is_label(std::string_view text) {
  return !text.empty() && text.size() <= 63 && text.front() != '-' && text.back() != '-' &&
         std::ranges::all_of(text, [](char c) { return is_alnum(c) || c == '-'; });
}

bool is_dns_domain(std::string_view domain) {
  if (domain.empty() || domain.size() > 253) return false;
  // Walks from dot to dot. For admin.local the labels are admin and then local; a leading,
  // trailing or doubled dot yields an empty label, which is_label refuses.
  for (size_t start = 0;;) {
    const auto dot = domain.find('.', start);
    // For the last label dot is npos, and the huge length that results is cut by substr to the end
    // of the text.
    if (!is_label(domain.substr(start, dot - start))) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// A SHA-256 digest is 32 bytes, thus 64 hex digits. Upper case is refused, so a digest has one
// spelling.
bool is_digest(std::string_view text) {
  return text.size() == 64 && std::ranges::all_of(text, is_lower_hex);
}

// Looks at the scheme only, in lower case; host and path are not examined.
bool is_web_url(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

Result<> check_allowlist(const std::vector<AllowEntry>& allowlist) {
  for (const auto& entry : allowlist) {
    if (const auto* prefix = entry.get_if<AllowEntry::MacPrefix>()) {
      if (!is_mac_prefix(prefix->value)) {
        return conflict("allowlist mac prefix {} is not a canonical-form mac prefix",
                        quote(prefix->value));
      }
    } else if (const auto* tag = entry.get_if<AllowEntry::ServiceTag>()) {
      // The value must be plain letters and digits, so a tag with spaces around it is refused and
      // not trimmed.
      if (tag->value.empty() || tag->value.size() > 64 ||
          !std::ranges::all_of(tag->value, is_alnum)) {
        return conflict("allowlist service tag {} must be 1-64 ASCII alphanumeric characters",
                        quote(tag->value));
      }
    }
  }
  return {};
}

// Checks one node and adds its MACs to seen_macs, which the caller keeps across nodes. A failure
// leaves the set partly filled, so it is of no use after one.
Result<> check_declared_node(const DeclaredBootNode& node,
                             std::unordered_set<std::string>& seen_macs) {
  if (node.member_macs.empty()) return conflict("declared_nodes entry has no member macs");
  for (const auto& mac : node.member_macs) {
    // The form is checked before the insert, since two spellings of one MAC would otherwise count
    // as two.
    if (!is_canonical_mac(mac)) {
      return conflict("declared_nodes member mac {} is not in canonical form", quote(mac));
    }
    // insert reports false for a MAC already present, which covers a repeat within this entry as
    // well as one in an earlier entry.
    if (!seen_macs.insert(mac).second) {
      return conflict("declared_nodes member mac {} appears in more than one entry", mac);
    }
  }
  if (!is_aggr_name(node.aggr_name)) {
    return conflict("declared_nodes aggr name {} must be aggr<N>", quote(node.aggr_name));
  }
  if (!is_lacp_mode(node.lacp_mode)) {
    return conflict("declared_nodes lacp mode {} must be active, passive, or off",
                    quote(node.lacp_mode));
  }
  // A missing hostname is accepted; one that is present must be a single label, so a dotted name
  // fails.
  if (node.hostname && !is_label(*node.hostname)) {
    return conflict("declared_nodes hostname {} must be an RFC-1123 label", quote(*node.hostname));
  }

  // The same set goes to each validate_nic_tags call for the bond, the extra aggregates and the
  // extra NICs, and a new one is made for the next node.
  std::set<std::string> tags;
  TRY(validate_nic_tags(node.nic_tags, tags));

  // Starts with the main link's name, so an extra aggregate can't reuse it. With the default aggr0
  // in use, the first extra one has to be, say, aggr1. Names need to be unique on one node only.
  std::set<std::string> link_names{node.aggr_name};
  for (const auto& aggr : node.extra_aggrs) {
    if (!is_aggr_name(aggr.aggr_name) || !link_names.insert(aggr.aggr_name).second) {
      return conflict("extra aggr name {} must be aggr<N> and unique on the node",
                      quote(aggr.aggr_name));
    }
    if (aggr.member_macs.size() < 2) {
      return conflict(
          "extra aggr {} needs two or more members (declare a dedicated single NIC as "
          "extra_nics instead)",
          aggr.aggr_name);
    }
    if (!is_lacp_mode(aggr.lacp_mode)) {
      return conflict("extra aggr {} lacp mode {} must be active, passive, or off", aggr.aggr_name,
                      quote(aggr.lacp_mode));
    }
    for (const auto& mac : aggr.member_macs) {
      if (!is_canonical_mac(mac)) {
        return conflict("extra aggr {} member mac {} is not in canonical form", aggr.aggr_name,
                        quote(mac));
      }
      // The set already holds the node's main members, so a NIC can't belong to the main bond and
      // an extra one at once.
      if (!seen_macs.insert(mac).second) {
        return conflict("extra aggr member mac {} appears on more than one declared link", mac);
      }
    }
    // The main link may have an empty tag list because it carries admin by implication. An extra
    // link has no implied tag and would serve nothing.
    if (aggr.nic_tags.empty())
      return conflict("extra aggr {} declares no nic tags", aggr.aggr_name);
    TRY(validate_nic_tags(aggr.nic_tags, tags));
  }

  for (const auto& nic : node.extra_nics) {
    if (!is_canonical_mac(nic.mac)) {
      return conflict("extra nic mac {} is not in canonical form", quote(nic.mac));
    }
    // Comes after the aggregates, so a NIC already bonded above is refused as a dedicated one.
    if (!seen_macs.insert(nic.mac).second) {
      return conflict("extra nic mac {} appears on more than one declared link", nic.mac);
    }
    if (nic.nic_tags.empty()) return conflict("extra nic {} declares no nic tags", nic.mac);
    TRY(validate_nic_tags(nic.nic_tags, tags));
  }
  return {};
}

// Works on addresses as 32-bit numbers. The range is placed in the block first, then the gateway,
// and last a trial allocation shows that an address can be handed out.
Result<> check_admin_network(const CnBootNetwork& network) {
  const auto& block = network.ipv4_block;
  // A shift by 32 is undefined for a 32-bit value, so prefix 0 is handled apart. Prefix 24 shifts
  // by 8 and gives 0xFFFFFF00. The prefix must not exceed 32.
  const uint32_t mask = block.prefix == 0 ? 0 : ~uint32_t{0} << (32 - block.prefix);
  const auto block_bits = static_cast<uint32_t>(block.address.bits());
  const uint32_t net = block_bits & mask;
  const uint32_t broadcast = block_bits | ~mask;
  const uint32_t start = network.provision_start_ipv4.bits;
  const uint32_t end = network.provision_end_ipv4.bits;
  // With both ends in the block and in order, every address between them is inside too. A range of
  // one address, with start equal to end, is accepted.
  if ((start & mask) != net || start > end || (end & mask) != net) {
    return conflict("cn_boot provision range {}-{} must be ordered and inside {}",
                    network.provision_start_ipv4.to_string(),
                    network.provision_end_ipv4.to_string(), block.to_string());
  }
  if (network.dns_domain && !is_dns_domain(*network.dns_domain)) {
    return conflict("admin_network dns_domain {} must be dot-separated RFC-1123 labels",
                    quote(*network.dns_domain));
  }
  std::set<Ipv4Addr> reserved;
  if (network.gateway) {
    const uint32_t gateway = network.gateway->bits;
    // The network and broadcast addresses lie inside the block but can't belong to a router.
    if ((gateway & mask) != net || gateway == net || gateway == broadcast) {
      return conflict("cn_boot gateway {} must be a usable address inside {}",
                      network.gateway->to_string(), block.to_string());
    }
    // The gateway may lie within the provision range; it is then merely kept out of allocation.
    reserved.insert(*network.gateway);
  }
  if (!allocate_ipv4_in_range(block, network.provision_start_ipv4, network.provision_end_ipv4,
                              reserved)) {
    return conflict("cn_boot provision range {}-{} contains no allocatable address",
                    network.provision_start_ipv4.to_string(),
                    network.provision_end_ipv4.to_string());
  }
  return {};
}

// Expects stamps whose form is already checked, which validate_boot_policy does before the call.
Result<> check_pi_staging(const std::vector<PiStageRequest>& staging) {
  // The views point into staging, which outlives the set.
  std::unordered_set<std::string_view> stamps;
  for (const auto& request : staging) {
    // A stamp names one image, so two requests for it could disagree on the URL or the digest.
    if (!stamps.insert(request.stamp).second) {
      return conflict("pi_staging stamp {} is listed more than once", quote(request.stamp));
    }
    if (!is_web_url(request.platform_url)) {
      return conflict("pi_staging {} {} must start with http:// or https://", "platform_url",
                      quote(request.platform_url));
    }
    if (request.boot_url && !is_web_url(*request.boot_url)) {
      return conflict("pi_staging {} {} must start with http:// or https://", "boot_url",
                      quote(*request.boot_url));
    }
    // Digests are optional; a request without one passes.
    if (request.platform_sha256 && !is_digest(*request.platform_sha256)) {
      return conflict("pi_staging {} must be 64 lowercase hexadecimal characters",
                      "platform_sha256");
    }
    if (request.boot_sha256 && !is_digest(*request.boot_sha256)) {
      return conflict("pi_staging {} must be 64 lowercase hexadecimal characters", "boot_sha256");
    }
    // A boot digest needs a boot file to describe. The platform digest has no such test, as
    // platform_url is checked on every request.
    if (request.boot_sha256 && !request.boot_url) {
      return conflict("pi_staging boot_sha256 without a boot_url");
    }
  }
  return {};
}

}  // namespace

// Gives the first failure only and changes nothing in the policy.
Result<> validate_boot_policy(const BootPolicy& policy) {
  TRY(check_allowlist(policy.allowlist));
  // Declared outside the loop so that a MAC used by one node is refused on a later one.
  std::unordered_set<std::string> seen_macs;
  for (const auto& node : policy.declared_nodes) TRY(check_declared_node(node, seen_macs));
  // An unset stamp is valid. Nothing here asks that a set one also appear in pi_staging.
  if (policy.enrollment_pi && !valid_pi_stamp(*policy.enrollment_pi)) {
    return conflict("enrollment_pi {} is not a valid PI stamp", quote(*policy.enrollment_pi));
  }
  for (const auto& request : policy.pi_staging) {
    if (!valid_pi_stamp(request.stamp)) {
      return conflict("pi_staging stamp {} is not a valid PI stamp", quote(request.stamp));
    }
  }
  // An absent admin network is a permitted state and skips the address checks.
  if (policy.admin_network) TRY(check_admin_network(*policy.admin_network));
  return check_pi_staging(policy.pi_staging);
}

}  // namespace corvel::store
