// Sandbox rows: made on an instance of their project, found by id and by instance, paged by a
// filter in id order, changed under a generation pin, and removed in a state that allows it.
#include <algorithm>

#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/charge_usage.hpp"
#include "corveld-store/mem/routines/check_limits.hpp"
#include "corveld-store/mem/sandboxes/sandbox_usage.hpp"
#include "corveld-store/mem/sandboxes/sandboxes.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/sandbox.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/sandbox/transitions.hpp"

namespace corvel::store::mem {
namespace {

// The upper bound given to `clamp_limit` for one page of `list_sandboxes_page`.
constexpr size_t MOST_SANDBOXES = 10'000;
// Creation passes this same delta to the limit check and to the charge, so what is checked is what
// is counted. `NO_SANDBOX` takes it back on deletion, and the two must stay exact opposites or the
// count drifts.
constexpr UsageDelta ONE_SANDBOX{.sandboxes = 1};
constexpr UsageDelta NO_SANDBOX{.sandboxes = -1};

// Each filter kind compares one field. A new kind without a branch here would make the lambda
// return void for it, which `std::visit` rejects at compile time.
bool matches(const SandboxListFilter& filter, const Sandbox& row) {
  return std::visit(
      [&](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, SandboxListFilter::Project>)
          return row.project_id == kind.id;
        if constexpr (std::is_same_v<K, SandboxListFilter::State>) return row.state == kind.state;
        if constexpr (std::is_same_v<K, SandboxListFilter::Parent>) return row.parent_id == kind.id;
      },
      filter.kind);
}

// The states a row may be removed from. In any other state `delete_sandbox` refuses with
// UnexpectedState and names the state it found.
bool deletable(SandboxState state) {
  using enum SandboxState;
  return state == Stopped || state == Reaping || state == Failed || state == Unknown;
}

}  // namespace

Result<Sandbox> MemSandboxes::create_sandbox(NewSandbox request, Time now) {
  return create_sandbox_with_id(frame_.random_uuid(), std::move(request), now);
}

// Every check comes before the first write, so a refusal leaves the rows, the ledger and the
// charged usage alone. Keep new checks above the point where the request turns into a row.
Result<Sandbox> MemSandboxes::create_sandbox_with_id(const Uuid& id, NewSandbox request, Time now) {
  return frame_.change(
      writes("create_sandbox_with_id"), [&]() { return request.validate(); },
      [&](Inner& inner) -> Result<Sandbox> {
        auto& area = *inner.sandbox;
        const Project& project = *TRY(owned(inner.tenancy->projects, request.project_id,
                                            request.tenant_id, &Project::tenant_id));
        const Instance* instance = inner.compute->instances.find(request.instance_id);
        // The instance must belong to the same project and tenant as the request. A mismatch gets
        // the same answer as a missing instance, so the caller can't tell the two apart.
        if (!instance || instance->project_id != project.id ||
            instance->tenant_id != project.tenant_id)
          return not_found();
        if (request.parent_id) {
          // A parent has to be a stored sandbox of the same project.
          TRY(owned(area.sandboxes, *request.parent_id, project.id, &Sandbox::project_id));
        }
        if (area.sandboxes.contains(id))
          return conflict("sandbox {} already exists", id.to_string());
        // An instance carries at most one sandbox; `get_sandbox_by_instance` relies on this when
        // it takes a single id from the index.
        if (area.sandboxes.sandbox_by_instance.contains(request.instance_id))
          return conflict("instance {} already carries a sandbox", request.instance_id.to_string());
        // A claimed instance is on its way out, so it can't be bound. An unbound record in another
        // state is no obstacle and is erased below.
        if (const auto unbound = area.unbound_sandbox_instances.find(request.instance_id);
            unbound != area.unbound_sandbox_instances.end() &&
            unbound->second.state == UnboundSandboxInstanceState::Removing)
          return conflict("{}", being_removed(request.instance_id));
        // Names are unique within a project, so two projects may each have a sandbox of the same
        // name.
        if (area.sandboxes.sandbox_names.contains(SandboxNameIn{project.id, request.name}))
          return sandbox_name_taken(project.id, request.name);
        TRY(check_limits(inner, request.tenant_id, request.project_id, ONE_SANDBOX));

        // The request is moved from here, so the steps after this read the tenant, project and
        // instance from `row`.
        Sandbox row = std::move(request).into_row(id, now);
        // The instance is about to be bound, so its unbound record goes. A later claim then
        // answers Absent and can't mark a bound instance for removal.
        area.unbound_sandbox_instances.erase(row.instance_id);
        TRY(area.sandboxes.put(id, row));
        // There is no earlier row, hence the null `before`.
        write_sandbox_usage(frame_, inner, nullptr, row, SandboxUsageEvent::Created);
        charge_usage(inner, row.tenant_id, row.project_id, ONE_SANDBOX, frame_.now());
        return row;
      });
}

