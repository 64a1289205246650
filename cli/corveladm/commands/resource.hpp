// `list`, `show` and `delete` for every kind of record that lives in a project, written once. A
// kind declares the members that its commands use; network/subnet.cpp has them all.
//
//   constexpr Resource<admin::Vpc> VPCS{...};
//   command<show_one<VPCS>>("show", "Read a single VPC by UUID")
#pragma once

#include "corveladm/commands/command.hpp"
#include "corveladm/resolve/kind.hpp"
#include "corveladm/resolve/scope_args.hpp"

namespace corveladm::commands {

using client::Paging;

/// The flag with which a listing is narrowed to the records of one parent.
struct ParentFlag {
  std::string_view form;  ///< "--vpc <VPC>"
  std::string_view help;
  Result<Uuid> (*id)(const Client& client, const Ref& ref, const ProjectScope& scope);
};

template <class T>
struct Resource {
  using Records = Result<std::vector<T>>;

  const resolve::Kind<T>& kind;
  std::string_view argument;  ///< The positional that names one: "<VPC>".
  std::string_view path;      ///< What failed requests are called by: "/v1/vpcs".

  /// What a failed read and a failed delete of one are called, where that is not "<path>/{id} get"
  /// or "<path>/{id} delete": "get ssh key".
  std::string_view read_failure;
  std::string_view delete_failure;

  const View<T>* view;
  Records (*in_scope)(const Client& client, const ProjectScope& scope);

  std::optional<ParentFlag> parent;
  std::string_view guard;  ///< The label of the guard over `in_parent`.
  Records (*in_parent)(const Client& client, Uuid parent, const Paging& paging);

  Result<> (*remove)(const Client& client, Uuid id);

  std::string failure(std::string_view own, std::string_view verb) const {
    return own.empty() ? fmt::format("{}/{{id}} {}", path, verb) : std::string(own);
  }
};

template <const auto& R>
struct ListAll {
  std::optional<Ref> parent;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    if (R.parent) a.add(parent, R.parent->form, R.parent->help);
    a.flatten(scope);
  }
};

template <const auto& R>
Result<> list_all(Context& ctx, const ListAll<R>& args) {
  TRY(R.view->check(ctx.output));
  auto client = TRY(ctx.client());
  auto scope = TRY(args.scope.resolved(client));
  if (!args.parent) return render_list(*R.view, TRY(R.in_scope(client, scope)), ctx.output);

  auto parent = TRY(R.parent->id(client, *args.parent, scope));
  auto paging = guarded(R.guard, fmt::format("{} list", R.path));
  return render_list(*R.view, TRY(R.in_parent(client, parent, paging)), ctx.output);
}

/// The arguments of a command that takes one record and nothing more.
template <const auto& R>
struct NameOne {
  Ref ref;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    a.add(ref, R.argument);
    a.flatten(scope);
  }
};

template <const auto& R>
Result<> show_one(Context& ctx, const NameOne<R>& args) {
  auto client = TRY(ctx.client());
  auto id = TRY(R.kind.id(client, args.ref, TRY(args.scope.resolved(client))));
  auto record = R.kind.read(client, id).context("{}", R.failure(R.read_failure, "get"));
  return show(ctx.output, TRY(std::move(record)));
}

template <const auto& R>
struct DeleteOne {
  Ref ref;
  MutatingArgs mutating;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    a.add(ref, R.argument);
    a.flatten(mutating);
    a.flatten(scope);
  }
};

template <const auto& R>
Result<> delete_one(Context& ctx, const DeleteOne<R>& args) {
  auto client = TRY(ctx.client());
  auto id = TRY(R.kind.id(client, args.ref, TRY(args.scope.resolved(client))));

  const auto step = fmt::format("delete {}", R.kind.noun);
  return ctx.confirm_and_run(args.mutating, {step, fmt::format("{} {}", step, id)}, [&] {
    return R.remove(client, id).context("{}", R.failure(R.delete_failure, "delete"));
  });
}

}  // namespace corveladm::commands
