// The sandbox zone most tests start from, and the golden-file check they share.
#pragma once

#include <gtest/gtest.h>

#include "corvel-base/environment.hpp"
#include "corvel-base/file.hpp"
#include "corveld-quarn/sandbox/spec.hpp"

namespace corvel::quarn::sandbox {

inline const Uuid ZONE = Uuid::parse("6c8f2c7e-1d3a-4b5e-9f00-0123456789ab").value();
inline const Uuid SANDBOX = Uuid::parse("0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9").value();

/// 2048 MiB and 2 vCPUs in pool "zones", booting from its initramfs, with no allowed address.
inline SandboxZoneSpec sample_spec() {
  return {.pool = "zones",
          .nic = {.mac = "02:08:20:0a:00:01",
                  .nic_tag = "external0",
                  .vnic = VnicName::for_instance(ZONE),
                  .allowed_ips = {},
                  .mtu = 1500},
          .uuid = ZONE,
          .sandbox_id = SANDBOX,
          .ram_mib = 2048,
          .vcpus = 2};
}

/// The text beside its golden file; CORVEL_UPDATE_GOLDEN=1 rewrites the file instead.
inline void expect_golden(const std::string& text, const Path& name) {
  const Path path = Path("tests/golden") / name;
  if (nonempty_env_var("CORVEL_UPDATE_GOLDEN")) write_atomic(path, text).value();
  EXPECT_EQ(text, read_file(path).value()) << path;
}

}  // namespace corvel::quarn::sandbox
