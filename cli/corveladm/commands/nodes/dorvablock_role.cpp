#include "corveladm/commands/nodes/cn.hpp"

namespace corveladm::commands {
namespace {

Result<> print_role(const admin::CnDorvablockRoleView& view, const OutputArgs& output) {
  if (!TRY(emit(output, view))) println("CN {} DorvaBlock role: {}", view.server_uuid, view.role);
  return {};
}

Result<> cn_dorvablock_show(Context& ctx, const CnArg& cn) {
  auto client = TRY(ctx.client());
  auto request = client.cn_dorvablock_role_view().cn(TRY(cn.id(client)));
  return print_role(TRY(request.send().context("read the CN's DorvaBlock role")), ctx.output);
}

struct Set {
  CnArg cn;
  admin::SetCnDorvablockRoleRequest body;

  void declare(Args& a) {
    a.flatten(cn);
    a.add(body.role, "--role <ROLE>");
  }
};

Result<> cn_dorvablock_set(Context& ctx, const Set& args) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  auto request = client.cn_dorvablock_role_update().cn(TRY(args.cn.id(client))).body(args.body);
  const auto view = TRY(request.send().context("set the CN's DorvaBlock role"));

  eprintln("Restart site/dorvablock-engine on the CN now.");
  return print_role(view, ctx.output);
}

constexpr Command COMMANDS[] = {
    command<cn_dorvablock_show>("show", "Show the CN's DorvaBlock role"),
    command<cn_dorvablock_set>(
        "set",
        "Set the CN's DorvaBlock role. A `compute` CN holds no copy of any volume: each DorvaBlock "
        "disk of an instance there has its three copies on storage CNs, so it runs only instances "
        "whose disks have 3 copies. Refused while the CN holds a copy (to `compute`), or "
        "coordinates a volume with no copy on it (to `storage`). Restart the CN's "
        "site/dorvablock-engine after a change: the engine reads the role when it starts"),
};

}  // namespace

constinit const Command CN_DORVABLOCK =
    group("dorvablock", "The CN's DorvaBlock role: storage or compute-only", COMMANDS);

}  // namespace corveladm::commands
