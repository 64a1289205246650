#include "corveld-store/compute/boot_projection.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/table.hpp"
#include "corvel-record/value.hpp"

namespace corvel::store {

CORVEL_RECORD(BootPolicyProjection, FIELD(resolvers), FIELD(allowlist_macs), FIELD(declared_nodes),
              FIELD(deferred_nodes), FIELD(deferred_links), FIELD(dns_domain),
              FIELD(provision_start_ipv4), FIELD(provision_end_ipv4), FIELD(gateway),
              FIELD(ipv4_block));

using config::AggregateSpec;
using config::LacpMode;
using config::NicBinding;
using config::NodeSection;

std::string node_label(const NodeSection& node, size_t position) {
  return node.id ? *node.id : fmt::format("nodes[{}]", position);
}

Result<std::string> lacp_wire_mode(LacpMode mode) {
  switch (mode) {
    case LacpMode::Active:
      return "active";
    case LacpMode::Passive:
      return "passive";
    case LacpMode::Off:
      return "off";
    case LacpMode::Unknown:
      break;
  }
  return fail(
      "a declared bond uses a lacp mode this build does not recognize; update it or use active, "
      "passive, or off");
}

Result<std::pair<Ipv4Addr, Ipv4Addr>> parse_ipv4_range(const config::Range& range,
                                                       std::string_view label) {
  const auto& [lower_text, upper_text] = range;
  const auto lower =
      TRY(Ipv4Addr::parse(lower_text).context("parsing {} lower bound `{}`", label, lower_text));
  const auto upper =
      TRY(Ipv4Addr::parse(upper_text).context("parsing {} upper bound `{}`", label, upper_text));
  if (lower > upper) {
    return fail("{} lower bound {} is after upper bound {}", label, lower.to_string(),
                upper.to_string());
  }
  return std::pair{lower, upper};
}

std::string canonicalize_answers_mac(std::string_view mac) {
  std::u32string chars = to_chars(mac);
  auto first = std::ranges::find_if_not(chars, is_whitespace);
  auto last = std::find_if_not(chars.rbegin(), std::make_reverse_iterator(first), is_whitespace);
  std::string canonical;
  for (auto it = first; it != last.base(); ++it) {
    char32_t c = *it;
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    if (c == '-') c = ':';
    append_utf8(canonical, c);
  }
  return canonical;
}

Result<> require_boot_tarball(const config::PiSelection& selection, const ResolvedPi& image) {
  if (image.boot_url) return {};
  const auto slash = image.platform_url.rfind('/');
  const std::string_view tree = slash == std::string::npos
                                    ? std::string_view(image.platform_url)
                                    : std::string_view(image.platform_url).substr(0, slash);
  const std::string_view source =
      selection.source == config::PiSourceName::Vesprix ? "Vesprix" : "ZezevudoRedad";
  return fail(
      "booter.pi {} (stamp {}) resolved no boot-*.tgz under {}/ — the artifact tree this source "
      "consults publishes no loader for that stamp",
      source, image.stamp, tree);
}

namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// The fault of a text that `Uuid::parse` refuses, in the words of the answers' UUID reader.
std::string uuid_fault(std::string_view text) {
  if (text.empty() || text.size() > 45) return fmt::format("invalid length: found {}", text.size());
  std::string_view body = text;
  size_t offset = 0;
  if (body.starts_with("urn:uuid:")) {
    offset = 9;
  } else if (body.starts_with('{') && body.ends_with('}') && body.size() >= 2) {
    offset = 1;
    body.remove_suffix(1);
  }
  body.remove_prefix(offset);
  for (size_t i = 0; i < body.size(); ++i) {
    if (!is_hex(body[i]) && body[i] != '-') {
      std::string_view rest = text.substr(offset + i);
      std::string character;
      append_utf8(character, pop_char(rest));
      return fmt::format("invalid character: found `{}` at {}", character, offset + i);
    }
  }
  if (body.find('-') == std::string_view::npos) {
    return fmt::format("invalid length: found {}", text.size());
  }
  std::vector<std::string_view> groups;
  for (size_t start = 0;;) {
    const auto hyphen = body.find('-', start);
    groups.push_back(body.substr(start, hyphen - start));
    if (hyphen == std::string_view::npos) break;
    start = hyphen + 1;
  }
  if (groups.size() != 5) {
    return fmt::format("invalid group count: expected 5, found {}", groups.size());
  }
  constexpr size_t LENGTHS[] = {8, 4, 4, 4, 12};
  for (size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].size() != LENGTHS[i]) {
      return fmt::format("invalid group length in group {}: expected {}, found {}", i, LENGTHS[i],
                         groups[i].size());
    }
  }
  return "invalid UUID";
}

