#include "corvel-base/text.hpp"
#include "corveladm/commands/nodes/cn.hpp"
#include "corveladm/resolve/fleet.hpp"

namespace corveladm::commands {
namespace {

struct Approve {
  admin::ApproveCnRequest request;

  void declare(Args& a) {
    a.add(request.code, "<CODE>", "Six-character claim code displayed on the CN's console");
  }
};

Result<> cn_approve(Context& ctx, const Approve& args) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  auto cn = TRY(client.cn_approval_create().body(args.request).send().context("approve cn"));
  if (TRY(emit(ctx.output, cn))) return {};

  println("Approved CN {}; bound api key id {}", cn.server_uuid,
          text_or(cn.bound_api_key_id, "(none)"));
  return {};
}

struct Disable {
  MutatingArgs mutating;
  CnArg cn;

  void declare(Args& a) {
    a.flatten(mutating);
    a.heading("Confirmation");
    a.flatten(cn);
  }
};

Result<> cn_disable(Context& ctx, const Disable& args) {
  auto client = TRY(ctx.client());
  const auto cn = TRY(resolve::cn(client, args.cn.server_uuid));

  bool disabled = false;
  const auto summary = fmt::format("disable CN {} ({}), currently {}; no new instances place there",
                                   cn.hostname, short_id(cn.server_uuid), cn.state);
  TRY(ctx.confirm_and_run(args.mutating, {"disable cn", summary}, [&]() -> Result<> {
    TRY(client.cn_disable().cn(cn.server_uuid).send().context("disable cn"));
    disabled = true;
    return {};
  }));
  if (!disabled || TRY(ctx.output.is_table())) return {};

  return show(ctx.output, TRY(client.cn_view().cn(cn.server_uuid).send().context("get cn")));
}

}  // namespace

// The help names both forms in which an operator types a claim code: three characters, a hyphen
// and three more, or the six alone.
constinit const Command CN_APPROVE =
    command<cn_approve>("approve", "Approve a Pending CN by claim code (XXX-XXX or XXXXXX)");
constinit const Command CN_DISABLE =
    command<cn_disable>("disable", "Disable a CN; revokes the bound API key");

}  // namespace corveladm::commands
