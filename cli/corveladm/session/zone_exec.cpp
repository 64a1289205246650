#include "corveladm/session/zone_exec.hpp"

#include <string.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-client-core/error.hpp"
#include "corvel-record/json.hpp"
#include "corveld-cn-platform/tool.hpp"
#include "corveld-quarn/backend/host.hpp"
#include "corveld-quarn/lifecycle/get.hpp"

namespace corveladm {
namespace {

void wipe(std::string& secret) {
  ::explicit_bzero(secret.data(), secret.size());
}

std::vector<std::string> in_zone(Uuid zone, std::vector<std::string> argv) {
  auto words = cn_platform::zlogin_args(zone.to_string(), std::move(argv));
  words.insert(words.begin(), "zlogin");
  return words;
}

std::vector<std::string> over_ssh(Ipv4Addr node, const std::vector<std::string>& argv) {
  auto ssh = ssh_options();
  ssh.insert(ssh.begin(), "ssh");
  ssh.push_back(fmt::format("root@{}", node));
  ssh.push_back(join(argv, " ", sh_escape));
  return ssh;
}

}  // namespace

Result<Host> ZoneHosts::host_of(const admin::InfraZone& zone) const {
  quarn::HostBackend here(gate);
  const auto local = TRY(
      quarn::lookup_by_alias(here, zone.alias).context("local quarn lookup for {}", zone.alias));
  if (local == zone.id) return Host::local(gate);
  if (!zone.host_cn_uuid) {
    return fail("zone {} ({}) has no hosting CN recorded", zone.alias, zone.id.to_string());
  }
  for (const auto& cn : cns) {
    if (cn.server_uuid != *zone.host_cn_uuid) continue;
    if (cn.admin_ip) return Host::node(*cn.admin_ip);
    break;
  }
  return fail("zone {} is on CN {} but that CN has no recorded admin IP to dial", zone.alias,
              zone.host_cn_uuid->to_string());
}

std::vector<std::string> ssh_options() {
  std::vector<std::string> arguments;
  for (const char* option : {"BatchMode=yes", "ConnectTimeout=10", "ServerAliveInterval=10",
                             "ServerAliveCountMax=3", "StrictHostKeyChecking=accept-new"})
    arguments.insert(arguments.end(), {"-o", option});
  return arguments;
}

std::string sh_escape(std::string_view word) {
  return fmt::format("'{}'", replace_all(word, "'", R"('\'')"));
}

Result<ProcessOutput> gz_exec(const Host& host, const std::vector<std::string>& argv,
                              std::optional<std::string_view> input,
                              std::optional<Duration> timeout, size_t max_output) {
  if (argv.empty()) return fail("no command to run on {}", host.location_str());

  ProcessSpec spec{.argv = host.remote() ? over_ssh(*host.remote(), argv) : argv,
                   .input = std::string(input.value_or("")),
                   .timeout = timeout.value_or(cn_platform::tool_limit(argv))};
  // Standard error is cut to the same tail as standard output is to its head.
  const size_t kept = std::max(max_output, OUTPUT_LIMIT);
  spec.max_kept = kept;
  auto output = cn_platform::run_tool(spec).context("spawn {}", join(argv, " "));
  wipe(*spec.input);
  if (output && (output->overflowed || output->out.size() > max_output))
    return fail("{} printed more than {} bytes and was stopped", join(argv, " "), max_output);
  return output;
}

Result<ProcessOutput> zone_exec(const Host& host, Uuid zone, std::vector<std::string> argv,
                                std::optional<std::string_view> input,
                                std::optional<Duration> timeout, size_t max_output) {
  // The limit is the command's own, not zlogin's.
  const Duration limit = timeout.value_or(cn_platform::tool_limit(argv));
  return gz_exec(host, in_zone(zone, std::move(argv)), input, limit, max_output);
}

Result<ProcessOutput> zone_exec(const GlobalZoneTools& tools, Uuid zone,
                                std::vector<std::string> argv) {
  return tools.run(in_zone(zone, std::move(argv)));
}

Result<> set_metadata(const Host& host, Uuid zone, const std::string& key, const std::string& value,
                      std::optional<Duration> timeout) {
  auto encoded = record::to_json(value);
  auto payload =
      fmt::format(R"({{"set_customer_metadata":{{{}:{}}}}})", record::to_json(key), encoded);
  const auto update = gz_exec(host, {"quarn", "update", zone.to_string()}, payload, timeout);
  wipe(encoded);
  wipe(payload);

  if (!update) return update.error();
  if (update->status.success()) return {};
  if (update->timed_out)
    return fail("quarn update {} ({}) did not end in time and was stopped", zone, key);
  // Hidden before the trimming, which could cut the end off a value and leave the rest in view.
  return fail("quarn update {} ({}) failed: {}", zone, key,
              stderr_tail({.err = client::hide_secrets(update->err, {value}),
                           .err_truncated = update->err_truncated}));
}

Result<std::string> checked_stdout(const ProcessOutput& output, std::string_view label) {
  if (output.status.success()) return stderr_of(output.out);
  if (output.timed_out) return fail("{} did not end in time and was stopped", label);
  return fail("{} failed ({}): {}", label, output.status, stderr_tail(output));
}

std::string stderr_of(std::string_view bytes) {
  return std::string(trim(from_utf8_lossy(bytes)));
}

std::string stderr_tail(const ProcessOutput& output) {
  std::string_view bytes = trim_end(output.err);
  if (bytes.size() <= ERROR_TAIL && !output.err_truncated) return stderr_of(bytes);
  if (bytes.size() > ERROR_TAIL) bytes.remove_prefix(bytes.size() - ERROR_TAIL);
  // Never the middle of a character.
  while (!bytes.empty() && (static_cast<unsigned char>(bytes.front()) & 0xC0) == 0x80)
    bytes.remove_prefix(1);
  return fmt::format("…{}", stderr_of(bytes));
}

}  // namespace corveladm