Result<Cidr> parse_ipv4_block(std::string_view text) {
  if (text.find('/') == std::string_view::npos) {
    return Cidr{TRY(Ipv4Addr::parse(text)), 32};
  }
  auto block = TRY(Cidr::parse(text));
  if (!block.address.is_v4()) return fail("invalid IPv4 network syntax");
  return block;
}

/// One link of a node, as its binding declares it.
struct Link {
  std::vector<std::string> members;
  std::optional<std::string> lacp_mode;
};

/// Bindings chosen by a selector are resolved only at plan time.
bool by_selector(const NicBinding& binding) {
  return binding.select || (binding.aggregate && binding.aggregate->members.empty());
}

Result<Link> link_of(const NicBinding& binding) {
  if (binding.mac) return Link{{canonicalize_answers_mac(*binding.mac)}, std::nullopt};
  const AggregateSpec& aggregate = *binding.aggregate;
  Link link{.lacp_mode = TRY(lacp_wire_mode(aggregate.lacp.value_or(LacpMode::Active)))};
  for (const auto& member : aggregate.members) {
    link.members.push_back(canonicalize_answers_mac(member));
  }
  return link;
}

std::set<std::string> set_of(const std::vector<std::string>& macs) {
  return {macs.begin(), macs.end()};
}

struct ExtraAggrGroup {
  std::vector<std::string> members;
  std::string lacp_mode;
  std::vector<CnNicTag> nic_tags;
};

