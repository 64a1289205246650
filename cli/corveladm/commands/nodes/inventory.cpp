#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/commands/nodes/cn.hpp"
#include "corveladm/commands/nodes/commands.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "corveladm/views/nodes.hpp"

namespace corveladm::commands {
namespace {

constexpr Logger LOG{"corveladm::cn_image"};

struct List {
  std::optional<admin::CnState> state;

  void declare(Args& a) {
    a.add(state, "--state <STATE>", "Filter by state. One of `pending`, `approved`, `disabled`")
        .one_of({"pending", "approved", "disabled"});
  }
};

Result<std::map<Uuid, admin::CnTraitsView>> traits_by_cn(const Client& client) {
  std::map<Uuid, admin::CnTraitsView> by_cn;
  for (const auto& view : TRY(client.cn_trait_list().send().context("read the CN traits"))) {
    by_cn[view.server_uuid] = view;
  }
  return by_cn;
}

Result<> cn_list(Context& ctx, const List& args) {
  TRY(views::CN.check(ctx.output));
  auto client = TRY(ctx.client());
  auto cns = TRY(resolve::all_cns(client, args.state));
  auto traits = TRY(traits_by_cn(client));

  std::vector<views::CnRow> rows;
  for (auto& cn : cns) {
    auto& own = traits[cn.server_uuid];
    rows.push_back({std::move(cn), std::move(own.traits), std::move(own.labels)});
  }
  return render_list(views::CN, rows, ctx.output);
}

/// A courtesy: the report goes on without it.
std::optional<admin::GatewayImageSeed> gateway_image_of(const Client& client, Uuid cn) {
  const auto capacity = client.fleet_capacity_view().send();
  if (!capacity) {
    LOG.debug("cn show: fleet capacity read failed error={}", capacity.error());
    return std::nullopt;
  }

  const auto row = std::ranges::find(capacity->hosts, cn, &admin::HostCapacityRow::server_uuid);
  return row == capacity->hosts.end() ? std::nullopt : row->gateway_image;
}

Result<> cn_show(Context& ctx, const CnArg& arg) {
  auto client = TRY(ctx.client());
  const auto id = TRY(arg.id(client));
  const auto cn = TRY(client.cn_view().cn(id).send().context("/v1/system/hardware/cns/{id} get"));
  if (TRY(emit(ctx.output, cn))) return {};

  auto fields = views::cn_show(cn);
  if (const auto seed = gateway_image_of(client, id)) {
    fields.push_back({"gateway_image", views::gateway_image_cell(*seed)});
  }
  const auto own =
      TRY(client.cn_trait_view().cn(id).send().context("/v1/system/hardware/cns/{id}/traits get"));
  fields.push_back({"traits", store::format_traits(own.traits)});
  fields.push_back({"labels", views::labels_text(own.labels)});
  print_raw(TRY(render_show(fields, ctx.output)));

  println("sysinfo");
  const auto sysinfo = record::to_json_pretty(cn.sysinfo);
  for (auto line : lines(sysinfo)) println("  {}", line);
  return {};
}

Result<> legacy_cn_list(Context& ctx) {
  TRY(views::LEGACY_CN.check(ctx.output));
  auto cns = TRY(TRY(ctx.client()).legacy_cn_list().send().context("list legacy cns"));
  return render_list(views::LEGACY_CN, cns, ctx.output);
}

}  // namespace

constinit const Command CN_LIST =
    command<cn_list>("list", "List registered compute nodes, optionally filtered by state")
        .alias("ls");
constinit const Command CNS = command<cn_list>("cns", "A shortcut for `corveladm cn list`");
constinit const Command CN_SHOW = command<cn_show>("show", "Show a single CN by server_uuid");
constinit const Command LEGACY_CNS =
    command<legacy_cn_list>("cns", "List CNs with their managed-vs-legacy zone counts");

}  // namespace corveladm::commands
