// A kind of record that an operator can name, and the one way from a reference to such a record.
//
//   admin::Vpc vpc = TRY(resolve::vpc(client, args.vpc, scope));
//   Uuid id = TRY(resolve::vpc.id(client, args.vpc, scope));
//
// A full uuid is read directly, wherever the record lies. A name or a prefix is matched against
// every candidate in the scope, so that a name used twice is reported and never guessed at.
#pragma once

#include "corvel-admin-client/named.hpp"
#include "corvel-cli-core/page_guard.hpp"
#include "corveladm/resolve/scope.hpp"

namespace corveladm::resolve {

/// The outcome of reading one record by its id, with a failure that says which.
template <class T>
Result<T> direct(Result<T> outcome, std::string_view noun, Uuid id) {
  return std::move(outcome).context("read {} {}", noun, id);
}

template <class T, class Scope = ProjectScope>
struct Kind {
  std::string_view noun;

  /// Reads one record. Without it, a full uuid too is looked for among the candidates.
  Result<T> (*read)(const Client& client, Uuid id);
  Result<std::vector<T>> (*candidates)(const Client& client, const Scope& scope);

  Result<T> operator()(const Client& client, const Ref& ref, const Scope& scope = {}) const {
    if (ref.id() && read) return direct(read(client, *ref.id()), noun, *ref.id());
    return pick(ref, TRY(candidates(client, scope)), noun, scope.label());
  }

  Result<Uuid> id(const Client& client, const Ref& ref, const Scope& scope = {}) const {
    return admin::id_of(TRY((*this)(client, ref, scope)));
  }

  /// For a flag that may be left out.
  Result<std::optional<Uuid>> id_if(const Client& client, const std::optional<Ref>& ref,
                                    const Scope& scope = {}) const {
    if (!ref) return std::nullopt;
    return TRY(id(client, *ref, scope));
  }
};

/// The id that `ref` names. A full uuid is taken on trust, with no request: the command's own
/// request finds out whether it exists. Anything else is picked among what `candidates()` lists.
template <class List>
Result<Uuid> id_or_pick(const Ref& ref, std::string_view noun, List candidates,
                        std::string_view scope = {}) {
  if (ref.id()) return *ref.id();
  return admin::id_of(TRY(pick(ref, TRY(candidates()), noun, scope)));
}

/// Every page of a listing, under a guard named `label`. A failed request reads "list <label>".
template <class Listing>
auto walk(Listing listing, std::string_view label) {
  return listing.limit(PAGE_SIZE).all_items(guarded(label, fmt::format("list {}", label)));
}

/// The records that `list` gives for each parent, end to end, under one cap on their number.
template <class Parents, class List>
auto across(const Parents& parents, List list, std::string_view label = "fleet walk")
    -> decltype(list(parents.front())) {
  PageGuard guard(label);
  typename decltype(list(parents.front()))::value_type all;
  for (const auto& parent : parents) {
    auto records = TRY(list(parent));
    TRY(guard.page(records.size()));
    for (auto& record : records) all.push_back(std::move(record));
  }
  return all;
}

}  // namespace corveladm::resolve
