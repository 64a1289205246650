#include "corveld-quarn/error.hpp"

#include <csignal>

#include <gtest/gtest.h>

namespace corvel::quarn {
namespace {

TEST(QuarnError, EachKindShowsItsMessage) {
  const Uuid u = Uuid::parse("4A0BB1F2-9A1C-4E52-B0C1-0A36E7C2D811").value();
  using Q = QuarnError;
  const std::pair<QuarnError, const char*> cases[] = {
      {{Q::AlreadyExists{u}}, "VM 4a0bb1f2-9a1c-4e52-b0c1-0a36e7c2d811 already exists"},
      {{Q::NotFound{u}}, "VM 4a0bb1f2-9a1c-4e52-b0c1-0a36e7c2d811 not found"},
      {{Q::MustBeStopped{u, "running"}},
       "VM 4a0bb1f2-9a1c-4e52-b0c1-0a36e7c2d811 must be stopped (state=running)"},
      {{Q::NotRunning{u}}, "VM 4a0bb1f2-9a1c-4e52-b0c1-0a36e7c2d811 is not running"},
      {{Q::UnsupportedBrand{"a\"b\\\n"}}, R"(brand "a\"b\\\n" is not supported by this quarn)"},
      {{Q::UnsupportedBrand{""}}, R"(brand "" is not supported by this quarn)"},
      {{Q::Message{"abc"}}, "abc"},
      {{Q::UnsupportedDatasetBrand{u, "lx"}},
       "provisioning dataset 4a0bb1f2-9a1c-4e52-b0c1-0a36e7c2d811 with brand lx is not supported"},
      {{Q::DiskModelRequired{}}, "a disk model is required for bhyve disks"},
      {{Q::Indestructible{u}},
       "VM 4a0bb1f2-9a1c-4e52-b0c1-0a36e7c2d811 is indestructible; refusing to delete"},
      {{Q::NicTagNotRegistered{"admin", "bhyve"}},
       R"(nic_tag "admin" is not registered and the bhyve brand will not boot without it)"},
      {{Q::InvalidPayload{"x"}}, "invalid payload: x"},
      {{Q::ZonecfgExited{{.code = 1}, "bad\n"}}, "zonecfg exited exit status: 1: bad\n"},
      {{Q::SandboxZone{"inner"}}, "sandbox zone: inner"},
      {{Q::ZoneConfiguration{"m"}}, "zone configuration: m"},
      {{Q::SeedDisk{"m"}}, "seed-disk build failed: m"},
      {{Q::RollbackResidue{"m"}}, "rollback left residue: m"},
      {{Q::SpawnFailed{"/usr/sbin/zfs", Error::of(OsError{ENOENT}).context("spawn")}},
       "failed to spawn /usr/sbin/zfs: No such file or directory (os error 2)"},
      {{Q::ToolExited{"/usr/sbin/zfs", {.signal = SIGKILL}, ""}},
       "/usr/sbin/zfs exited signal: 9 (SIGKILL): "},
      {{Q::Io{"/zones/\xff/x", Error::of(OsError{EACCES})}},
       "io /zones/\xEF\xBF\xBD/x: Permission denied (os error 13)"},
      {{Q::Zfs{"z"}}, "zfs: z"},
      {{Q::Zoneadm{"z"}}, "zoneadm: z"},
  };
  for (const auto& [error, message] : cases) EXPECT_EQ(error.message(), message);

  const Error wrapped = quarn_error(Q::NotFound{u}).context("get");
  ASSERT_TRUE(quarn_error_in(wrapped));
  EXPECT_TRUE(quarn_error_in(wrapped)->get_if<Q::NotFound>());
  EXPECT_FALSE(quarn_error_in(Error("other")));
}

}  // namespace
}  // namespace corvel::quarn