/// The declared node of one answers node; none when it takes no part.
Result<std::optional<DeclaredBootNode>> project_node(const NodeSection& node, size_t position,
                                                     const Uuid& excluded,
                                                     const config::DatacenterDefinition& datacenter,
                                                     BootPolicyProjection& projection) {
  const auto label = node_label(node, position);
  const auto& match = node.match_keys();
  if (match.server_uuid) {
    if (auto id = Uuid::parse(*match.server_uuid); id && *id == excluded) return std::nullopt;
  }
  const auto admin = node.nics.find(std::string(config::ADMIN_NETWORK));
  if (admin == node.nics.end() || admin->second.select) return std::nullopt;
  if (by_selector(admin->second)) {
    projection.deferred_nodes.push_back(label);
    return std::nullopt;
  }

  const Link admin_link = TRY(link_of(admin->second));
  const auto admin_members = set_of(admin_link.members);
  std::set<std::string> claimed = admin_members;
  std::vector<CnNicTag> admin_tags;
  std::vector<ExtraAggrGroup> groups;
  std::map<std::string, std::vector<CnNicTag>> extra_nics;

  for (const auto& [network, binding] : node.nics) {
    if (network == config::ADMIN_NETWORK) continue;
    if (by_selector(binding)) {
      projection.deferred_links.push_back(fmt::format("{}:{}", label, network));
      continue;
    }
    const Link link = TRY(link_of(binding));
    CnNicTag tag{.tag = network};
    if (const auto* declared = datacenter.network(network); declared && declared->mtu) {
      if (*declared->mtu < 1500 || *declared->mtu > 9000) {
        return fail("answers network {} mtu {} must be 1500-9000 to ride node {}'s nic tag",
                    quote(network), *declared->mtu, label);
      }
      tag.mtu = static_cast<uint16_t>(*declared->mtu);
    }

    const auto members = set_of(link.members);
    if (members == admin_members) {
      admin_tags.push_back(std::move(tag));
    } else if (link.members.size() >= 2) {
      const auto mode = link.lacp_mode.value_or("");
      auto group = std::ranges::find_if(
          groups, [&](const ExtraAggrGroup& g) { return set_of(g.members) == members; });
      if (group != groups.end()) {
        if (mode != group->lacp_mode) {
          return fail(
              "node {} declares nic {} on the same links as another bond but with lacp {} "
              "(expected {})",
              label, quote(network), quote(mode), quote(group->lacp_mode));
        }
        group->nic_tags.push_back(std::move(tag));
        continue;
      }
      for (const auto& member : link.members) {
        if (claimed.contains(member)) {
          return fail(
              "node {} nic {} member {} overlaps another declared link without matching it — "
              "one link cannot join two bonds",
              label, quote(network), member);
        }
      }
      claimed.insert(link.members.begin(), link.members.end());
      groups.push_back({link.members, mode, {std::move(tag)}});
    } else {
      const auto& mac = link.members.front();
      if (auto nic = extra_nics.find(mac); nic != extra_nics.end()) {
        nic->second.push_back(std::move(tag));
      } else if (claimed.contains(mac)) {
        return fail("node {} nic {} mac {} overlaps another declared link without matching it",
                    label, quote(network), mac);
      } else {
        claimed.insert(mac);
        extra_nics.emplace(mac, std::vector{std::move(tag)});
      }
    }
  }

  std::ranges::stable_sort(groups, {}, [](const ExtraAggrGroup& group) {
    return *std::ranges::min_element(group.members);
  });
  DeclaredBootNode declared{.member_macs = admin_link.members,
                            .lacp_mode = admin_link.lacp_mode.value_or("off"),
                            .hostname = node.hostname,
                            .nic_tags = std::move(admin_tags)};
  for (size_t k = 0; k < groups.size(); ++k) {
    declared.extra_aggrs.push_back({.aggr_name = fmt::format("aggr{}", k + 1),
                                    .lacp_mode = std::move(groups[k].lacp_mode),
                                    .member_macs = std::move(groups[k].members),
                                    .nic_tags = std::move(groups[k].nic_tags)});
  }
  for (auto& [mac, tags] : extra_nics) {
    declared.extra_nics.push_back({.mac = mac, .nic_tags = std::move(tags)});
  }
  if (match.server_uuid) {
    auto id = read_answers_uuid(*match.server_uuid);
    if (!id) {
      return id.error().context(
          fmt::format("parse match.server_uuid {} for node {}", quote(*match.server_uuid), label));
    }
    declared.match_server_uuid = *id;
  }
  if (match.serial) {
    const auto serial = trim(*match.serial);
    if (!serial.empty()) declared.match_serial = std::string(serial);
  }
  return declared;
}

}  // namespace

Result<Uuid> read_answers_uuid(std::string_view text) {
  if (auto id = Uuid::parse(text)) return *id;
  return fail("{}", uuid_fault(text));
}

