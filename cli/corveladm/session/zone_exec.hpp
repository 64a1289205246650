// Runs commands in a global zone, here or on a compute node over SSH, and in the zones below it.
//
// Every call blocks until the command has ended. A command that fails, and an SSH connection that
// does, are no errors here: they are in the output, for `checked_stdout` or the caller to judge.
// This machine's own global zone is reached only through a `HostGate`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-admin-client/types/hardware.hpp"
#include "corvel-base/address.hpp"
#include "corvel-base/host_gate.hpp"
#include "corvel-base/process.hpp"
#include "corveladm/names.hpp"

namespace corveladm {

/// Where a global zone is reached.
class Host {
 public:
  /// A compute node's, over SSH to its admin address.
  static Host node(Ipv4Addr address) { return Host(address, std::nullopt); }

  /// This machine's.
  static Host local(corvel::HostGate gate) { return Host(std::nullopt, gate); }

  /// The node's admin address; absent for this machine.
  const std::optional<Ipv4Addr>& remote() const { return remote_; }

  /// "local", or the address.
  std::string location_str() const { return remote_ ? remote_->to_string() : "local"; }

 private:
  Host(std::optional<Ipv4Addr> remote, std::optional<corvel::HostGate> gate)
      : remote_(remote), gate_(gate) {}

  std::optional<Ipv4Addr> remote_;
  // Held only as the proof that this machine's host may be changed.
  [[maybe_unused]] std::optional<corvel::HostGate> gate_;
};

/// Where the control plane's zones run: here, or on the compute node that the inventory names.
struct ZoneHosts {
  std::vector<admin::CnView> cns;
  HostGate gate;  ///< this machine's host, whose zones are looked up by alias

  /// Here when this machine has a zone of that alias and id; else the hosting node's admin address.
  Result<Host> host_of(const admin::InfraZone& zone) const;
};

/// The "-o" arguments of every `ssh` to a node: no prompts, and no endless wait for a dead peer.
std::vector<std::string> ssh_options();

/// `word` as a POSIX shell reads it back literally.
std::string sh_escape(std::string_view word);

/// What a command may print on standard output before it is stopped: a document, such as a
/// cluster's status, and anything else. Of standard error only the last `OUTPUT_LIMIT` bytes are
/// kept, whatever the command.
inline constexpr size_t DOCUMENT_LIMIT = 8 << 20;
inline constexpr size_t OUTPUT_LIMIT = 1 << 20;

/// A command still running after `timeout` (by default as long as that tool's slowest sound run
/// takes, `cn_platform::tool_limit`) is killed, and its output says `timed_out`. One that
/// prints more than `max_output` bytes is killed too, and that is an error.
Result<ProcessOutput> gz_exec(const Host& host, const std::vector<std::string>& argv,
                              std::optional<std::string_view> input = std::nullopt,
                              std::optional<Duration> timeout = std::nullopt,
                              size_t max_output = OUTPUT_LIMIT);

/// Through `zlogin`, which hands its words to the zone's shell: `sh_escape` any from outside. The
/// default time limit is that of the command run in the zone.
Result<ProcessOutput> zone_exec(const Host& host, Uuid zone, std::vector<std::string> argv,
                                std::optional<std::string_view> input = std::nullopt,
                                std::optional<Duration> timeout = std::nullopt,
                                size_t max_output = OUTPUT_LIMIT);

/// Runs the tools of one global zone, under the bounds that it sets itself: setup's view of this
/// machine is one, so that its zones are entered the same way and a test can stand in for both.
class GlobalZoneTools {
 public:
  virtual ~GlobalZoneTools() = default;

  /// Runs a tool by its bare name and waits for it. Fails only when it cannot be started, or was
  /// stopped at a bound; how it ended is in the output.
  virtual Result<ProcessOutput> run(const std::vector<std::string>& argv) const = 0;
};

/// The same way into a zone, through those tools.
Result<ProcessOutput> zone_exec(const GlobalZoneTools& tools, Uuid zone,
                                std::vector<std::string> argv);

/// Sets one key of a zone's customer metadata. The value is on no command line and in no error.
/// A `quarn update` still running after `timeout` is stopped, and that is an error.
Result<> set_metadata(const Host& host, Uuid zone, const std::string& key, const std::string& value,
                      std::optional<Duration> timeout = std::nullopt);

/// The trimmed output of a command that succeeded. `label` names the command if it did not.
Result<std::string> checked_stdout(const ProcessOutput& output, std::string_view label);

/// What a command printed, as trimmed text.
std::string stderr_of(std::string_view bytes);

/// The end of what a finished command printed on standard error, as trimmed text for one message:
/// its last `ERROR_TAIL` bytes, after "…" when more came before them.
std::string stderr_tail(const ProcessOutput& output);
inline constexpr size_t ERROR_TAIL = 2048;

}  // namespace corveladm
