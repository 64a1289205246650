// The binding of each silo to the one token issuer it trusts, the one-time seed of the bindings,
// and the generation that every change of them raises, with its wait.
#include <vector>

#include "corvel-base/number.hpp"
#include "corveld-store/mem/identity/identity.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {
namespace {

// Called under the write lock, once for each accepted change. It stops at the largest value
// instead of wrapping: 41 becomes 42, but the maximum stays as it is. A wrap to 0 would leave
// every waiter with a larger `after` waiting for its timeout.
void raise_generation(TenancyArea& tenancy) {
  tenancy.silo_issuer_generation =
      corvel::saturating_add<uint64_t>(tenancy.silo_issuer_generation, 1);
}

}  // namespace

Result<SiloIssuerBinding> MemIdentity::put_silo_issuer_binding(SiloIssuerBinding binding) {
  // Normalized before the lock is asked for, so that the table, its issuer index and the answer
  // all hold the same form.
  binding = std::move(binding).normalized();
  return frame_.change(
      writes("put_silo_issuer_binding"),
      [&](Inner& inner) -> Result<SiloIssuerBinding> {
        // The silo's earlier issuer is freed in the same step.
        TRY(inner.tenancy->silo_issuer_binding.put(binding.silo_id, binding));
        // Reached only if the `put` was accepted, so a refusal raises nothing. Storing a binding
        // equal to the present one still counts as a change.
        raise_generation(*inner.tenancy);
        return binding;
      },
      &frame_.wake.silo_issuer_changed);
}

Result<SiloIssuerBinding> MemIdentity::get_silo_issuer_binding(const Uuid& silo_id) {
  return frame_.look(reads("get_silo_issuer_binding"),
                     [&](const Inner& inner) -> Result<SiloIssuerBinding> {
                       return *TRY(stored(inner.tenancy->silo_issuer_binding, silo_id));
                     });
}

Result<std::vector<SiloIssuerBinding>> MemIdentity::list_silo_issuer_bindings() {
  return frame_.look(reads("list_silo_issuer_bindings"),
                     [](const Inner& inner) -> Result<std::vector<SiloIssuerBinding>> {
                       std::vector<SiloIssuerBinding> listed;
                       for (const auto& [silo_id, binding] : inner.tenancy->silo_issuer_binding)
                         listed.push_back(binding);
                       return listed;
                     });
}

Result<> MemIdentity::delete_silo_issuer_binding(const Uuid& silo_id) {
  return frame_.change(
      writes("delete_silo_issuer_binding"),
      [&](Inner& inner) -> Result<> {
        // Returns ahead of the raise, so deleting an absent binding leaves the generation alone
        // and wakes nobody.
        if (!inner.tenancy->silo_issuer_binding.erase(silo_id)) return not_found();
        raise_generation(*inner.tenancy);
        return {};
      },
      &frame_.wake.silo_issuer_changed);
}

Result<bool> MemIdentity::seed_silo_issuer_bindings_once(std::vector<SiloIssuerBinding> bindings) {
  // The issuer lookups and the search for duplicates below compare URLs, so each binding must be
  // in its normalized form first.
  for (SiloIssuerBinding& binding : bindings) binding = std::move(binding).normalized();
  return frame_.change(
      writes("seed_silo_issuer_bindings_once"),
      [&](Inner& inner) -> Result<bool> {
        TenancyArea& tenancy = *inner.tenancy;
        // Deleting a binding does not clear this flag, so a binding removed after the seed is not
        // brought back by a later call.
        if (tenancy.silo_issuers_seeded) return false;
        SiloIssuerBindings& stored_bindings = tenancy.silo_issuer_binding;
        // Every conflict is looked for before the first `put`, so that a refusal leaves no part of
        // the list stored. The check goes by what is stored now: if silo B holds issuer y, a list
        // that gives y to silo A is refused even if it also moves B to another issuer.
        for (const SiloIssuerBinding& binding : bindings) {
          const Uuid* holder =
              stored_bindings.silo_issuer_binding_by_issuer.find(binding.issuer_url);
          if (holder && *holder != binding.silo_id)
            return seed_issuer_bound_twice(binding.issuer_url);
        }
        // One issuer named for two silos within the list would bind both; it is refused alike.
        if (auto twice = issuer_named_twice(bindings)) return seed_issuer_bound_twice(*twice);
        for (SiloIssuerBinding& binding : bindings) {
          // Copied out first, because the binding is moved from in the same call that needs the
          // id.
          const Uuid silo_id = binding.silo_id;
          TRY(stored_bindings.put(silo_id, std::move(binding)));
        }
        // An empty list is marked as seeded too. The generation rises once for the whole list:
        // three bindings take it from 4 to 5.
        tenancy.silo_issuers_seeded = true;
        raise_generation(tenancy);
        return true;
      },
      &frame_.wake.silo_issuer_changed);
}

Result<bool> MemIdentity::silo_issuers_seeded() {
  return frame_.look(reads("silo_issuers_seeded"), [](const Inner& inner) -> Result<bool> {
    return inner.tenancy->silo_issuers_seeded;
  });
}

Result<uint64_t> MemIdentity::read_silo_issuer_generation() {
  return frame_.look(
      reads("read_silo_issuer_generation"),
      [](const Inner& inner) -> Result<uint64_t> { return inner.tenancy->silo_issuer_generation; });
}

Result<uint64_t> MemIdentity::wait_silo_issuer_generation(uint64_t after, Duration timeout) {
  return frame_.wait_for(frame_.wake.silo_issuer_changed, timeout, [&](const Inner& inner) {
    const uint64_t generation = inner.tenancy->silo_issuer_generation;
    // With `after` at 7, a generation of 7 keeps waiting and 8 ends the wait; if it is already 9
    // at the first read, the call answers 9 without blocking.
    return Waited<uint64_t>{generation, generation > after};
  });
}

}  // namespace corvel::store::mem
