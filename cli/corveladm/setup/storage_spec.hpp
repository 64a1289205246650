// The document with which setup brings the object store into service as the image store, built
// from the bootstrap plan and the DNS derivation.
#pragma once

#include <optional>

#include "corvel-image-store/bootstrap.hpp"
#include "corveladm/setup/dns_genesis.hpp"
#include "corveladm/setup/plan.hpp"

namespace corveladm::setup {

/// Nothing when the plan names no object-storage cluster or no dorvad address. Never fails.
std::optional<image_store::StorageBootstrapSpec> dorva_storage_bootstrap_spec(
    const Plan& plan, const DnsGenesis* dns);

/// The ACME staging roots that this build was given; empty when none.
std::string_view acme_staging_roots();

}  // namespace corveladm::setup
