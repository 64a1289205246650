#include "corveld-store/mem/inner.hpp"

#include "corveld-store/mem/areas/billing.hpp"
#include "corveld-store/mem/areas/compute.hpp"
#include "corveld-store/mem/areas/infra.hpp"
#include "corveld-store/mem/areas/network.hpp"
#include "corveld-store/mem/areas/sandbox.hpp"
#include "corveld-store/mem/areas/tenancy.hpp"

namespace corvel::store::mem {

Inner::Inner(MapSeeds& seeds)
    : compute(std::make_unique<ComputeArea>(seeds)),
      network(std::make_unique<NetworkArea>(seeds)),
      tenancy(std::make_unique<TenancyArea>(seeds)),
      billing(std::make_unique<BillingArea>(seeds)),
      infra(std::make_unique<InfraArea>(seeds)),
      sandbox(std::make_unique<SandboxArea>(seeds)) {}

Inner::Inner(Inner&&) noexcept = default;
Inner::~Inner() = default;

}  // namespace corvel::store::mem
