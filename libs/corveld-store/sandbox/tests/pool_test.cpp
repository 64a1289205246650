// The warm pool: what a node may insert, what a create may adopt, and what a delete removes.
#include "corveld-store/sandbox/pool.hpp"

#include <gtest/gtest.h>

namespace corvel::store {
namespace {

using S = SandboxPoolEntryState;

const Time T0 = *Time::parse("2026-03-01T10:00:00Z");
// Random for each run but shared by all entries, so a test that wants a foreign node just makes
// another id.
const Uuid NODE = Uuid::random();

// By default an entry that is ready to be claimed. The ids are new on each call, so two calls
// never describe the same entry; a test that needs a variant of one copies it.
SandboxPoolEntry entry(S state = S::Free) {
  return {.instance_id = Uuid::random(),
          .aux_id = Uuid::random(),
          .nic_id = Uuid::random(),
          .node_id = NODE,
          .mac = "02:08:20:ab:cd:ef",
          .shape = {.memory_mib = 2048, .vcpus = 2},
          .created_at = T0,
          .state_changed_at = T0,
          .state = state};
}

NewInstance sandbox_instance() {
  // The same size as the shape in `entry`, 2048 MiB, written in bytes. The product is 2^31, which
  // overflows a 32-bit int, hence the `ull`.
  return {.cpu = 2, .memory_bytes = 2048ull * 1048576};
}
PlatformInstanceSpec sandbox_platform() {
  return {.provenance = InstanceProvenance::TenantSandbox};
}

std::string fault(const Result<SandboxPoolEntry>& claimed) {
  return claimed ? "" : claimed.error().message();
}

TEST(SandboxPool, AdoptChecksInOrder) {
  const auto held = entry();
  // Records which entry the create means to adopt. The check then compares this with the entry as
  // it is held at that moment, and the rows below change one side or the other.
  const auto adopt = SandboxPoolAdopt::of(held);
  const auto now = T0 + 1h;
  auto claimed = adopt_check(adopt, held, sandbox_instance(), sandbox_platform(), false, now);
  ASSERT_TRUE(claimed) << fault(claimed);
  EXPECT_EQ(claimed->state, S::Claimed);
  // The claim moves the time of the state change but leaves the creation time alone.
  EXPECT_EQ(claimed->state_changed_at, now);
  EXPECT_EQ(claimed->created_at, T0);

  const auto id = held.instance_id;
  const auto gone = fmt::format("conflict: sandbox pool entry {} is no longer free to claim", id);
  const auto shape =
      fmt::format("conflict: sandbox pool entry {} is another shape than the instance", id);
  const auto only =
      std::string("conflict: only a sandbox instance with one generated NIC adopts a pool entry");
  auto upper = held;
  // The same address in capitals counts as a changed entry, because the text is compared.
  upper.mac = "02:08:20:AB:CD:EF";
  auto text = held;
  // An empty text is not the same as none at all, so this too is no longer the entry that was
  // chosen.
  text.shape.aux_text = "";
  auto unready = held;
  unready.state = S::New;
  auto bigger = sandbox_instance();
  // One byte more than 2048 MiB is already another shape; the request is not rounded to whole MiB.
  bigger.memory_bytes += 1;
  auto more = sandbox_instance();
  more.cpu = 3;
  auto pinned = sandbox_instance();
  // An address given in the request means the NIC is not a generated one, even though it equals
  // the address of the entry.
  pinned.mac = held.mac;
  auto tenant = sandbox_platform();
  tenant.provenance = InstanceProvenance::Tenant;
  // Each row is the held entry, the request, the platform's part, and whether the instance or NIC
  // already exists. The last two rows break that rule as well, yet report the kind of instance, so
  // the kind is checked before existence.
  const struct {
    std::optional<SandboxPoolEntry> held;
    NewInstance request;
    PlatformInstanceSpec platform;
    bool taken;
    std::string fault;
  } cases[] = {
      {std::nullopt, sandbox_instance(), sandbox_platform(), false, gone},
      {upper, sandbox_instance(), sandbox_platform(), false, gone},
      {text, sandbox_instance(), sandbox_platform(), false, gone},
      {unready, sandbox_instance(), sandbox_platform(), false, gone},
      {held, bigger, sandbox_platform(), false, shape},
      {held, more, sandbox_platform(), false, shape},
      {held, sandbox_instance(), sandbox_platform(), true,
       fmt::format("conflict: sandbox pool entry {} names an instance or NIC that exists", id)},
      {held, pinned, sandbox_platform(), true, only},
      {held, sandbox_instance(), tenant, true, only},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fault(adopt_check(adopt, c.held, c.request, c.platform, c.taken, now)), c.fault);

  // A shape too large to count in bytes matches only the largest request.
  auto huge = held;
  // 2^44 MiB is 2^64 bytes, one more than 64 bits can hold. A plain product would wrap to 0 and
  // match a request for no memory.
  huge.shape.memory_mib = uint64_t{1} << 44;
  auto all = sandbox_instance();
  all.memory_bytes = std::numeric_limits<uint64_t>::max();
  EXPECT_TRUE(SandboxPoolAdopt::of(huge).claim(huge, all.memory_bytes, 2, now));
}

TEST(SandboxPool, InsertsAndDeletes) {
  auto fresh = entry(S::New);
  // Dashes and capitals are accepted on insert, and the entry keeps the spelling it came with.
  fresh.mac = "02-08-20-AB-CD-EF";
  EXPECT_TRUE(check_insert(NODE, fresh));
  EXPECT_EQ(fresh.mac, "02-08-20-AB-CD-EF");
  auto short_mac = entry(S::New);
  // The last byte has one digit, so this is not a full address.
  short_mac.mac = "02:08:20:ab:cd:e";
  EXPECT_FALSE(check_insert(NODE, short_mac));
  const auto free = entry(S::Free);
  auto refused = check_insert(NODE, free);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            fmt::format("conflict: sandbox pool entry {} is not a new entry of node {}",
                        free.instance_id, NODE));
  // The entry belongs to `NODE`, and a node may insert only entries of its own.
  EXPECT_FALSE(check_insert(Uuid::random(), entry(S::New)));

  // An entry is deleted if it exists and its state is in this list. An empty list therefore
  // deletes nothing.
  const S taken[] = {S::Free, S::Claimed};
  EXPECT_TRUE(deletes(entry(S::Free), taken));
  EXPECT_TRUE(deletes(entry(S::Claimed), taken));
  EXPECT_FALSE(deletes(entry(S::New), taken));
  EXPECT_FALSE(deletes(std::nullopt, taken));
  EXPECT_FALSE(deletes(entry(S::Free), {}));

  const auto instance = *Uuid::parse("9f1c2a7e-4b3d-4e8a-9c6f-2d1e0b5a7c3f");
  EXPECT_EQ(being_removed(instance),
            "instance 9f1c2a7e-4b3d-4e8a-9c6f-2d1e0b5a7c3f is being removed");
}

}  // namespace
}  // namespace corvel::store
