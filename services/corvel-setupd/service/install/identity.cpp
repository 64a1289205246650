/*
 * Keeps the installer's identity in small files of the state directory and reads them back on
 * later starts. Each reader treats an unreadable or malformed file as absent, which leads to a new
 * certificate or a new server UUID instead of an error. The TLS files and the UUID are created on
 * first need and written before the caller gets them, so what was handed out can be found again.
 * The install's report is turned into JSON here too, and the callback URL is kept beside the rest.
 */
#include "corvel-setupd/service/install/identity.hpp"

#include <mutex>

#include <fcntl.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corvel-setupd/service/private_state.hpp"
#include "corvel-tls/self_signed.hpp"

namespace corvel::setupd {
namespace {

constexpr std::string_view CERT_FILE = "tls-cert.pem";
constexpr std::string_view KEY_FILE = "tls-key.pem";
constexpr std::string_view FINGERPRINT_FILE = "tls-fingerprint";
constexpr std::string_view SERVER_UUID_FILE = "server-uuid";
constexpr std::string_view CALLBACK_FILE = "callback-url";

// Text that is not valid UTF-8 counts as no file at all.
std::optional<std::string> read_text(const Path& path) {
  auto text = read_file(path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

std::optional<std::string> read_trimmed(const Path& path) {
  auto text = read_text(path);
  if (!text) return std::nullopt;
  return std::string(trim(*text));
}

/// Created or truncated, with the default mode.
Result<> write_plain(const Path& path, std::string_view text) {
  const auto file = TRY(open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  return write_all(file.get(), text);
}

// Puts a colon between the two-digit pairs: the bytes 0a ff would read "0A:FF". The 32 bytes of a
// SHA-256 digest give 95 characters.
std::string fingerprint_of(std::string_view der) {
  const std::string hex = ascii_upper(to_hex(crypto::sha256(der)));
  std::string text;
  for (size_t i = 0; i < hex.size(); i += 2) {
    if (i != 0) text += ':';
    text += hex.substr(i, 2);
  }
  return text;
}

}  // namespace

Result<TlsMaterial> self_signed(const std::vector<std::string>& names) {
  // The wide validity range keeps the certificate within its dates even on a machine whose clock
  // is wrong by decades.
  auto made = tls::make_self_signed({
      .common_name = "Corvel installer",
      .names = names,
      .not_before = Time::from_civil({.year = 1975, .month = 1, .day = 1}),
      .not_after = Time::from_civil({.year = 4096, .month = 1, .day = 1}),
  });
  if (!made) {
    // The error's cause tells which step failed; without one, the message falls back to the
    // signing step.
    const auto* step = made.error().cause<tls::SelfSignedStep>();
    const std::string_view what = !step ? "sign installer TLS certificate"
                                  : *step == tls::SelfSignedStep::Key ? "generate installer TLS key"
                                  : *step == tls::SelfSignedStep::Names
                                      ? "installer TLS certificate names"
                                      : "sign installer TLS certificate";
    return made.error().context(std::string(what));
  }
  return TlsMaterial{.cert_pem = std::move(made->certificate_pem),
                     .key_pem = std::move(made->key_pem),
                     .fingerprint = fingerprint_of(made->certificate_der)};
}

Result<TlsMaterial> load_or_create_tls(const Path& state_dir,
                                       const std::vector<std::string>& names) {
  auto cert = read_text(state_dir / CERT_FILE);
  auto key = read_text(state_dir / KEY_FILE);
  auto fingerprint = read_trimmed(state_dir / FINGERPRINT_FILE);
  // The three files count as one set: if one is missing, all are made anew, since a new key would
  // not fit an old certificate or fingerprint.
  if (cert && key && fingerprint) {
    return TlsMaterial{.cert_pem = std::move(*cert),
                       .key_pem = std::move(*key),
                       .fingerprint = std::move(*fingerprint)};
  }

  TlsMaterial made = TRY(self_signed(names));
  TRY(write_private(state_dir / KEY_FILE, made.key_pem));
  TRY(write_private(state_dir / CERT_FILE, made.cert_pem));
  // Written last: when a first creation is cut short before this, the next load finds the set
  // incomplete and makes a new one.
  TRY(write_private(state_dir / FINGERPRINT_FILE, made.fingerprint));
  return made;
}

// Some firmware reports all zeros or all ones in place of a real UUID, and such a value would not
// tell two machines apart.
bool is_usable_uuid(std::string_view text) {
  const auto uuid = Uuid::parse(text);
  if (!uuid) return false;
  Uuid all_ones;
  all_ones.bytes.fill(0xff);
  return !uuid->is_nil() && *uuid != all_ones;
}

Result<std::optional<std::string>> assign_server_uuid_if_needed(config::Facts& facts,
                                                                const Path& state_dir) {
  // The empty result tells the caller that the facts already had a usable UUID and were not
  // changed.
  if (facts.identity && facts.identity->server_uuid && is_usable_uuid(*facts.identity->server_uuid))
    return std::optional<std::string>();

  // Requests that come together (the page asks for facts and defaults at once) must agree on
  // the one UUID that the first of them keeps.
  static std::mutex assigning;
  const std::lock_guard lock(assigning);
  std::string uuid;
  // Read under the lock, so a second request finds the UUID that the first has just written. A
  // kept text that is not a usable UUID counts as none and is overwritten below.
  if (auto kept = assigned_server_uuid(state_dir)) {
    uuid = std::move(*kept);
  } else {
    uuid = Uuid::random().to_string();
    const Path path = state_dir / SERVER_UUID_FILE;
    // The UUID is stored before the facts receive it; when the write fails, the facts stay as they
    // were and no unkept UUID gets out.
    TRY(write_plain(path, uuid).context("keep the assigned server UUID in {}", path));
  }
  if (!facts.identity) facts.identity.emplace();
  facts.identity->server_uuid = uuid;
  return std::optional<std::string>(std::move(uuid));
}

std::optional<std::string> assigned_server_uuid(const Path& state_dir) {
  auto kept = read_trimmed(state_dir / SERVER_UUID_FILE);
  if (!kept || !is_usable_uuid(*kept)) return std::nullopt;
  return kept;
}

CORVEL_RECORD(InstallReport, FIELD(state), FIELD(answers_fingerprint), FIELD(server_uuid),
              FIELD(console_url), FIELD(insecure_issuer), FIELD(message));

std::string report_json(const InstallReport& report) {
  return record::to_json(report);
}

Result<> remember_callback(const Path& state_dir, std::string_view url) {
  return write_plain(state_dir / CALLBACK_FILE, url)
      .context("keep the callback URL in {}", state_dir);
}

std::optional<std::string> remembered_callback(const Path& state_dir) {
  auto url = read_trimmed(state_dir / CALLBACK_FILE);
  // An empty file means no callback, so remembering an empty URL clears an earlier one.
  if (!url || url->empty()) return std::nullopt;
  return url;
}

}  // namespace corvel::setupd
