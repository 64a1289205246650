/*
 * Runs zones through the quarn engine in this process and tests whether they are ready. Zone
 * operations mostly build a short-lived backend from the host gate and clock, call one engine
 * function and reword its failure through a shared helper. Readiness is judged by a file's text, a
 * web request or an HTTP request over a socket in the zone. A probe tries its check once, while a
 * wait hands the same kind of check to a polling loop with a deadline.
 */
#include "host-resources/resources/quarn.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/log.hpp"
#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corveld-quarn/backend/host.hpp"
#include "corveld-quarn/files.hpp"
#include "corveld-quarn/lifecycle/control.hpp"
#include "corveld-quarn/lifecycle/create.hpp"
#include "corveld-quarn/lifecycle/get.hpp"
#include "corveld-quarn/lifecycle/reprovision.hpp"
#include "corveld-quarn/normalize.hpp"
#include "corveld-quarn/payload.hpp"
#include "host-resources/http.hpp"
#include "host-resources/live/real_host.hpp"

namespace host_resources::resources {
namespace {

using namespace std::chrono_literals;
using corvel::Duration;
using corvel::Error;

constexpr corvel::Logger LOG{"host_resources::resources::quarn"};
constexpr Duration POLL = 4s;
constexpr Duration NOTE_EVERY = 30s;
// Caps a single web request, so that one hanging connection cannot use up a whole wait.
constexpr Duration LONGEST_HTTP_PROBE = 10s;
// Applies to each blocking send or receive on the socket, not to the exchange as a whole.
constexpr Duration UNIX_SOCKET_TIMEOUT = 5s;

/// The engine's failure as one message of ours.
template <class T>
Result<T> engine(Result<T> result, std::string_view what) {
  // Flattens the engine's error into text, so callers get its message but not its original error
  // value.
  if (!result) return corvel::fail("native quarn {}: {}", what, result.error().message());
  return result;
}

// Used for log lines: a member without a string value shows as "?" and does not stop the creation.
std::string member_text(const corvel::record::Value& payload, std::string_view name) {
  const auto text = payload[name].as_string();
  return text ? std::string(*text) : "?";
}

/// The path inside a zone, relative to its root; none for a path that is not absolute.
std::optional<corvel::Path> inside(std::string_view path) {
  if (!path.starts_with('/')) return std::nullopt;
  // Dropping the leading slash makes the path relative, as opening beneath the root needs:
  // "/var/run/x" becomes "var/run/x".
  return corvel::Path(corvel::trim_start(path, '/'));
}

corvel::Path zone_root(const Uuid& zone) {
  return corvel::Path(fmt::format("/zones/{}/root", zone.to_string()));
}

/// One GET, bounded by `limit`; a transport failure or a time-out is not ready.
bool http_ok(const corvel::http::Client& client, std::string_view url, Duration limit) {
  auto reply = client.send({.url = std::string(url), .timeout = limit});
  return reply && reply->is_success();
}

int64_t whole_seconds_since(const corvel::Clock& clock, Duration start) {
  return corvel::whole_seconds(clock.monotonic() - start);
}

}  // namespace

// The check runs before the deadline is looked at, so a zone that is already ready passes even
// with a zero deadline. The clock is passed in, and all time reading and sleeping here goes
// through it.
Result<> gate(corvel::Clock& clock, std::string_view label, Duration deadline,
              std::string_view timeout_message, const std::function<bool(Duration left)>& check) {
  LOG.info("{}", label);
  const Duration start = clock.monotonic();
  Duration note = start + NOTE_EVERY;
  // The time left can be zero or negative on the last round. With instant checks and a 180s
  // deadline, calls fall at 0, 4, 8 and so on up to 180, where the check is told 0.
  while (!check(start + deadline - clock.monotonic())) {
    const Duration now = clock.monotonic();
    // Tested after a failed check, so a success that arrives late still counts. A check that
    // blocks can push the failure past the deadline by as long as it runs.
    if (now >= start + deadline) return corvel::fail("{}", timeout_message);
    if (now >= note) {
      LOG.info("{}: still waiting ({}s)", label, whole_seconds_since(clock, start));
      // Steps from the planned time and not from now, so notes do not drift. With 4s polls and
      // instant checks they appear at 32, 60 and 92 seconds.
      note += NOTE_EVERY;
    }
    LOG.debug("{}: waiting ({}s)", label, whole_seconds_since(clock, start));
    clock.sleep(POLL);
  }
  LOG.info("{}: ready ({}s)", label, whole_seconds_since(clock, start));
  return {};
}

corvel::Path zone_socket(const Uuid& zone, std::string_view path) {
  // The path is appended as it stands, so it must begin with a slash to land below the root.
  return corvel::Path(fmt::format("/zones/{}/root{}", zone.to_string(), path));
}

std::optional<std::string> zone_file_text(const Uuid& zone, std::string_view path) {
  const auto relative = inside(path);
  if (!relative) return std::nullopt;
  // LARGEST_INPUT bounds the read, because the zone decides how big the file is.
  auto text = corvel::quarn::read_beneath(zone_root(zone), *relative, corvel::LARGEST_INPUT);
  if (!text || !corvel::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

bool zone_file_eq(const Uuid& zone, std::string_view path, std::string_view expected) {
  const auto text = zone_file_text(zone, path);
  // Just the file's text is trimmed. An expected value with blanks at either end therefore cannot
  // match.
  return text && corvel::trim(*text) == expected;
}

bool unix_http_ok(const Uuid& zone, std::string_view socket, std::string_view request_path) {
  // The zone owns every component below its root: the socket's folder is opened beneath it
  // through no link, and its last component must be a socket itself.
  const auto relative = inside(socket);
  // A path that ends in a slash has no last component to test as a socket, so it is refused along
  // with relative ones.
  if (!relative || !relative->has_filename()) return false;
  auto root = corvel::open_file(zone_root(zone), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!root) return false;
  auto folder = corvel::open_directory_beneath(*root, relative->parent_path());
  if (!folder) return false;
  struct stat status{};
  // AT_SYMLINK_NOFOLLOW examines the last component itself, so a link fails the socket test even
  // when it points to a socket.
  if (::fstatat(folder->get(), relative->filename().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISSOCK(status.st_mode)) {
    return false;
  }

  const std::string address = zone_socket(zone, socket).native();
  sockaddr_un peer{.sun_family = AF_UNIX};
  // Using >= keeps one byte for the closing zero, which the initialised struct already holds. The
  // zone prefix takes 48 bytes, so where sun_path has 108 bytes the path inside the zone may take
  // up to 59.
  if (address.size() >= sizeof peer.sun_path) return false;
  std::copy(address.begin(), address.end(), peer.sun_path);
  corvel::Descriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection.is_open()) return false;
  // Keeps a peer that accepts the connection but stays silent from blocking the poll loop for
  // good.
  const timeval limit{.tv_sec = corvel::whole_seconds(UNIX_SOCKET_TIMEOUT), .tv_usec = 0};
  ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    return false;
  }
  // HTTP/1.1 requires a Host header, and Connection: close tells the server that no second request
  // follows.
  const std::string request =
      fmt::format("GET {} HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n", request_path);
  if (!corvel::write_all(connection.get(), request)) return false;

  std::string line;
  char byte = 0;
  // Reads up to the first newline, the end of the stream, an error or 64 bytes. The status code
  // sits near the start, so a line cut at 64 still yields it.
  while (line.size() < 64 && ::read(connection.get(), &byte, 1) == 1 && byte != '\n') {
    line += byte;
  }
  const std::string status_line = corvel::from_utf8_lossy(line);
  const auto fields = corvel::split_whitespace(status_line);
  // "HTTP/1.1 204 No Content" splits so that the second field is "204", which passes; a 301 or an
  // unparsable code does not.
  if (fields.size() < 2) return false;
  const auto status_code = corvel::parse_int<uint16_t>(fields[1]);
  return status_code && *status_code >= 200 && *status_code <= 299;
}

// RealHost's zones, through the engine in this process.

Result<std::optional<Uuid>> RealHost::zone_lookup(std::string_view alias) const {
  corvel::quarn::HostBackend host(gate_, *clock);
  return engine(corvel::quarn::lookup_by_alias(host, alias), "lookup");
}

Result<> RealHost::zone_create(const corvel::record::Value& payload) const {
  LOG.info("quarn create (native): alias={} uuid={} image_uuid={}", member_text(payload, "alias"),
           member_text(payload, "uuid"), member_text(payload, "image_uuid"));
  // The payload goes through JSON text so that the engine's own parser accepts or rejects it.
  const std::string bytes = corvel::record::to_json(payload);
  auto parsed = corvel::quarn::QuarnCreatePayload::from_json_slice(bytes);
  if (!parsed) return parsed.error().context("native quarn rejected the create payload");
  // One reading of the time serves both normalize and create, so the two steps work from the same
  // moment.
  const corvel::Time now = clock->now();
  const auto spec = TRY(engine(corvel::quarn::normalize(std::move(*parsed), now), "normalize"));
  corvel::quarn::HostBackend host(gate_, *clock);
  corvel::quarn::HostNicTagRegistrar registrar(gate_);
  // Whatever create returns on success is dropped here; a failure is passed on.
  TRY(engine(corvel::quarn::create(host, registrar, spec, now), "create"));
  return {};
}

Result<> RealHost::zone_delete(const Uuid& zone) const {
  LOG.info("quarn delete (native): uuid={}", zone.to_string());
  corvel::quarn::HostBackend host(gate_, *clock);
  return engine(corvel::quarn::delete_zone(host, zone), "delete");
}

Result<bool> RealHost::zone_create_interrupted(const Uuid& zone) const {
  return engine(corvel::quarn::create_interrupted(zone), "create journal");
}

Result<> RealHost::zone_undo_create(const Uuid& zone) const {
  LOG.info("quarn undo of a creation cut off (native): uuid={}", zone.to_string());
  corvel::quarn::HostBackend host(gate_, *clock);
  return engine(corvel::quarn::undo_interrupted_create(host, zone), "undo create");
}

Result<> RealHost::zone_restart(const Uuid& zone) const {
  LOG.info("quarn reboot (native): uuid={}", zone.to_string());
  corvel::quarn::HostBackend host(gate_, *clock);
  return engine(corvel::quarn::reboot(host, zone), "reboot");
}

Result<bool> RealHost::zone_running(const Uuid& zone) const {
  corvel::quarn::HostBackend host(gate_, *clock);
  const auto vm = TRY(engine(corvel::quarn::get(host, zone), "get"));
  // A zone the engine does not find counts as not running, while a failed query stays an error.
  return vm && vm->state == "running";
}

Result<> RealHost::zone_boot(const Uuid& zone) const {
  LOG.info("quarn boot (native): uuid={}", zone.to_string());
  corvel::quarn::HostBackend host(gate_, *clock);
  return engine(corvel::quarn::start(host, zone), "boot");
}

Result<> RealHost::zone_reprovision(const Uuid& zone, const Uuid& image) const {
  LOG.info("quarn reprovision (native): uuid={} image_uuid={}", zone.to_string(),
           image.to_string());
  corvel::quarn::HostBackend host(gate_, *clock);
  return engine(corvel::quarn::reprovision(host, zone, image), "reprovision");
}

Result<std::optional<Uuid>> RealHost::zone_image_uuid(const Uuid& zone) const {
  corvel::quarn::HostBackend host(gate_, *clock);
  const auto vm = TRY(engine(corvel::quarn::get(host, zone), "get"));
  // An empty value means that there is no such zone; an engine failure has already returned as an
  // error above.
  if (!vm) return std::optional<Uuid>();
  return vm->image_uuid;
}

Result<std::optional<std::string>> RealHost::zone_unfinished_reprovision(const Uuid& zone) const {
  corvel::quarn::HostBackend host(gate_, *clock);
  return engine(corvel::quarn::unfinished_reprovision(host, zone), "unfinished reprovision");
}

Result<std::optional<std::string>> RealHost::zone_read_file(const Uuid& zone,
                                                            std::string_view path) const {
  // Reports no error of its own: an unreadable file arrives as an empty value inside a successful
  // result.
  return zone_file_text(zone, path);
}

Result<std::optional<std::string>> RealHost::zone_metadata(const Uuid& zone,
                                                           std::string_view key) const {
  corvel::quarn::HostBackend host(gate_, *clock);
  const auto vm = TRY(engine(corvel::quarn::get(host, zone), "get"));
  if (!vm) return std::optional<std::string>();
  const auto* value = vm->customer_metadata.find(key);
  // A key whose value is not a string is treated like a missing key, and so is a missing zone.
  if (!value || !value->as_string()) return std::optional<std::string>();
  return std::optional<std::string>(*value->as_string());
}

Result<bool> RealHost::zone_probe(const Uuid& zone, const ReadyProbe& probe) const {
  if (const auto* file = std::get_if<FileEquals>(&probe)) {
    return zone_file_eq(zone, file->path, file->expected);
  }
  if (const auto* web = std::get_if<HttpProbe>(&probe)) {
    const auto client = TRY(http::blocking_client());
    return http_ok(client, web->url, LONGEST_HTTP_PROBE);
  }
  if (const auto* unix = std::get_if<UnixHttp>(&probe)) {
    return unix_http_ok(zone, unix->socket, unix->path);
  }
  // A probe of none of the three kinds above has nothing to test and counts as ready, in agreement
  // with zone_wait_ready.
  return true;
}

Result<> RealHost::zone_wait_ready(const Uuid& zone, const ReadyProbe& probe) const {
  if (const auto* file = std::get_if<FileEquals>(&probe)) {
    // The time left is ignored because the check is one short file read.
    return gate(*clock, fmt::format("waiting for {}", file->path), 240s,
                fmt::format("timed out waiting for {}={} in zone {}", file->path, file->expected,
                            zone.to_string()),
                [&](Duration) { return zone_file_eq(zone, file->path, file->expected); });
  }
  if (const auto* web = std::get_if<HttpProbe>(&probe)) {
    // Built once and reused by each poll. If it cannot be built, the wait fails at once and does
    // not poll.
    const auto client = TRY(http::blocking_client());
    return gate(*clock, fmt::format("waiting for zone ({})", web->url), 180s,
                fmt::format("timed out waiting for zone at {}", web->url), [&](Duration left) {
                  // On the last round no time may be left, and a request must not be sent with a
                  // zero or negative limit.
                  if (left <= Duration::zero()) return false;
                  // With 100s left the request gets 10s; with 3s left it gets 3s, so it is not
                  // allowed to outlast the deadline.
                  return http_ok(client, web->url, std::min(left, LONGEST_HTTP_PROBE));
                });
  }
  if (const auto* unix = std::get_if<UnixHttp>(&probe)) {
    const std::string shown = zone_socket(zone, unix->socket).native();
    // This check also ignores the time left and relies on the socket's own 5s limits, so the last
    // try can end somewhat after 180s.
    return gate(*clock, fmt::format("waiting for zone ({} over {})", unix->path, shown), 180s,
                fmt::format("timed out waiting for zone {} at {} over {}", zone.to_string(),
                            unix->path, shown),
                [&](Duration) { return unix_http_ok(zone, unix->socket, unix->path); });
  }
  return {};
}

}  // namespace host_resources::resources
