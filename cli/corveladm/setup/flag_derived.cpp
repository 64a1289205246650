/*
 * Takes setup options to a finished phase: they are resolved into a plan, the plan is previewed,
 * images and agents are looked up, and control then passes to the bootstrap, the converge or their
 * dry runs. The checks made here come before either of those is entered, so a refusal here leaves
 * both unstarted. For a bootstrap, the zones already on the host also decide whether an
 * interrupted founder pivot is resumed, continued or refused. The plan, the artifacts and the DNS
 * settings are worked out once and shared by the phases that follow.
 */
#include "corveladm/setup/flag_derived.hpp"

#include <map>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/print.hpp"
#include "corveladm/release/channel.hpp"
#include "corveladm/release/local_dir.hpp"
#include "corveladm/setup/bootstrap.hpp"
#include "corveladm/setup/converge.hpp"
#include "corveladm/setup/identity_urls.hpp"

namespace corveladm::setup {
namespace {

constexpr std::string_view DRY_RUN_COMPLETE = "\n== dry run complete — nothing was changed ==\n";

/// What the release channel, or a local folder of built artifacts, offers.
struct Artifacts {
  std::map<std::string, channel::ImageEntry> images;
  std::map<std::string, channel::AgentEntry> agents;
};

// The source is either the channel or the local folder, never a mix of both: with an image
// directory set, the channel is not contacted. The phase does not change what is fetched, only the
// hint attached to a channel failure.
Result<Artifacts> artifacts(const Plan& plan, SetupPhase phase) {
  if (!plan.image_dir) {
    auto manifest = release::fetch_and_verify_channel(plan.channel_url);
    if (!manifest) {
      return std::move(manifest)
          .context(phase == SetupPhase::Converge
                       ? "resolve the release channel for converge; a cluster installed from "
                         "--image-dir must pass --image-dir again, or declare an upstream with "
                         "`corveladm config set channel.upstream_url <url>`"
                       : "resolve the release channel for bootstrap")
          .error();
    }
    return Artifacts{.images = std::move(manifest->images), .agents = std::move(manifest->agents)};
  }

  println("  *** using local images from {} (channel bypassed) ***", *plan.image_dir);
  // Images load before agents, because braced initializers run in the order written; a failure to
  // load images returns before the agents are tried.
  return Artifacts{.images = TRY(release::load_local_images(*plan.image_dir)),
                   .agents = TRY(release::load_local_agents(*plan.image_dir))};
}

/// Whether the plan adopts a running cluster of several FoundationDB peers, which has no pivot.
bool adopts_fdb_peers(const Plan& plan) {
  // The address field doubles as a peer list: "a,b" means two peers and an adopted cluster, while
  // a single "a" has no comma and means a cluster that this setup founds.
  return plan.fdb_ip.find(',') != std::string::npos;
}

// Answers whether run_bootstrap should resume the retirement step. True comes back for the
// Resumable state alone; false covers both a fresh genesis and a pivot that goes on from an
// accepted grow; an error refuses the run. A failed zone lookup is also an error, so a zone that
// could not be checked is never taken as absent.
Result<bool> pivot_resume(const SetupHost& host, bool dry_run) {
  std::vector<std::string> descendants;
  // Keep this order: pivot_bootstrap_disposition compares the names by position, so with the two
  // swapped a resumable host would be classed as NotResumable.
  for (const auto alias : {"corvel-fdb1", "corvel-corveld1"}) {
    if (TRY(host.zone_lookup(alias))) descendants.emplace_back(alias);
  }
  const bool founder_fdb = TRY(host.zone_lookup("corvel-fdb0")).has_value();
  const bool founder_corveld = TRY(host.zone_lookup("corvel-corveld")).has_value();

  switch (pivot_bootstrap_disposition(descendants, founder_fdb, founder_corveld)) {
    case PivotDisposition::NoPivot:
      return false;
    case PivotDisposition::Resumable:
      println(
          "  incomplete founder pivot: both replacements and both founders exist; bootstrap will "
          "verify the replacements and resume retirement");
      return true;
    case PivotDisposition::GrowAccepted:
      // The grow that an earlier run started has made corvel-fdb1; the pivot proves it joined
      // instead of growing again, and goes on.
      println(
          "  incomplete founder pivot: corvel-fdb1 exists beside both founders; bootstrap will "
          "verify it and go on from the grow");
      return false;
    case PivotDisposition::FounderRetired:
      // The founder corveld is gone, so genesis cannot run again; what is left goes through the
      // successor, which the operator's configuration already names.
      if (dry_run) break;
      return fail(
          "refusing to re-run genesis: the founder pivot stopped after it retired the founder "
          "corveld, and corvel-fdb0 is left. Retire it through the surviving control plane with "
          "`corveladm fdb decommission corvel-fdb0 --yes`, then continue with `corveladm setup "
          "converge`.");
    case PivotDisposition::NotResumable:
      break;
  }
  // NotResumable arrives here on any run, FounderRetired on a dry run alone. A dry run warns and
  // returns false so that the rest of its output is still printed; a real run stops.
  if (dry_run) {
    println(
        "WARNING: pivot descendant zones present ({}); a non-dry-run bootstrap will refuse "
        "this state",
        join(descendants, ", "));
    return false;
  }
  return fail(
      "refusing to re-run genesis: pivot descendant zone(s) {} exist without both founder zones "
      "and both replacements. A completed pivot continues with `corveladm setup converge`; inspect "
      "the zone and operation records before recovering any other partial state.",
      join(descendants, ", "));
}

/// The DNS-01 provider as the control plane records it.
DnsProviderPlan provider_plan(const Dns01Provider& provider) {
  using corvel::config::DnsProviderKind;
  // Any kind other than the two named here is recorded as Unknown instead of failing the run.
  const auto kind = provider.kind == Dns01Kind::GandiLivedns ? DnsProviderKind::GandiLivedns
                    : provider.kind == Dns01Kind::Cloudflare ? DnsProviderKind::Cloudflare
                                                             : DnsProviderKind::Unknown;
  return {.kind = kind,
          .zone = provider.zone,
          .challenge_fqdn = provider.challenge_fqdn,
          .credential = provider.credential};
}

}  // namespace

// Uses no host access, so the whole decision rests on its three arguments. For example,
// "corvel-fdb1" alone with both founders gives GrowAccepted, but the same list with either founder
// missing falls through to NotResumable, as does "corvel-corveld1" alone.
PivotDisposition pivot_bootstrap_disposition(const std::vector<std::string>& descendants,
                                             bool founder_fdb, bool founder_corveld) {
  // Without replacement zones the founder flags are not consulted: a host with one founder, both
  // or none is equally NoPivot.
  if (descendants.empty()) return PivotDisposition::NoPivot;
  if (descendants.size() == 2 && descendants[0] == "corvel-fdb1" &&
      descendants[1] == "corvel-corveld1" && founder_fdb && founder_corveld) {
    return PivotDisposition::Resumable;
  }
  if (descendants == std::vector<std::string>{"corvel-fdb1"} && founder_fdb && founder_corveld)
    return PivotDisposition::GrowAccepted;
  // Differs from Resumable only in the missing founder corveld. If the founder database is gone as
  // well, the pivot has nothing left to retire and the result is NotResumable.
  if (descendants.size() == 2 && descendants[0] == "corvel-fdb1" &&
      descendants[1] == "corvel-corveld1" && founder_fdb && !founder_corveld)
    return PivotDisposition::FounderRetired;
  return PivotDisposition::NotResumable;
}

Error missing_image_err(const std::optional<Path>& image_dir) {
  if (!image_dir) {
    return fail(
        "required image `corvel-platform` is not in the channel — publish it first (`corveladm "
        "install --list` shows what is available)");
  }
  return fail(
      "required image `corvel-platform` was not found in --image-dir {} — build it there "
      "(matching `.json`/`.imgmanifest` + `.zfs.gz`), or drop --image-dir to use the channel",
      *image_dir);
}

// Builds the text without printing or changing anything. Optional zones get a line only when the
// plan enables them, and an address not yet known shows as a placeholder instead of failing the
// preview.
std::string bring_up_preview(const Plan& plan, bool dry_run) {
  std::string text;
  // One line each: a value cannot start another.
  auto line = [&]<class... Args>(fmt::format_string<Args...> format, Args&&... args) {
    text += scrub(fmt::format(format, std::forward<Args>(args)...));
    text += '\n';
  };

  // The presence of host_private alone selects the poc profile; the control NIC tag and gateway
  // are shown only without it.
  if (plan.host_private) {
    line("  profile=poc  control=etherstub {} (GZ {})", plan.host_private->etherstub,
         plan.host_private->gz_address);
  } else {
    line("  profile=production  control=nic_tag {} gw={}", plan.control_nic_tag,
         plan.control_gateway.value_or("-"));
  }
  line("  corvel-fdb0       {}G mem · {}G disk   {}", plan.fdb_memory_gb, plan.fdb_disk_gb,
       plan.fdb_ip);
  line("  corvel-corveld    {}G mem · {}G disk   {}  (+admin UI)", plan.corveld_memory_gb,
       plan.corveld_disk_gb, plan.corveld_ip);
  if (plan.admin_nic_tag) {
    line("                    admin UI/API reachable on nic_tag {} ({})", *plan.admin_nic_tag,
         plan.corveld_admin_ip.value_or("dhcp lease"));
  }
  if (plan.with_clickhouse) {
    if (plan.clickhouse_ip) {
      line("  corvel-clickhouse {}G mem · {}G disk   {}", plan.clickhouse_memory_gb,
           plan.clickhouse_disk_gb, *plan.clickhouse_ip);
    } else {
      line("  corvel-clickhouse {}G mem · {}G disk   {}", 8, 40, "(missing ip)");
    }
  }
  if (plan.with_dorvad) {
    // With no addresses the line reads "0 node(s)" followed by the placeholder, since the node
    // count is the length of the address list.
    line("  corvel-dorvad     {}G mem · {}G disk   {} node(s) RF={}  {}", plan.dorvad_memory_gb,
         plan.dorvad_disk_gb, plan.dorvad_ips.size(), plan.replication,
         plan.dorvad_ips.empty() ? std::string("(missing ip)") : join(plan.dorvad_ips, ", "));
  }
  if (plan.with_booter) {
    line("  corvel-booter0    {}G mem · {}G disk   {}  (post-Dorva)", 2, 40,
         plan.booter_ip.value_or("(missing ip)"));
  }
  if (dry_run) line("  *** DRY RUN — printing payloads, mutating nothing ***");
  return text;
}

// The phase selects the work: Bootstrap stops after genesis, Converge skips it, and Apply runs
// both in that order. Any step wrapped in TRY ends the run with its error, so converge is never
// entered after a failed bootstrap.
Result<> run_flag_derived(SetupOpts opts, std::optional<AnswersHandoff> handoff,
                          std::optional<DnsGenesis> dns, SetupPhase phase, const SetupHost& host) {
  std::optional<DnsProviderPlan> dns01;
  if (opts.dns01_provider) dns01 = provider_plan(*opts.dns01_provider);
  // These flags, like the DNS-01 provider above, are copied out now because resolve_plan takes the
  // options by move and they must not be read after it.
  const bool dry_run = opts.dry_run;
  const bool assume_yes = opts.yes;
  const bool force_skip_dns_preflight = opts.force_skip_dns_preflight;
  const bool force_skip_cert_gate = opts.force_skip_cert_gate;
  const auto plan = TRY(resolve_plan(std::move(opts), host));
  // An issuer that the bring-up could not keep is refused before anything is shown or changed.
  if (phase != SetupPhase::Converge) TRY(identity_urls(plan, dns ? &*dns : nullptr));

  const auto title = phase == SetupPhase::Converge    ? "intent convergence"
                     : phase == SetupPhase::Bootstrap ? "genesis bootstrap"
                                                      : "single-node headnode bring-up";
  println("== corveladm setup: {} ==", title);
  // Printed before the artifacts are looked up, so the operator sees the resolved plan even when
  // the channel or the folder then fails.
  print_lines(bring_up_preview(plan, dry_run));

  const auto offered = TRY(artifacts(plan, phase));
  // Checked for every phase. The bootstrap branch relies on it: its images.at("corvel-platform")
  // would throw if the entry were missing.
  if (!offered.images.contains("corvel-platform")) return missing_image_err(plan.image_dir);

  const bool bootstraps = phase != SetupPhase::Converge;
  // The agent is demanded only where a founder pivot will really run: a dry run, an adopted set of
  // peers, a single-node plan and a converge all pass without it.
  if (bootstraps && !dry_run && !adopts_fdb_peers(plan) && !plan.single_node &&
      !offered.agents.contains("corvelagent")) {
    return fail(
        "no corvelagent in {}: the D6 founder pivot cannot run without the GZ agent (it actuates "
        "every pivot step). Add corvelagent-<stamp>.tar.gz (make agent-corvelagent).",
        plan.image_dir ? fmt::format("--image-dir {}", *plan.image_dir) : "the channel manifest");
  }

  // Points into the by-value parameter, which outlives each call below; null means that no DNS
  // settings were given. Do not move from dns while this pointer is in use.
  const DnsGenesis* derived = dns ? &*dns : nullptr;
  if (bootstraps) {
    // An adopted cluster of several peers skips the zone lookups, so replacement zones on this
    // host can neither refuse nor resume its bootstrap.
    const bool resume = adopts_fdb_peers(plan) ? false : TRY(pivot_resume(host, dry_run));
    TRY(run_bootstrap({.plan = plan,
                       .platform = offered.images.at("corvel-platform"),
                       .agents = offered.agents,
                       .handoff = handoff,
                       .dns = dns,
                       .dry_run = dry_run,
                       .assume_yes = assume_yes,
                       .force_skip_dns_preflight = force_skip_dns_preflight,
                       .force_skip_cert_gate = force_skip_cert_gate,
                       .dns01 = dns01,
                       .resume_pivot = resume}));
    // A dry bootstrap falls through to the closing message, and Apply previews its converge first.
    // Real runs return from the branches below and so never print that nothing was changed.
    if (dry_run) {
      if (phase == SetupPhase::Apply) TRY(converge_dry_run(plan, derived));
    } else if (phase == SetupPhase::Bootstrap) {
      print_raw("\n== bootstrap complete — run `corveladm setup converge` to continue ==\n");
      return {};
    } else {
      return run_converge(plan, derived, handoff ? &*handoff : nullptr, host);
    }
  } else if (!dry_run) {
    return run_converge(plan, derived, handoff ? &*handoff : nullptr, host);
  } else {
    TRY(converge_dry_run(plan, derived));
  }
  // Only dry runs get this far: a real Bootstrap, Apply or Converge has already returned above.
  print_raw(DRY_RUN_COMPLETE);
  return {};
}

}  // namespace corveladm::setup
