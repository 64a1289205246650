// One zone, known by its alias: created from its create payload (made again when a creation was
// cut off before it finished), moved onto the payload's image (unless its on-disk data format
// forbids), booted, and waited on until its probe says ready.
// Torn down, it is deleted, and the image it ran is recorded as a noop "image_uuid" change for
// the image resource torn down after it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "corvel-record/value.hpp"
#include "host-resources/resource.hpp"
#include "host-resources/resources/quarn.hpp"

namespace host_resources::resources::zone {

using change::ChangeSet;

/// Refuses a reprovision unless the version that the zone holds on disk is one the incoming image
/// accepts.
struct DataFormatGate {
  /// Inside the zone; holds a decimal version.
  std::string file;
  /// The lowest version the image can attach.
  uint32_t min = 0;
  /// The highest it accepts; none is no bound.
  std::optional<uint32_t> max;
  /// Whether a missing or malformed file refuses too, rather than letting it through unchecked.
  bool required = false;
};

/// An unsigned 32-bit decimal after trimming: digits, one leading "+" allowed.
std::optional<uint32_t> parse_data_format(std::string_view text);

class ZoneResource : public resource::Resource {
 public:
  ZoneResource(std::string alias, std::optional<corvel::record::Value> payload,
               std::shared_ptr<const Quarn> host, ReadyProbe probe = NoProbe{})
      : probe(std::move(probe)),
        alias(std::move(alias)),
        payload(std::move(payload)),
        host(std::move(host)) {}

  ReadyProbe probe;
  std::string alias;
  std::optional<DataFormatGate> data_format_gate;
  /// May be absent only for a zone that is only torn down.
  std::optional<corvel::record::Value> payload;
  std::shared_ptr<const Quarn> host;
  /// A zone that is not ready in time is a warning rather than a failure.
  bool best_effort = false;

  std::string_view id() const override { return alias; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;

 private:
  Result<> plan_install(ChangeSet& set, bool apply) const;
  /// `live` names what the zone runs now: an image, or the interrupted reprovision.
  Result<> plan_reprovision(ChangeSet& set, bool apply, const Uuid& zone, const std::string& live,
                            const Uuid& wanted) const;
  Result<> plan_uninstall(ChangeSet& set, bool apply) const;
  Result<> wait_ready(const Uuid& zone) const;
};

}  // namespace host_resources::resources::zone
