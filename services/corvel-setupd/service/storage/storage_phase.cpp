#include "corvel-setupd/service/storage/storage_phase.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/host_gate.hpp"
#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-facts/parse.hpp"
#include "corvel-setupd/service/storage/boot_pool.hpp"
#include "corvel-setupd/service/storage/detach.hpp"
#include "corvel-setupd/service/storage/host_edits.hpp"
#include "corvel-setupd/service/storage/imported.hpp"
#include "corvel-setupd/service/storage/installed.hpp"
#include "corvel-setupd/service/storage/node_config.hpp"
#include "corvel-setupd/service/storage/storage_inputs.hpp"
#include "corvel-setupd/service/storage/system_pool.hpp"
#include "host-resources/resources/real_host.hpp"
#include "host-resources/resources/zfs.hpp"

namespace corvel::setupd::storage {
namespace {

namespace resources = host_resources::resources;
using resources::DatasetSpec;
using resources::ZpoolSpec;

constexpr std::string_view ZPOOL = "/usr/sbin/zpool";
constexpr std::string_view MOUNT = "/usr/sbin/mount";
constexpr std::string_view UMOUNT = "/usr/sbin/umount";
constexpr std::string_view MEDIA = "/mnt/usbkey";

/// The work directory, made owner-only. One that is already there must be a directory of this
/// user's own and not a link, so that nobody else can put anything where the pools are mounted.
Result<> make_work_directory(const Path& work_dir) {
  TRY(make_directories(work_dir.parent_path()).context("create {}", work_dir.string()));
  if (::mkdir(work_dir.c_str(), 0700) != 0 && errno != EEXIST)
    return last_os_error().context(fmt::format("create {}", work_dir.string()));
  struct stat status;
  if (::lstat(work_dir.c_str(), &status) != 0)
    return last_os_error().context(fmt::format("create {}", work_dir.string()));
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
    return fail("{} is a link or a directory of another user; remove it and start again",
                work_dir.string());
  return set_mode(work_dir, 0700);
}

/// Prints a refusal on the console and gives it as the phase's error.
Error refused(std::string text) {
  cli::print_raw(fmt::format("\n{}\n\n", text));
  return Error(std::move(text));
}

Result<> refuse_if_installed(const Runner& runner, const std::vector<std::string>& disks) {
  if (const auto imported = TRY(imported_here(runner))) return refused(imported_notice(*imported));
  const auto importable = TRY(runner.run_code_output(ZPOOL, {"import"}));
  const auto listing = TRY(import_listing(importable.code, importable.out, importable.err)
                               .context("list the pools on this machine's disks"));
  if (const auto hit = installed_pool_on(listing, disks))
    return refused(already_installed(hit->first, hit->second));
  if (const auto hit = other_pool_on(listing, disks))
    return refused(holds_other_pool(hit->first, hit->second));
  return {};
}

Result<uint32_t> page_size(const Runner& runner) {
  const auto out = TRY(runner.run_output("/usr/bin/getconf", {"PAGESIZE"}));
  std::string_view digits = trim(out);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  return parse_int<uint32_t>(digits).context("read the page size");
}

/// One pool and its datasets, each made present in order; a line for each, pushed once all are.
Result<> create_pool(const std::shared_ptr<const resources::RealHost>& host, const ZpoolSpec& spec,
                     const std::vector<DatasetSpec>& datasets, EventLog& log,
                     std::string_view label) {
  const auto shown = TRY(zpool_commands_shown(spec));
  log.push(fmt::format("==> Create the {}: {}", label, shown));
  std::vector<std::string> lines;
  const auto plan = [&](const host_resources::resource::Resource& resource) -> Result<> {
    const auto changes = TRY(resource.plan(/*teardown=*/false, /*apply=*/true, {}));
    const bool created =
        std::ranges::any_of(changes, [](const auto& set) { return set.has_changes(); });
    lines.push_back(fmt::format("{}: {}", resource.id(), created ? "created" : "already present"));
    return {};
  };
  TRY(plan(resources::ZpoolResource(spec, host)));
  for (const auto& dataset : datasets) TRY(plan(resources::DatasetResource(dataset, host)));
  for (const auto& line : lines) log.push(line);
  log.push(fmt::format("<== Create the {} done", label));
  return {};
}

/// Mounts zones/NAME in the work directory, copies `source` into it (the top-level run directory
/// empty), and unmounts it whatever the copy did.
Result<> seed(const Runner& runner, EventLog& log, const Path& work_dir, std::string_view name,
              std::string_view source) {
  const Path mount_point = work_dir / fmt::format("seed-{}", name);
  TRY(make_directories(mount_point).context("create {}", mount_point.string()));
  const auto where = TRY(path_str(mount_point));
  const std::string dataset = fmt::format("{}/{}", system_pool::SYSTEM_POOL, name);
  TRY(runner.run_quiet(MOUNT, {"-F", "zfs", dataset, where}));
  TRY(set_mode(mount_point, 0755));
  constexpr std::string_view SCRIPT =
      R"(cd "$1" && find . \( -path ./run -print -prune \) -o -print | cpio -pdm "$2")";
  auto copied =
      runner.run_logged(log, fmt::format("Copy {} into {}", source, dataset), "/usr/bin/bash",
                        {"-c", std::string(SCRIPT), "seed", std::string(source), where});
  return after_cleanup(std::move(copied), runner.run_quiet(UMOUNT, {where}));
}

Result<> write_node_configuration(const Runner& runner, EventLog& log, const Path& work_dir,
                                  const std::string& config, const std::string& hash,
                                  const std::optional<std::string>& server_uuid) {
  TRY(seed(runner, log, work_dir, "config", "/etc/zones"));
  TRY(seed(runner, log, work_dir, "var", "/var"));
  TRY(make_directories("/usbkey").context("create /usbkey"));
  TRY(runner.run_logged(log, "Mount the node configuration", MOUNT,
                        {"-F", "zfs", "zones/usbkey", "/usbkey"}));
  TRY(write_private("/usbkey/config", config));
  auto shadow = read_file("/etc/shadow");
  if (!shadow || !is_valid_utf8(*shadow))
    return (shadow ? Error("not UTF-8") : shadow.error()).context("read /etc/shadow");
  TRY(write_private("/usbkey/shadow", TRY(with_root_hash(*shadow, hash))));
  TRY(set_mode("/usbkey/shadow", 0400));
  log.push("Root password set.");
  TRY(runner.run_logged(log, "Keep the SSH configuration", "/usr/bin/cp",
                        {"-rp", "/etc/ssh", "/usbkey/ssh"}));
  TRY([]() -> Result<> {
    TRY(open_file("/zones/.system_pool", O_WRONLY | O_CREAT | O_TRUNC, 0666));
    return {};
  }()
                  .context("mark zones as the system pool"));
  if (server_uuid) {
    TRY(runner.run_logged(
        log, "Record this machine's server UUID on the pool", "/usr/sbin/zfs",
        {"set", fmt::format("org.vesprix:server_uuid={}", *server_uuid), "zones/var"}));
  }
  return {};
}

/// Mounts the install media unless it is mounted; true when this mounted it.
Result<bool> mount_stick(const Runner& runner, EventLog& log) {
  struct stat status;
  if (::stat("/mnt/usbkey/.vykliveusb", &status) == 0) return false;
  TRY(runner.run_logged(log, "Mount the install media", "/usr/bin/bash",
                        {"-c", ". /lib/kvq/usb-key.sh && mount_usb_key /mnt/usbkey"}));
  return true;
}

Result<> unmount_stick(const Runner& runner, EventLog& log, bool mounted_here) {
  if (!mounted_here) return {};
  return runner.run_logged(log, "Unmount the install media", UMOUNT, {std::string(MEDIA)});
}

Result<> make_pool_bootable(const Runner& runner,
                            const std::shared_ptr<const resources::RealHost>& host,
                            const ZpoolSpec& pool, EventLog& log) {
  const bool mounted_here = TRY(mount_stick(runner, log));
  log.push(fmt::format("==> Make the pool {} bootable from the install media", pool.name));
  auto notes = boot_pool::make_bootable(host, pool, std::string(MEDIA), "/");
  const auto done = TRY(after_cleanup(std::move(notes), unmount_stick(runner, log, mounted_here)));
  for (const auto& note : done) log.push(note);
  log.push(fmt::format("<== Make the pool {} bootable done", pool.name));
  log.push("The machine will boot from its disks after the restart.");
  return {};
}

Result<> switch_stick_to_vesprix(const Runner& runner, EventLog& log) {
  const bool mounted_here = TRY(mount_stick(runner, log));
  const Path conf = "/mnt/usbkey/boot/loader.conf";
  auto rewritten = [&]() -> Result<> {
    auto text = read_file(conf);
    if (!text || !is_valid_utf8(*text))
      return (text ? Error("not UTF-8") : text.error()).context("read " + conf.string());
    const auto ordinary = TRY(loader_conf_for_vesprix(*text));
    return write_atomic(conf, ordinary).context("write {}", conf.string());
  }();
  TRY(after_cleanup(std::move(rewritten), unmount_stick(runner, log, mounted_here)));
  log.push("The install media will now boot as an ordinary Vesprix stick.");
  return {};
}

/// Mounts the new pool's /opt in the work directory for `body`, and unmounts it afterwards.
template <class Body>
Result<> on_opt(const Runner& runner, const Path& work_dir, Body body) {
  const Path mount_point = work_dir / "opt";
  TRY(make_directories(mount_point).context("create the /opt mount point"));
  const auto where = TRY(path_str(mount_point));
  TRY(runner.run_quiet(MOUNT, {"-F", "zfs", "zones/opt", where}));
  auto done = body(mount_point / "corvel-setup", mount_point);
  return after_cleanup(std::move(done), runner.run_quiet(UMOUNT, {where}));
}

}  // namespace

Result<> run(const Path& work_dir, const Path& state_dir, EventLog& log, const ResumeInputs& resume,
             const HostInputs& host, const Runner& runner, Clock& clock) {
  // What the host holds is only read until the first pool is made.
  TRY(make_work_directory(work_dir));
  const std::string hash = TRY(shadow_hash(host.root_password));
  const auto link = TRY(normalized(host.admin_link));
  const config::StoragePlan* storage = host.storage ? &*host.storage : nullptr;
  const ZpoolSpec system = TRY(system_pool::pool_spec(storage));
  const auto boot = TRY(system_pool::boot_pool_spec(storage));
  const std::string bootparams = TRY(runner.run_output("/bin/bootparams", {}));
  if (!host.hostname) return fail("the plan resolved no hostname for this machine");
  const std::string config = TRY(
      system_pool::usbkey_config({.admin = link,
                                  .resolvers = host.resolvers,
                                  .hostname = *host.hostname,
                                  .time_servers = host.time_servers,
                                  .tags = host.nic_tags,
                                  .address = host.admin_address ? &*host.admin_address : nullptr}));
  TRY(admin_nic::check_port_mtus(
      host.nic_tags, [&](std::string_view port) -> std::optional<uint32_t> {
        const auto probe = runner.run_code_output(
            "/usr/sbin/dladm",
            {"show-linkprop", "-c", "-o", "possible", "-p", "mtu", std::string(port)});
        if (!probe || probe->code != 0) return std::nullopt;
        return admin_nic::max_mtu(probe->out);
      }));
  const auto* chosen = TRY(pool_to_boot(system, boot ? &*boot : nullptr, bootparams));
  const std::optional<ZpoolSpec> to_boot = chosen ? std::optional(*chosen) : std::nullopt;
  TRY(refuse_if_installed(runner, stage_disks(system, boot ? &*boot : nullptr)));

  if (!host.memory_mib)
    return fail("the facts do not say how much memory this machine has, which sizes swap");
  const auto estimate = runner.run_code_output("/usr/sbin/dumpadm", {"-e"});
  const Volumes volumes = volume_sizes(*host.memory_mib, storage->usable_bytes,
                                       estimate ? std::string_view(estimate->out) : "");
  if (volumes.capped) log.push(capped_volumes_note(volumes));
  const uint32_t page = TRY(page_size(runner));
  const auto datasets = system_pool::system_datasets(volumes.swap_mib, volumes.dump_mib, page);

  // From here on the disks change, through the host objects of the runner's gate.
  const auto live = std::make_shared<const resources::RealHost>(runner.gate());
  if (boot) TRY(create_pool(live, *boot, {}, log, "boot pool"));
  TRY(create_pool(live, system, datasets, log, "system pool"));
  TRY(runner.run_logged(log, "Enable the dump device", "/usr/sbin/dumpadm",
                        {"-d", "/dev/zvol/dsk/zones/dump"}));
  TRY(write_node_configuration(runner, log, work_dir, config, hash, host.assigned_server_uuid));

  const bool boots_from_disks = to_boot.has_value();
  if (to_boot) TRY(make_pool_bootable(runner, live, *to_boot, log));

  if (resume.image_dir) log.push("Copying the control-plane images onto the new pool.");
  TRY(on_opt(runner, work_dir, [&](const Path& installer_dir, const Path& mount_point) {
    return copy_resume_program(resume, installer_dir, mount_point);
  }));
  const auto copy_state = [&] {
    return on_opt(runner, work_dir, [&](const Path& installer_dir, const Path&) {
      return copy_resume_state(state_dir, installer_dir);
    });
  };
  TRY(copy_state());
  detach::await_media(runner, log, boots_from_disks, bootparams, state_dir, clock);
  // The stick stops starting the installer only once the installer is on the pool: a crash at
  // any step before this one still finds the installer on the stick.
  if (!to_boot) TRY(switch_stick_to_vesprix(runner, log));
  log.push(fmt::format(
      "Storage is ready. Copying the installer to {} on the new pool and restarting; installation "
      "continues after the restart.",
      INSTALLED_LOCATION));
  log.set_state(InstallState::Rebooting);
  TRY(copy_state());
  TRY(runner.run_quiet("/usr/sbin/reboot", {}));
  return fail("the machine did not restart");
}

}  // namespace corvel::setupd::storage
