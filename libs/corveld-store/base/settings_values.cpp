/*
 * Gives two settings values their JSON form and words the error of a refused settings change.
 */
#include "corveld-store/base/settings_values.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(MetricsBackend,
            MEMBER(Memory, "memory")
                .doc("In-memory ring buffer (default). Metrics do not survive a restart."),
            MEMBER(Clickhouse, "clickhouse")
                .doc("ClickHouse over HTTP. Requires `metrics_clickhouse_url`."));

CORVEL_RECORD(UnderlayCapability, FIELD(ipv4), FIELD(ipv6));

std::string ConfigError::to_string() const {
  if (const auto* unknown = std::get_if<UnknownKey>(&kind))
    return fmt::format("unknown config key: {}", unknown->key);
  // With UnknownKey ruled out, InvalidValue is the one alternative left; a third would make
  // std::get throw here.
  const auto& invalid = std::get<InvalidValue>(kind);
  return fmt::format("invalid value for {}: {}", invalid.key, invalid.detail);
}

}  // namespace corvel::store