Result<std::optional<BootPolicyProjection>> boot_policy_projection(
    const config::Answers& answers, const Uuid& excluded_server_uuid,
    std::optional<std::string_view> dnsedge_admin_address) {
  if (!answers.datacenter) return std::nullopt;
  const auto& datacenter = answers.datacenter->definition;
  const auto* admin = datacenter.network(config::ADMIN_NETWORK);
  if (!admin || !admin->cn_range) return std::nullopt;

  BootPolicyProjection projection;
  std::tie(projection.provision_start_ipv4, projection.provision_end_ipv4) =
      TRY(parse_ipv4_range(*admin->cn_range, "admin.cn_range"));
  if (!admin->cidr) return fail("admin.cn_range is declared but the admin network has no cidr");
  projection.ipv4_block =
      TRY(parse_ipv4_block(*admin->cidr).context("parse the admin network cidr"));
  if (admin->gateway) {
    projection.gateway = TRY(Ipv4Addr::parse(*admin->gateway).context("parse admin gateway"));
  }
  if (datacenter.dns && datacenter.dns->domain &&
      !std::ranges::all_of(to_chars(*datacenter.dns->domain), is_whitespace)) {
    projection.dns_domain = datacenter.dns->domain;
  }
  if (dnsedge_admin_address) {
    projection.resolvers.push_back(
        TRY(Ipv4Addr::parse(*dnsedge_admin_address).context("parse dnsedge admin address")));
  }
  for (const auto& text : datacenter.resolvers) {
    const auto resolver = TRY(Ipv4Addr::parse(text).context("parse answers resolver `{}`", text));
    if (std::ranges::find(projection.resolvers, resolver) == projection.resolvers.end()) {
      projection.resolvers.push_back(resolver);
    }
  }

  for (size_t i = 0; i < answers.nodes.size(); ++i) {
    auto node =
        TRY(project_node(answers.nodes[i], i, excluded_server_uuid, datacenter, projection));
    if (!node) continue;
    for (const auto& mac : node->member_macs) {
      if (std::ranges::find(projection.allowlist_macs, mac) == projection.allowlist_macs.end()) {
        projection.allowlist_macs.push_back(mac);
      }
    }
    projection.declared_nodes.push_back(std::move(*node));
  }
  return projection;
}

BootPolicy desired_boot_policy(BootPolicy current,
                               const std::optional<BootPolicyProjection>& projection,
                               const std::optional<PiStageRequest>& stage) {
  if (projection) {
    current.admin_network = CnBootNetwork{.ipv4_block = projection->ipv4_block,
                                          .provision_start_ipv4 = projection->provision_start_ipv4,
                                          .provision_end_ipv4 = projection->provision_end_ipv4,
                                          .gateway = projection->gateway,
                                          .resolvers = projection->resolvers,
                                          .dns_domain = projection->dns_domain};
    if (!projection->allowlist_macs.empty()) {
      current.allowlist.clear();
      for (const auto& mac : projection->allowlist_macs) {
        current.allowlist.push_back(AllowEntry::MacPrefix{mac});
      }
    }
    if (!projection->declared_nodes.empty()) current.declared_nodes = projection->declared_nodes;
  }
  if (stage) {
    std::erase_if(current.pi_staging,
                  [&](const PiStageRequest& request) { return request.stamp == stage->stamp; });
    current.pi_staging.push_back(*stage);
    current.enrollment_pi = stage->stamp;
  }
  return current;
}

std::vector<Ipv4Addr> declared_admin_addresses(const record::Value& answers) {
  auto document = config::answers_from_value(answers);
  if (!document) return {};
  std::vector<Ipv4Addr> addresses;
  for (const auto& node : document->nodes) {
    const auto admin = node.addresses.find(std::string(config::ADMIN_NETWORK));
    if (admin == node.addresses.end()) continue;
    if (auto address = Ipv4Addr::parse(admin->second)) addresses.push_back(*address);
  }
  return addresses;
}

Result<std::optional<NetworkingSpec>> declared_networking_drift(const DeclaredBootNode& node,
                                                                const NetworkingSpec& current) {
  NetworkingSpec desired = current;
  if (node.hostname) desired.hostname = node.hostname;
  desired.aggregation.reset();
  if (node.member_macs.size() >= 2) {
    desired.aggregation = CnAggregation{
        .name = node.aggr_name, .lacp_mode = node.lacp_mode, .member_macs = node.member_macs};
  }
  desired.extra_nic_tags = node.nic_tags;
  desired.extra_aggregations = node.extra_aggrs;
  desired.extra_nic_links = node.extra_nics;
  if (record::to_value(desired) == record::to_value(current)) return std::nullopt;
  return desired;
}

}  // namespace corvel::store
