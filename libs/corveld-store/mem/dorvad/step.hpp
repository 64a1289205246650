// The shape of every day-2 step of an object-storage deployment: find the record, apply its
// transition in place (it changes nothing when it refuses, and no transition touches the name
// that the table indexes), answer a copy.
#pragma once

#include "corveld-store/mem/dorvad/dorvad_family.hpp"
#include "corveld-store/mem/inner.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/storage.hpp"

namespace corvel::store::mem {

template <class Transition>
Result<DorvadDeployment> MemDorvad::step(const Hooks& hooks, const Uuid& id,
                                         Transition&& transition) {
  return frame_.change(hooks, [&](Inner& inner) -> Result<DorvadDeployment> {
    DorvadDeployment* deployment = TRY(stored(inner.storage->dorvad_deployments.in_place(), id));
    TRY(transition(*deployment));
    return *deployment;
  });
}

}  // namespace corvel::store::mem
