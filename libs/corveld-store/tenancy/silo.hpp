// A silo, the cloud's tenancy boundary, and the records beside it: its create and update
// requests, its image-import settings and its binding to an identity-service issuer. Per-silo
// policies are records of their own, stored under the silo's id, so that the silo record keeps
// only the identifying fields.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/error.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/base/instance_values.hpp"

namespace corvel::store {

struct Silo {
  Uuid id;
  std::string name;
  std::string description;
  Uuid default_tenant_id;  ///< created in the same step as the silo
  Time created_at;
  CORVEL_DESCRIBED;
};

struct NewSilo {
  std::string name;
  std::optional<std::string> description;
  CORVEL_DESCRIBED;

  /// The silo this request creates; an absent description is stored as the empty text.
  Silo silo(const Uuid& id, const Uuid& default_tenant_id, Time created_at) const;
};

/// The refusal of a silo name that another silo holds; the name is quoted.
Error silo_name_taken(std::string_view name);

/// A present key replaces the field; an absent or null one leaves it.
struct SiloUpdate {
  std::optional<std::string> name;
  std::optional<std::string> description;
  CORVEL_DESCRIBED;
};

/// Which distribution sources a silo's operators may import images from. A silo without a
/// stored record has these defaults; an explicitly empty list enables no distribution.
struct SiloImageSettings {
  std::vector<std::string> nocloud_distributions{"ubuntu", "debian", "rocky", "alma"};
  bool nocloud_allow_unsupported = false;
  BuildPlacement nocloud_build_placement{BuildPlacementMode::Tagged, "image-build"};
  CORVEL_DESCRIBED;
};

/// `issuer_url` is stored as `normalize_issuer_url` gives it, so that the by-issuer index and the
/// token verifier agree on one text.
struct SiloIssuerBinding {
  Uuid silo_id;
  std::string issuer_url;
  CORVEL_DESCRIBED;

  /// The binding with its issuer in stored form.
  SiloIssuerBinding normalized() &&;
};

/// The refusals of an issuer bound to another silo, by a put and by a seed; the issuer is quoted.
Error issuer_bound_elsewhere(std::string_view issuer_url);
Error seed_issuer_bound_twice(std::string_view issuer_url);

/// The first issuer that a seed list names for two silos; none when each issuer names one.
std::optional<std::string> issuer_named_twice(std::span<const SiloIssuerBinding> bindings);

}  // namespace corvel::store
