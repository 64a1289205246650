/*
 * Derives a jail's texts and paths from the few fields of its JailSpec. root() is the base that
 * conf(), fstab() and mount_points() share, and the last two walk the same directory table, so
 * each nullfs line has its mount point.
 */
#include "corveld-quarn/backend/freebsd/jail.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "corvel-base/text.hpp"
#include "corveld-quarn/backend/freebsd/vmd.hpp"

namespace corvel::quarn::freebsd {
namespace {

// Written without a leading slash, because each entry is put below both the host's root and the
// jail's.
constexpr std::string_view READ_ONLY_DIRS[] = {
    "bin",
    "lib",
    "libexec",
    "usr/lib",
    "usr/sbin",
    "usr/local/share/uefi-firmware",
    "usr/local/share/edk2-bhyve",
};

constexpr std::string_view FIXED_DEVICES[] = {
    "null", "zero", "random", "urandom", "fd", "fd/*", "stdin", "stdout", "stderr", "vmmctl",
};

}  // namespace

std::string JailSpec::root() const {
  return fmt::format("{}/root", dir);
}

std::string JailSpec::conf_path() const {
  return fmt::format("{}/jail.conf", dir);
}

// The text names dir/fstab, so the output of fstab() belongs in that file. Doubled braces are
// fmt's escape for a single one.
std::string JailSpec::conf() const {
  return fmt::format(
      "\"{0}\" {{\n"
      "\tpath = \"{1}\";\n"
      "\thost.hostname = \"{0}\";\n"
      "\tpersist;\n"
      "\tallow.vmm = 1;\n"
      "\tenforce_statfs = 2;\n"
      "\tmount.fstab = \"{2}/fstab\";\n"
      "\tmount.devfs;\n"
      "\tdevfs_ruleset = {3};\n"
      "}}\n",
      name, root(), dir, ruleset);
}

std::string JailSpec::fstab() const {
  const std::string jail_root = root();
  std::string text;
  for (const std::string_view d : READ_ONLY_DIRS) {
    text += fmt::format("/{0} {1}/{0} nullfs ro 0 0\n", d, jail_root);
  }
  return text;
}

std::vector<std::string> JailSpec::mount_points() const {
  const std::string jail_root = root();
  std::vector<std::string> points = {fmt::format("{}/dev", jail_root)};
  for (const std::string_view d : READ_ONLY_DIRS)
    points.push_back(fmt::format("{}/{}", jail_root, d));
  return points;
}

std::vector<std::string> JailSpec::visible_devices() const {
  std::vector<std::string> devices(std::begin(FIXED_DEVICES), std::end(FIXED_DEVICES));
  const std::string vm = vm_name(name);
  devices.push_back(fmt::format("vmm/{}", vm));
  devices.push_back(fmt::format("vmm.io/{}.*", vm));
  for (std::string_view path : device_paths) {
    while (const auto rest = strip_prefix(path, "/dev/")) path = *rest;
    std::string prefix;
    // Every parent is listed before its child, since devfs shows nothing below a hidden directory.
    // "/dev/zvol/zones/a" adds zvol, zvol/zones and zvol/zones/a; a second disk
    // "/dev/zvol/zones/b" then adds just zvol/zones/b.
    for (const std::string_view piece : split(path, "/")) {
      if (!prefix.empty()) prefix += '/';
      prefix += piece;
      if (std::ranges::find(devices, prefix) == devices.end()) devices.push_back(prefix);
    }
  }
  devices.insert(devices.end(), extra_devices.begin(), extra_devices.end());
  return devices;
}

}  // namespace corvel::quarn::freebsd
