// What a finished install hands the person who ran it: the first administrator's credentials,
// which the setup run leaves in handoff files under /root and the installer keeps, readable by root
// only, in its state directory; and where the console is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-setupd/api/documents.hpp"
#include "corvel-setupd/service/runner.hpp"

namespace corvel::setupd::handover {

/// The "endpoint", "username" and "password" fields of a handoff file; none when one is missing.
std::optional<api::InstallCredential> parse_handoff(std::string_view service,
                                                    std::string_view text);

/// Keeps a copy of each handoff file in `credentials_dir` and gives the credentials they hold.
Result<api::InstallResult> collect(const Path& credentials_dir,
                                   std::optional<std::string> console_url);

/// The same, from the kept copies alone. Never fails.
api::InstallResult kept(const Path& credentials_dir, std::optional<std::string> console_url);

struct UrlParts {
  std::string_view scheme;
  /// As written: an IPv6 literal keeps its brackets.
  std::string_view host;
  /// The port, path, query and fragment.
  std::string_view rest;
};
std::optional<UrlParts> split_url_host(std::string_view url);

struct ConsoleUrl {
  std::string url;
  /// Set when `url` was rebuilt on the zone's primary address: the URL the zone published.
  std::optional<std::string> metadata_url;
};

/// The console URL that the control-plane zone published, on an address the zone holds.
std::optional<ConsoleUrl> corveld_console_url(const Runner& runner);

/// A console URL that names its host by name, on the zone's first DHCP address instead.
std::optional<std::string> console_url_by_lease(std::string_view url, std::string_view addresses);

/// The control-plane zone's address listing, for `console_url_by_lease`.
std::optional<std::string> console_zone_addresses(const Runner& runner);

}  // namespace corvel::setupd::handover
