// What the machine's console tells the operator: where to point a browser, which PIN to enter,
// and which certificate the browser will complain about. Standard output is the service's log
// under the service manager; `--banner-to` names the console itself, and the PIN goes there alone
// when it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/file.hpp"

namespace corvel::setupd::console {

/// "https://{}/" on port 443, else "https://{}:{}/"; a name holding ":" stands in brackets.
std::vector<std::string> page_addresses(const std::vector<std::string>& names, uint16_t port);

/// "123 456": the first half of the PIN, a space, the rest.
std::string grouped_pin(std::string_view pin);

std::string banner(const std::vector<std::string>& urls, const std::optional<std::string>& pin,
                   std::string_view fingerprint, bool from_media, bool resumed);

/// What start-up put in the banner, for the console to show it again with a replacement PIN.
struct BannerParts {
  std::vector<std::string> urls;
  std::string fingerprint;
  bool from_media = false;
  bool resumed = false;
};

/// Writes the replacement PIN to the console file, or to standard output without one (or when the
/// file cannot be written). The file's text is replaced, so it gets `banner` (the banner with the
/// new PIN) first: the console keeps its addresses and the certificate's fingerprint.
enum class PinReason { WrongPins, Reopened };
void announce_new_pin(std::string_view pin, const std::optional<Path>& banner_to,
                      std::string_view banner = {}, PinReason reason = PinReason::WrongPins);

/// The same for a pause of pairing for everyone, with the key that ends it.
void announce_pairing_paused(const std::optional<Path>& banner_to, std::string_view banner = {});
extern const std::string_view PAIRING_PAUSED;

std::string unattended_started(std::string_view answers_fingerprint,
                               const std::optional<std::string>& note);

/// The console notice of an install that accepts an insecure sign-in issuer.
extern const std::string_view INSECURE_ISSUER_NOTICE;

/// Replaces the file's content with the text.
Result<> write_console(const Path& path, std::string_view text);

}  // namespace corvel::setupd::console
