// The one service context that every request reaches, built once at start-up and kept for the
// life of the process. What changes later lies behind its own lock: the pairing, the event log and
// the configuration of the last install run.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-config-core/answers/answers.hpp"
#include "corvel-setupd/service/console.hpp"
#include "corvel-setupd/service/events.hpp"
#include "corvel-setupd/service/install/apply_config.hpp"
#include "corvel-setupd/service/page.hpp"
#include "corvel-setupd/service/pairing.hpp"
#include "corvel-setupd/service/runner.hpp"
#include "corvel-setupd/service/storage/imported.hpp"
#include "corvel-setupd/service/storage/installed.hpp"

namespace corvel::setupd {

inline constexpr std::string_view VERSION = "0.1.0";

struct Ctx {
  ApplyConfig apply_config;
  /// The output of /bin/bootparams; empty when it could not be had.
  std::string bootparams;
  /// The output of `dumpadm -e`; empty when it could not be run.
  std::string dump_estimate;
  /// The installed system's pools on this machine's disks, as start-up found them; none when it
  /// did not look (`--resume`, `--facts`) or could not.
  std::vector<storage::ImportablePool> installed;
  /// The installed system's pools that were imported at start-up, looked for as `installed` is.
  std::optional<storage::ImportedPools> imported;
  /// The storage controllers' mode that hides disks from the host, if one does.
  std::optional<std::string> hiding_mode;
  std::shared_ptr<Pairing> pairing;
  std::shared_ptr<EventLog> events;
  std::optional<config::Answers> media_answers;
  /// Warnings of the keys in the media's answers that no record names, for their plan.
  std::vector<config::Finding> media_skipped_keys;
  std::optional<Path> facts_path;
  /// Host tools run only where the host gate opens: on the platform, or in the stand-in host.
  std::optional<Runner> runner;
  Frontend page{EMBEDDED_PAGE};

  /// The banner's parts once start-up has shown it. Held across every write of a PIN to the
  /// console, so that the last one written is the one in place.
  std::mutex banner_mutex;
  std::optional<console::BannerParts> banner;

  /// The configuration of the install run that was started last.
  std::mutex last_apply_mutex;
  std::optional<ApplyConfig> last_apply;
};

/// What a request handler is given: the service, and what it needs of the request.
struct RequestContext {
  Ctx& service;
  /// The first "authorization" header, as it came.
  std::optional<std::string_view> authorization;
  std::string_view request_id;
  /// The body as it came, for what its decoded record cannot tell: the keys it passed over.
  std::string_view body;
  /// The client's IP address, without its port: what pairing counts wrong PINs by.
  std::string_view client;
};

}  // namespace corvel::setupd
