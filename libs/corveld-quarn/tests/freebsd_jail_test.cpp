/*
 * Checks the texts and lists that a JailSpec derives from its name, folder and ruleset: the
 * jail.conf block, the fstab, the mount points and the device names to make visible. Nothing is
 * mounted or started; the results are compared as plain strings. Their order is part of what is
 * checked.
 */
#include <gmock/gmock.h>

#include "corveld-quarn/backend/freebsd/jail.hpp"

namespace corvel::quarn::freebsd {
namespace {

using ::testing::ElementsAre;

// Shared by both tests and constant, so a test that needs other values changes a copy.
const JailSpec JAIL{
    .name = "6ba7b810-9dad-11d1-80b4-00c04fd430c8", .dir = "/jails/a", .ruleset = 0};

TEST(JailSpec, RendersItsConfigurationAndFstab) {
  EXPECT_EQ(JAIL.root(), "/jails/a/root");
  EXPECT_EQ(JAIL.conf_path(), "/jails/a/jail.conf");
  EXPECT_EQ(JAIL.conf(),
            "\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\" {\n"
            "\tpath = \"/jails/a/root\";\n"
            "\thost.hostname = \"6ba7b810-9dad-11d1-80b4-00c04fd430c8\";\n"
            "\tpersist;\n"
            "\tallow.vmm = 1;\n"
            "\tenforce_statfs = 2;\n"
            "\tmount.fstab = \"/jails/a/fstab\";\n"
            "\tmount.devfs;\n"
            "\tdevfs_ruleset = 0;\n"
            "}\n");
  // Each host folder is mounted read-only at the same path below the jail's root.
  EXPECT_EQ(
      JAIL.fstab(),
      "/bin /jails/a/root/bin nullfs ro 0 0\n"
      "/lib /jails/a/root/lib nullfs ro 0 0\n"
      "/libexec /jails/a/root/libexec nullfs ro 0 0\n"
      "/usr/lib /jails/a/root/usr/lib nullfs ro 0 0\n"
      "/usr/sbin /jails/a/root/usr/sbin nullfs ro 0 0\n"
      "/usr/local/share/uefi-firmware /jails/a/root/usr/local/share/uefi-firmware nullfs ro 0 0\n"
      "/usr/local/share/edk2-bhyve /jails/a/root/usr/local/share/edk2-bhyve nullfs ro 0 0\n");
  // The dev folder comes first and has no fstab line, since mount.devfs in the configuration fills
  // it. The rest follow the fstab's order.
  EXPECT_THAT(JAIL.mount_points(),
              ElementsAre("/jails/a/root/dev", "/jails/a/root/bin", "/jails/a/root/lib",
                          "/jails/a/root/libexec", "/jails/a/root/usr/lib",
                          "/jails/a/root/usr/sbin", "/jails/a/root/usr/local/share/uefi-firmware",
                          "/jails/a/root/usr/local/share/edk2-bhyve"));

  JailSpec other = JAIL;
  // Paths are joined as text, so a trailing slash is kept and gives a double one.
  other.dir = "/jails/b/";
  other.ruleset = 65535;
  EXPECT_EQ(other.root(), "/jails/b//root");
  EXPECT_THAT(other.conf(), ::testing::HasSubstr("\tmount.fstab = \"/jails/b//fstab\";\n"
                                                 "\tmount.devfs;\n\tdevfs_ruleset = 65535;\n}\n"));
}

TEST(JailSpec, ShowsEachDirectoryOnTheWayToADevice) {
  // The jail's name appears without its hyphens in the vmm entries, in the same form that vm_name
  // gives.
  EXPECT_THAT(JAIL.visible_devices(),
              ElementsAre("null", "zero", "random", "urandom", "fd", "fd/*", "stdin", "stdout",
                          "stderr", "vmmctl", "vmm/6ba7b8109dad11d180b400c04fd430c8",
                          "vmm.io/6ba7b8109dad11d180b400c04fd430c8.*"));

  JailSpec jail = JAIL;
  jail.name = "vm1";
  // "/dev/" is dropped as often as it leads, so the fourth path is the first one again.
  jail.device_paths = {"/dev/zvol/zones/x/disk0",      "/dev/zvol/zones/x/disk1", "/dev/null",
                       "/dev//dev/zvol/zones/x/disk0", "/dev/dev/nmdm0A",         "tank/v"};
  // Extra devices are appended as they stand, so "null" appears a second time.
  jail.extra_devices = {"null", "nmdm0B"};
  const std::vector<std::string> devices = jail.visible_devices();
  // The first ten names, "null" through "vmmctl", do not depend on the jail and were checked
  // above.
  EXPECT_THAT(std::vector(devices.begin() + 10, devices.end()),
              ElementsAre("vmm/vm1", "vmm.io/vm1.*", "zvol", "zvol/zones", "zvol/zones/x",
                          "zvol/zones/x/disk0", "zvol/zones/x/disk1", "dev", "dev/nmdm0A", "tank",
                          "tank/v", "null", "nmdm0B"));
}

}  // namespace
}  // namespace corvel::quarn::freebsd
