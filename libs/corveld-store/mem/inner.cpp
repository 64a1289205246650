/*
 * Builds, copies, compares and checks the ten-area store state, which the rest of the store
 * reaches through the area pointers. The special members are defined here, where the area types
 * are complete, because a `unique_ptr` cannot destroy or copy a type that is only declared.
 * Copying and equality go through two helpers that look past the pointers at the areas themselves.
 * A new area has to be added by hand to the constructors, `operator==` and `check`.
 */
#include "corveld-store/mem/inner.hpp"

#include "corveld-store/mem/routines/derived_maps.hpp"
#include "corveld-store/mem/state/base.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/state/infra.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/sandbox.hpp"
#include "corveld-store/mem/state/services.hpp"
#include "corveld-store/mem/state/storage.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {
namespace {

// Dereferences without a null test, so an `Inner` that has been moved from, whose pointers are
// null, must not be copied; `same` and `check` need live areas too.
template <class Area>
std::unique_ptr<Area> copy_of(const std::unique_ptr<Area>& area) {
  return std::make_unique<Area>(*area);
}

template <class Area>
bool same(const std::unique_ptr<Area>& a, const std::unique_ptr<Area>& b) {
  // Comparing the pointers themselves would compare addresses, and a deep copy would never equal
  // its source.
  return *a == *b;
}

}  // namespace

Inner::Inner(MapSeeds& seeds)
    : base(std::make_unique<BaseArea>(seeds)),
      infra(std::make_unique<InfraArea>(seeds)),
      storage(std::make_unique<StorageArea>(seeds)),
      net(std::make_unique<NetArea>(seeds)),
      compute(std::make_unique<ComputeArea>(seeds)),
      services(std::make_unique<ServicesArea>(seeds)),
      tenancy(std::make_unique<TenancyArea>(seeds)),
      ledger(std::make_unique<LedgerArea>(seeds)),
      sandbox(std::make_unique<SandboxArea>(seeds)),
      control(std::make_unique<ControlArea>(seeds)) {}

Inner::Inner(const Inner& other)
    : base(copy_of(other.base)),
      infra(copy_of(other.infra)),
      storage(copy_of(other.storage)),
      net(copy_of(other.net)),
      compute(copy_of(other.compute)),
      services(copy_of(other.services)),
      tenancy(copy_of(other.tenancy)),
      ledger(copy_of(other.ledger)),
      sandbox(copy_of(other.sandbox)),
      control(copy_of(other.control)),
      revision_stamp(other.revision_stamp) {}

Inner& Inner::operator=(const Inner& other) {
  // The full copy is made before anything is replaced, so an exception while copying leaves the
  // target as it was. The temporary selects the move assignment below, not this operator again.
  if (this != &other) *this = Inner(other);
  return *this;
}

Inner::Inner(Inner&&) noexcept = default;
Inner& Inner::operator=(Inner&&) noexcept = default;
Inner::~Inner() = default;

bool Inner::operator==(const Inner& other) const {
  return same(base, other.base) && same(infra, other.infra) && same(storage, other.storage) &&
         same(net, other.net) && same(compute, other.compute) && same(services, other.services) &&
         same(tenancy, other.tenancy) && same(ledger, other.ledger) &&
         same(sandbox, other.sandbox) && same(control, other.control) &&
         revision_stamp == other.revision_stamp;
}

Result<> Inner::check() const {
  TRY(base->check());
  TRY(infra->check());
  TRY(storage->check());
  TRY(net->check());
  TRY(compute->check());
  TRY(services->check());
  TRY(tenancy->check());
  TRY(ledger->check());
  TRY(sandbox->check());
  TRY(control->check());
  // Reached only when every area has passed, since `TRY` returns the first error.
  return check_derived_maps(*this);
}

}  // namespace corvel::store::mem
