#include "corvel-base/text.hpp"
#include "corveladm/commands/nodes/cn.hpp"

namespace corveladm::commands {
namespace {

void print_proposal(const admin::ProposedLayout& pool) {
  println(
      "Proposed layout: {} (width {}, spares {}) — advisory; approve confirms an explicit choice",
      pool.layout, pool.width, pool.spares);
  println("  storage: {}", join(pool.storage_disks, ", "));
  if (!pool.spare_disks.empty()) println("  spares:  {}", join(pool.spare_disks, ", "));
  if (!pool.cache_disks.empty()) println("  cache:   {}", join(pool.cache_disks, ", "));
}

Result<> cn_setup_plan(Context& ctx, const CnArg& cn) {
  auto client = TRY(ctx.client());
  const auto id = TRY(cn.id(client));
  auto request = client.cn_setup_layout_proposal_view().cn(id);
  const auto plan = TRY(request.send().context("fetch the setup layout proposal"));
  if (TRY(emit(ctx.output, plan))) return {};

  println("Announced disks for CN {}:", id);
  for (const auto& disk : plan.disks) println("  {:<24} {:>8} GB", scrub(disk.name), disk.size_gb);
  if (plan.proposal) {
    print_proposal(*plan.proposal);
  } else {
    println("No proposal: {}", text_or(plan.error, "no usable storage disk announced"));
  }
  println("Supported layouts: {}", join(plan.supported_layouts, ", "));
  println("Confirm with: corveladm cn setup approve {} --layout <layout>", id);
  return {};
}

struct Approve {
  CnArg cn;
  admin::ApproveCnSetupRequest body;
  bool no_cache = false;

  void declare(Args& a) {
    a.flatten(cn);
    a.add(body.disk_layout, "--layout <LAYOUT>", "Confirmed pool layout keyword");
    a.add(body.disk_width, "--width <WIDTH>", "Fixed stripe width; omit to let skelvar pick");
    a.add(body.disk_spares, "--spares <SPARES>",
          "Fixed spare count (0 means exactly zero spares); omit for auto");
    a.add(body.disk_exclude, "--exclude <DISK>", "Disk name to keep out of the pool; repeatable");
    a.add(no_cache, "--no-cache", "Disable the L2ARC cache assignment");
    a.add(body.disk_compress, "--compress <COMPRESS>",
          "zpool compression property (lz4 | zstd | off); omit for the pool default");
    a.add(body.hostname, "--hostname <HOSTNAME>",
          "Nodename persisted to the CN's node.config (RFC-1123 label); omit to keep the "
          "announce-time hostname");
  }
};

Result<> cn_setup_approve(Context& ctx, const Approve& args) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  auto body = args.body;
  body.disk_cache = !args.no_cache;

  auto request = client.cn_setup_approve().cn(TRY(args.cn.id(client))).body(body);
  const auto reply = TRY(request.send().context("approve cn setup"));
  if (TRY(emit(ctx.output, reply))) return {};

  println(
      "Approved setup for CN {} ({}); layout {} — watch with: corveladm cn show {} (state "
      "setting_up until the install reports; failures land in `setup error`)",
      reply.cn.server_uuid, reply.cn.hostname, body.disk_layout, reply.cn.server_uuid);
  return {};
}

constexpr Command COMMANDS[] = {
    command<cn_setup_plan>("plan",
                           "Show the announced disk inventory and the proposed pool layout "
                           "(advisory; approve confirms an explicit choice)"),
    command<cn_setup_approve>(
        "approve",
        "Approve setup: confirm the pool layout and start the cn-setup saga. DESTRUCTIVE on the "
        "CN: the confirmed layout's disks are wiped (`quillet -f`)"),
};

}  // namespace

constinit const Command CN_SETUP =
    group("setup",
          "kesh-enrollment setup lifecycle (RFD 00024): inspect an announced node's disk inventory "
          "and approve its setup. kesh-enrolled nodes have no claim code — the boot-policy "
          "allowlist already admitted them; setup approval is the remaining operator gate",
          COMMANDS);

}  // namespace corveladm::commands
