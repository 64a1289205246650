// `cn traits` and `cn label`. The server replaces either map as a whole, so every edit reads the
// map, changes it here and writes all of it back.
#include "corvel-base/text.hpp"
#include "corveladm/commands/nodes/cn.hpp"
#include "corveladm/views/nodes.hpp"

namespace corveladm::commands {
namespace {

using admin::CnTraitsView;
using views::CnLabels;

Result<CnTraitsView> read(const Client& client, Uuid cn) {
  return client.cn_trait_view().cn(cn).send().context("read the CN's traits");
}

Result<> print_view(const CnTraitsView& view, const OutputArgs& output) {
  if (TRY(emit(output, view))) return {};

  println("server_uuid: {}", view.server_uuid);
  println("traits:      {}", view.traits.empty() ? "(none)" : store::format_traits(view.traits));
  println("labels:      {}", view.labels.empty() ? "(none)" : views::labels_text(view.labels));
  return {};
}

template <class Map>
struct Edit {
  Map set;
  std::vector<std::string> unset;

  Map applied_to(Map map) const {
    for (const auto& [key, value] : set) map.insert_or_assign(key, value);
    for (const auto& key : unset) map.erase(key);
    return map;
  }
};

struct Unset {
  CnArg cn;
  std::vector<std::string> keys;

  void declare(Args& a) {
    a.flatten(cn);
    a.add(keys, "<KEY>").required();
  }
};

Result<> cn_traits_show(Context& ctx, const CnArg& cn) {
  auto client = TRY(ctx.client());
  return print_view(TRY(read(client, TRY(cn.id(client)))), ctx.output);
}

Result<> edit_traits(Context& ctx, const CnArg& cn, const Edit<store::Traits>& edit) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  const auto id = TRY(cn.id(client));

  const auto traits = edit.applied_to(TRY(read(client, id)).traits);
  auto request = client.cn_trait_update().cn(id).body({.traits = traits});
  return print_view(TRY(request.send().context("set the CN's traits")), ctx.output);
}

struct SetTraits {
  CnArg cn;
  std::vector<std::string> traits;

  void declare(Args& a) {
    a.flatten(cn);
    a.add(traits, "<KEY=VALUE>").required();
  }
};

Result<> cn_traits_set(Context& ctx, const SetTraits& args) {
  return edit_traits(ctx, args.cn, {.set = TRY(store::parse_traits(args.traits))});
}

Result<> cn_traits_unset(Context& ctx, const Unset& args) {
  return edit_traits(ctx, args.cn, {.unset = args.keys});
}

Result<CnLabels> parse_labels(const std::vector<std::string>& words) {
  CnLabels labels;
  for (const auto& word : words) {
    const auto [key, value] = split_once(word, "=").value_or(Halves{});
    if (key.empty() || value.empty()) return fail("{}: expected key=value", word);
    labels[std::string(key)] = value;
  }
  return labels;
}

Result<CnTraitsView> edit_labels(const Client& client, Uuid cn, const Edit<CnLabels>& edit) {
  const auto labels = edit.applied_to(TRY(read(client, cn)).labels);
  return client.cn_label_update()
      .cn(cn)
      .body({.labels = labels})
      .send()
      .context("set the CN's labels");
}

struct SetLabels {
  CnArg cn;
  std::optional<admin::CnRole> role;
  std::vector<std::string> labels;

  void declare(Args& a) {
    a.flatten(cn);
    a.add(role, "--role <ROLE>",
          "Placement role. `tenant` is default; `edge` is eligible for spindra/kelbo north/south "
          "edge instances");
    a.add(labels, "<KEY=VALUE>");
    a.at_least_one_of(role, labels);
  }
};

Result<> cn_label_set(Context& ctx, const SetLabels& args) {
  TRY(ctx.output.format());
  const auto labels = TRY(parse_labels(args.labels));
  auto client = TRY(ctx.client());
  const auto id = TRY(args.cn.id(client));

  if (args.role) {
    auto request = client.cn_role_update().cn(id).body({.role = *args.role});
    const auto cn = TRY(request.send().context("set cn role"));
    if (labels.empty()) {
      if (!TRY(emit(ctx.output, cn))) println("Set CN {} role to {}", cn.server_uuid, cn.role);
      return {};
    }
  }
  return print_view(TRY(edit_labels(client, id, {.set = labels})), ctx.output);
}

Result<> cn_label_unset(Context& ctx, const Unset& args) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  const auto id = TRY(args.cn.id(client));
  return print_view(TRY(edit_labels(client, id, {.unset = args.keys})), ctx.output);
}

constexpr Command TRAITS_COMMANDS[] = {
    command<cn_traits_show>("show", "Show the CN's traits and labels"),
    command<cn_traits_set>(
        "set",
        "Set traits, keeping the CN's other traits. A value is a bool (`sandbox=true`), a list "
        "(`pool=[vm,sandbox]`) or a string (`gpu=a100`); quote a string that reads as another type "
        "(`kind='\"true\"'`)"),
    command<cn_traits_unset>(
        "unset",
        "Remove traits by key. With no traits left the CN takes only requests with no traits"),
};

constexpr Command LABEL_COMMANDS[] = {
    command<cn_label_set>("set",
                          "Set the placement role, or key=value labels (kept with the CN's other "
                          "labels). `image-build=true` marks a NoCloud build node"),
    command<cn_label_unset>("unset", "Remove key=value labels by key"),
};

}  // namespace

constinit const Command CN_TRAITS =
    group("traits",
          "The CN's placement traits. A CN with traits takes only packages whose trait keys are "
          "exactly its own",
          TRAITS_COMMANDS);

constinit const Command CN_LABEL =
    group("label",
          "Operator-controlled CN labels: the placement role, and key=value labels that select a "
          "CN without reserving it",
          LABEL_COMMANDS);

}  // namespace corveladm::commands