Result<Sandbox> MemSandboxes::get_sandbox(const Uuid& id) {
  return frame_.look(reads("get_sandbox"), [&](const Inner& inner) -> Result<Sandbox> {
    return *TRY(stored(inner.sandbox->sandboxes, id));
  });
}

Result<std::optional<Sandbox>> MemSandboxes::get_sandbox_by_instance(const Uuid& instance_id) {
  return frame_.look(reads("get_sandbox_by_instance"),
                     [&](const Inner& inner) -> Result<std::optional<Sandbox>> {
                       const auto& rows = inner.sandbox->sandboxes;
                       const Uuid* id = rows.sandbox_by_instance.find(instance_id);
                       // No sandbox on the instance is an ordinary answer here, an empty optional,
                       // whereas `get_sandbox` fails for an unknown id.
                       if (!id) return std::nullopt;
                       return copy_if_stored(rows, *id);
                     });
}

// Scans all rows, collects the matching ids after the cursor and sorts them, so a page doesn't
// depend on the order in which the rows iterate. Only the rows of the final page are copied.
Result<SandboxPage> MemSandboxes::list_sandboxes_page(SandboxListFilter filter,
                                                      std::optional<Uuid> after, uint64_t limit) {
  return frame_.look(reads("list_sandboxes_page"), [&](const Inner& inner) -> Result<SandboxPage> {
    const auto& rows = inner.sandbox->sandboxes;
    std::vector<Uuid> ids;
    for (const auto& [id, row] : rows) {
      if (matches(filter, row) && (!after || *after < id)) ids.push_back(id);
    }
    std::ranges::sort(ids);
    const size_t size = clamp_limit(limit, MOST_SANDBOXES);
    SandboxPage page;
    // Taken before the cut, as the size afterwards can't tell. With five matches and a page size
    // of 2, `more` is true, two ids stay and `next` is the second.
    page.more = ids.size() > size;
    if (page.more) ids.resize(size);
    // These ids were read from the same rows within this one look, so `find` can't come back null.
    for (const Uuid& id : ids) page.items.push_back(*rows.find(id));
    page.count = ids.size();
    // Set on the last page too, so `more` and not `next` tells a caller whether to go on. An empty
    // page leaves it unset.
    if (!ids.empty()) page.next = ids.back();
    return page;
  });
}

Result<Sandbox> MemSandboxes::update_sandbox(const Uuid& id,
                                             std::optional<uint64_t> expected_generation,
                                             SandboxChange change, Time now) {
  return frame_.change(writes("update_sandbox"), [&](Inner& inner) -> Result<Sandbox> {
    // The generation pin is judged inside `apply_sandbox_change`, on the row as it stands in this
    // change, so no other write can slip in between the test and the store.
    return modify_sandbox(frame_, inner, id, [&](Sandbox& row) {
      return apply_sandbox_change(row, expected_generation, change, now);
    });
  });
}

Result<> MemSandboxes::delete_sandbox(const Uuid& id) {
  return frame_.change(writes("delete_sandbox"), [&](Inner& inner) -> Result<> {
    auto& rows = inner.sandbox->sandboxes;
    const Sandbox& row = *TRY(stored(rows, id));
    if (!deletable(row.state))
      return sandbox_refused(id, SandboxRefusal{SandboxRefusal::UnexpectedState{row.state}});
    // Copied out because the ledger entry and the charge need the row's fields after it has left
    // the table. `row` refers to the stored row and must not be read from here on.
    const Sandbox removed = *rows.erase(id);
    // The removed row is passed as `after`, which is where `record_sandbox_usage` looks on a
    // deletion for the state its ledger should already show.
    record_sandbox_usage(frame_, inner, nullptr, removed, SandboxUsageEvent::Deleted);
    charge_usage(inner, removed.tenant_id, removed.project_id, NO_SANDBOX, frame_.now());
    return {};
  });
}

std::unique_ptr<SandboxStore> make_sandbox_store(Frame& frame) {
  return std::make_unique<MemSandboxes>(frame);
}

}  // namespace corvel::store::mem
