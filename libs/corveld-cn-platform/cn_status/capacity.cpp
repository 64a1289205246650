/*
 * Turns loosely typed records into unsigned capacity figures. Pool rows and sysinfo members share
 * the same digit parser but differ on bad input: a pool figure falls back to 0, a sysinfo member
 * to no value. The snapshot is checked as a whole before any of its rows is converted.
 */
#include "corveld-cn-platform/cn_status/capacity.hpp"

#include "corvel-base/log.hpp"
#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/table.hpp"

namespace corvel::cn_platform {
namespace {

constexpr Logger LOG{"corveld_cn_platform::cn_status::capacity"};

uint64_t bytes_of(const ZfsRow& pool, std::string_view property) {
  const auto text = pool[property].as_string();
  return text ? read_unsigned(*text).value_or(0) : 0;
}

}  // namespace

CORVEL_RECORD(ZpoolSample, FIELD(name), FIELD(class_), FIELD(total_bytes), FIELD(free_bytes));

std::optional<uint64_t> sysinfo_num(const record::Value& document, std::string_view member) {
  const record::Value* value = document.find(member);
  if (!value) return std::nullopt;
  // A number is settled here: a fraction or a negative one gives no value and is not tried as
  // text.
  if (value->is_number()) return value->is_integer() ? value->as_u64() : std::nullopt;
  const auto text = value->as_string();
  return text ? read_unsigned(trim(*text)) : std::nullopt;
}

ZpoolSample zpool_sample(const ZfsRow& pool) {
  // Also part of the total: "30" free and "70" allocated give 100 in total, while an unreadable
  // "allocated" leaves the total equal to the free bytes.
  const uint64_t free = bytes_of(pool, "free");
  return {
      .name = std::string(pool["name"].as_string().value_or("")),
      .class_ = "ssd",
      .total_bytes = saturating_add(free, bytes_of(pool, "allocated")),
      .free_bytes = free,
  };
}

std::vector<ZpoolSample> zpool_samples(const PoolSnapshot& snapshot, const Clock& clock) {
  if (snapshot.is_stale(clock)) {
    LOG.warn("capacity: pool stats snapshot is stale; reporting no zpools");
    return {};
  }
  if (snapshot.list_failure) {
    LOG.warn("capacity: zpool list is failing; reporting no zpools error=\"{}\"",
             snapshot.list_failure->error);
    return {};
  }
  std::vector<ZpoolSample> samples;
  for (const auto& pool : snapshot.pools) {
    auto sample = zpool_sample(pool.list_row);
    // The snapshot's own name for the pool replaces the row's, which is empty when the row has no
    // text there.
    sample.name = pool.name;
    samples.push_back(std::move(sample));
  }
  return samples;
}

}  // namespace corvel::cn_platform
