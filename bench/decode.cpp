// Decodes a 50 MB list of instances into structs, has jq parse the same file, and fails unless the
// record engine was at least five times as fast. The engine starts from the text in memory, as it
// does with a reply; jq reads it from the page cache.
//
//   cmake --preset release && ninja -C build/release bench-decode && build/release/bin/bench-decode

#include <algorithm>
#include <chrono>

#include "corvel-base/address.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/one_of.hpp"
#include "corvel-record/table.hpp"

namespace corvel::bench {

enum class Brand { Container, Machine, Unknown };
CORVEL_DESCRIBED_ENUM(Brand);

struct Lifecycle {
  struct Running {};
  struct Failed {
    std::string reason;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(Lifecycle, Running, Failed);
};

struct Nic {
  Uuid id;
  IpAddr ip;
  std::string mac;
  bool primary = false;
  CORVEL_DESCRIBED;
};

struct Instance {
  Brand brand = Brand::Container;
  uint32_t cpu = 0;
  Time created_at;
  std::string description;
  std::optional<Uuid> host_cn_uuid;
  Uuid id;
  Lifecycle lifecycle;
  uint64_t memory_bytes = 0;
  std::string name;
  std::vector<Nic> nics;
  Uuid project_id;
  std::map<std::string, std::string> tags;
  Time updated_at;
  CORVEL_DESCRIBED;
};

CORVEL_ENUM(Brand, MEMBER(Container, "container"), MEMBER(Machine, "machine"),
            MEMBER(Unknown, "unknown").catch_all());
CORVEL_RECORD(Lifecycle::Failed, FIELD(reason));
CORVEL_UNION(Lifecycle, internal("state"), ALTERNATIVE(Running, "running"),
             ALTERNATIVE(Failed, "failed"));
CORVEL_RECORD(Nic, FIELD(id), FIELD(ip), FIELD(mac), FIELD(primary));
CORVEL_RECORD(Instance, omit_absent, FIELD(brand), FIELD(cpu), FIELD(created_at),
              FIELD(description), FIELD(host_cn_uuid), FIELD(id), FIELD(lifecycle),
              FIELD(memory_bytes), FIELD(name), FIELD(nics), FIELD(project_id),
              FIELD(tags).defaulted(), FIELD(updated_at));

namespace {

constexpr size_t FILE_BYTES = 50'000'000;
constexpr double REQUIRED_RATIO = 5;
constexpr int ROUNDS = 3;

Instance make_instance(uint32_t n) {
  Instance instance{
      .brand = n % 3 ? Brand::Machine : Brand::Container,
      .cpu = 1 + n % 16,
      .created_at = Time::from_unix(1'760'000'000 + n, n * 1000),
      .description = fmt::format("Web server \"{}\" of the Zürich shop", n),
      .host_cn_uuid = Uuid::random(),
      .id = Uuid::random(),
      .memory_bytes = uint64_t{1 + n % 64} << 30,
      .name = fmt::format("web-{}", n),
      .nics = {{Uuid::random(), Ipv4Addr{0x0A000000 + n}, "02:1a:b3:cd:ef:42", true}},
      .project_id = Uuid::random(),
      .tags = {{"env", "production"}, {"team", "storefront"}},
      .updated_at = Time::from_unix(1'770'000'000 + n),
  };
  if (n % 10 == 0) instance.lifecycle = Lifecycle::Failed{"the image could not be fetched"};
  return instance;
}

std::string make_listing() {
  std::string text = "[";
  for (uint32_t n = 0; text.size() < FILE_BYTES; ++n)
    text += record::to_json(make_instance(n)) + ',';
  text.back() = ']';
  return text;
}

Result<> decode(std::string_view text) {
  TRY(record::from_json<std::vector<Instance>>(text));
  return {};
}

Result<> parse_with_jq(const Path& path) {
  auto jq = TRY(run_process({.argv = {"jq", "empty", path.string()}}).context("run jq"));
  if (!jq.status.success()) return fail("jq ended with {}", jq.status);
  return {};
}

/// The seconds of the best round, freeing the result included.
template <class Work>
Result<double> measure(std::string_view name, Work work) {
  std::chrono::duration<double> best = Duration::max();
  for (int round = 0; round < ROUNDS; ++round) {
    auto start = std::chrono::steady_clock::now();
    TRY(work());
    best = std::min<decltype(best)>(best, std::chrono::steady_clock::now() - start);
  }
  fmt::print("{:<8}{:6.3f} s {:5.0f} MB/s\n", name, best.count(), FILE_BYTES / 1e6 / best.count());
  return best.count();
}

Result<> compare() {
  auto folder = TRY(TempDir::create());
  Path path = folder.path() / "instances.json";
  std::string text = make_listing();
  TRY(write_atomic(path, text));

  double ours = TRY(measure("records", [&] { return decode(text); }));
  double ratio = TRY(measure("jq", [&] { return parse_with_jq(path); })) / ours;
  fmt::print("{:.1f} times as fast\n", ratio);
  if (ratio < REQUIRED_RATIO) return fail("less than {} times as fast as jq", REQUIRED_RATIO);
  return {};
}

}  // namespace
}  // namespace corvel::bench

int main() {
  auto outcome = corvel::bench::compare();
  if (!outcome) fmt::print(stderr, "{}\n", outcome.error().joined());
  return outcome ? 0 : 1;
}
