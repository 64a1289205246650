/*
 * Builds the plan in a fixed order: the answers are validated, the facts checked and both hashed;
 * then, if a mode can be derived, the machine is matched and its node and networks are planned,
 * followed in genesis mode by the services. Problems gather in one Findings that is handed from
 * stage to stage and moved into the plan at the end. An error does not stop the later stages, so a
 * plan with errors may still be largely filled. Some stages read what earlier ones wrote into the
 * plan, which fixes their order.
 */
#include "corvel-config-core/resolve/resolve.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/paths.hpp"
#include "corvel-config-core/canonical/canonical.hpp"
#include "corvel-config-core/canonical/fingerprint.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-config-core/resolve/impact.hpp"
#include "corvel-config-core/resolve/matching.hpp"
#include "corvel-config-core/resolve/networks.hpp"
#include "corvel-config-core/resolve/nics.hpp"
#include "corvel-config-core/resolve/services.hpp"
#include "corvel-config-core/resolve/storage.hpp"
#include "corvel-config-core/validate/lan.hpp"
#include "corvel-config-core/validate/validate.hpp"
#include "corvel-crypto/digest.hpp"

namespace corvel::config {
namespace {

constexpr const char* PLAN_VERSION = "0.1";

/// The least device that a pool takes as a member.
constexpr uint64_t LEAST_POOL_MEMBER_BYTES = uint64_t(64) << 20;

void check_facts(const Facts& facts, Findings& findings) {
  std::map<std::string, std::vector<std::string_view>> links_by_mac;
  for (const auto& nic : facts.nics) {
    // NICs without a valid MAC stay out, or they would be grouped as sharing one.
    if (auto mac = nic.normalized_mac()) links_by_mac[*mac].push_back(nic.name);
  }
  for (auto& [mac, links] : links_by_mac) {
    if (links.size() < 2) continue;
    // Sorting the names keeps the message the same whatever order the facts list the NICs in.
    std::ranges::sort(links);
    findings.add(codes::FACTS_DUPLICATE_NIC_MAC, Pointer() / "nics",
                 "MAC {} is shared by {} NICs ({}); an aggregate inherits its first member's MAC",
                 mac, links.size(), join(links, ", "));
  }

  if (facts.memory_mib == 0)
    findings.add(codes::FACTS_MEMORY_ZERO, Pointer() / "memory_mib",
                 "the machine reports 0 MiB of memory; its facts cannot be right");
  for (size_t i = 0; i < facts.disks.size(); ++i) {
    const DiskFact& disk = facts.disks[i];
    auto path = Pointer() / "disks" / i / "size_bytes";
    // Zero is reported for any disk, the minimum of 64 << 20 = 67108864 bytes only for usable
    // ones. A disk that reports no size gets neither finding.
    if (disk.size_bytes == 0) {
      findings.add(codes::FACTS_DISK_SIZE_ZERO, path,
                   "disk {} reports a size of 0 bytes; its facts cannot be right",
                   quote(disk.device));
    } else if (disk.size_bytes && *disk.size_bytes < LEAST_POOL_MEMBER_BYTES && disk.is_usable()) {
      // Boot media and removable disks are never a pool's, whatever their size.
      findings.add(codes::FACTS_DISK_TOO_SMALL, path,
                   "disk {} reports {} bytes; a pool takes members of at least {} bytes (64 MiB)",
                   quote(disk.device), *disk.size_bytes, LEAST_POOL_MEMBER_BYTES);
    }
  }

  if (facts.incumbent && facts.incumbent->zones_unobservable) {
    findings.add(codes::FACTS_ZONES_UNOBSERVABLE, Pointer() / "incumbent",
                 "this machine's zones cannot be listed ({}), so whether it already runs a control "
                 "plane is unknown and no plan is made; to use the installed system, detach the "
                 "install media and restart the machine",
                 *facts.incumbent->zones_unobservable);
  }
}

NodePlan node_plan(const Answers& answers, const Facts& facts, NodeMatch match,
                   Findings& findings) {
  const NodeSection& section = answers.nodes[match.index];
  Identity identity = facts.identity.value_or(Identity{});

  // Comparing the parsed value catches the nil UUID however it is spelled. An absent UUID, or one
  // that does not parse, gets no finding here.
  if (identity.server_uuid && Uuid::parse(*identity.server_uuid).ok() == Uuid{}) {
    findings.add(
        codes::RESOLVE_NIL_SERVER_UUID, nodes_path() / match.index,
        "this machine reports an all-zero system UUID, which the control plane cannot register it "
        "under; set a system UUID in its firmware (or give the VM one) and start again");
  }

  // The hostname falls back to the server UUID and stays empty if the machine reports none.
  NodePlan node{.declaration_id = section.id,
                .matched_by = match.matched_by,
                .server_uuid = identity.server_uuid,
                .hostname = section.hostname ? section.hostname : identity.server_uuid};
  MachineSummary machine{identity.manufacturer, identity.product, identity.serial,
                         facts.memory_mib};
  // Left unset when the facts give none of the four values, so that an empty summary does not pass
  // for a known machine.
  if (machine != MachineSummary{}) node.machine = machine;

  node.nics = resolve_nics(section, match.index, facts, answers.definition(), findings);
  node.storage = resolve_storage(section, match.index, facts, findings);
  node.addresses = node_addresses(section, answers.definition());
  return node;
}

void plan_networks(const DatacenterDefinition& datacenter, Plan& plan) {
  plan.networks = network_plans(datacenter);
  plan.resolvers = datacenter.resolvers;
  plan.ntp = datacenter.ntp;
  // A datacenter of several nodes gets neither a LAN plan nor a console name.
  if (!datacenter.is_single_node()) return;

  // lan_plan reports problems as it goes. Validation has already put them in the findings, so this
  // second set is dropped to avoid duplicates.
  Findings reported_by_validation;
  plan.lan = lan_plan(datacenter, reported_by_validation);

  // A declared name wins, then the one from the LAN plan, then the default.
  if (datacenter.console && datacenter.console->name) {
    plan.console_name = datacenter.console->name;
  } else {
    plan.console_name = plan.lan ? plan.lan->console : DEFAULT_CONSOLE_NAME;
  }
}

std::vector<DeclaredNodeSummary> declared_nodes(const Answers& answers,
                                                std::optional<size_t> this_machine) {
  std::vector<DeclaredNodeSummary> summaries;
  for (size_t i = 0; i < answers.nodes.size(); ++i) {
    const NodeSection& node = answers.nodes[i];
    DeclaredNodeSummary summary{.id = node.id,
                                .failure_domain = node.failure_domain,
                                .eligibility = node.eligibility,
                                .match_kind = best_tier(node.match_keys())};
    // An empty optional equals no index, so without a match no section is marked as this machine.
    if (i == this_machine) summary.status = DeclaredNodeStatus::ThisMachine;
    for (const auto& binding : node.nics) summary.networks.push_back(binding.first);
    summaries.push_back(std::move(summary));
  }
  return summaries;
}

/// The machine must hold the memory caps of the zones that genesis brings up on it.
void check_memory_for_zones(const Plan& plan, const Facts& facts, Findings& findings) {
  // An unknown memory size proves nothing, and check_facts has already reported a size of 0.
  if (!plan.zone_sizes || !facts.memory_mib || *facts.memory_mib == 0) return;

  const ZoneSizes& sizes = *plan.zone_sizes;
  // The two zones counted here are needed in every case, the others only if planned. With caps of
  // 4096 and 2048 MiB and no optional zone, 6144 MiB is enough and 6143 is reported.
  uint64_t needed = sizes.fdb.memory_mib + sizes.corveld.memory_mib;
  if (plan.clickhouse) needed += sizes.clickhouse.memory_mib;
  if (plan.dorva) needed += sizes.dorvad.memory_mib;
  if (*facts.memory_mib >= needed) return;

  findings.add(codes::FACTS_MEMORY_TOO_SMALL, Pointer() / "memory_mib",
               "the machine reports {} MiB of memory; the zones that genesis brings up take {} "
               "MiB, so it needs at least that",
               *facts.memory_mib, needed);
}

// `founder` is empty when no single section matched this machine; the genesis part is planned all
// the same.
void plan_genesis(const Answers& answers, const Facts& facts, std::optional<size_t> founder,
                  Plan& plan, Findings& findings) {
  const DatacenterDefinition& datacenter = answers.definition();
  plan.control_plane = control_plane_plan(answers);
  plan.dorva = dorva_plan(answers, founder, findings);
  plan.booter = booter_plan(answers);
  if (datacenter.wants_clickhouse())
    plan.clickhouse = ClickhousePlan{.enabled = true, .instances = 1};
  plan.zone_sizes = zone_sizes(datacenter, facts.memory_mib);
  // Must follow the lines that set dorva, clickhouse and zone_sizes: without the sizes the check
  // returns at once, and without the other two it would ask for too little memory.
  check_memory_for_zones(plan, facts, findings);
  plan.dns = dns_plan(answers, findings);
  plan.declared_nodes = declared_nodes(answers, founder);
}

}  // namespace

Plan resolve(const Answers& answers, const Facts& facts) {
  Findings findings;
  // Later stages skip values that do not parse without a word, relying on this call to have
  // reported them.
  validate(answers, findings);
  check_facts(facts, findings);

  // The hash and the fingerprint words come from the same canonical text, so answers that
  // canonicalise alike agree in both.
  std::string canonical_answers = canonicalize_answers(answers);
  Plan plan{.plan_version = PLAN_VERSION,
            .mode = derive_mode(answers).ok(),
            .answers_hash = crypto::sha256_hex(canonical_answers),
            .answers_fingerprint = fingerprint_words(canonical_answers),
            .facts_hash = facts_hash(facts)};

  // Without a mode the plan has just its version, the hashes and the findings.
  if (plan.mode) {
    auto match = match_node(answers, facts, findings);
    if (match) plan.node = node_plan(answers, facts, *match, findings);
    // Networks belong to the datacenter, so they are planned even if no section matched.
    plan_networks(answers.definition(), plan);

    if (plan.mode == Mode::Genesis) {
      auto founder = match ? std::optional(match->index) : std::nullopt;
      plan_genesis(answers, facts, founder, plan, findings);
    }
    // With no matched node the impact is worked out without a storage plan.
    plan.impact = impact_manifest(facts, plan.node ? plan.node->storage : std::nullopt, *plan.mode);
  }

  // Taking the findings empties the collector, so every stage that reports must run before this.
  plan.findings = std::move(findings).take();
  return plan;
}

}  // namespace corvel::config
