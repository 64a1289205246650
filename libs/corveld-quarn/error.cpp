/*
 * Renders the engine's failures as text and gives callers the way into and out of the `Error`
 * chain. A failure travels as a `QuarnError` inside an `Error`, and its text is built when
 * `message()` is called, by visiting the variant. Kinds that wrap another `Error` show just the
 * system's text for it, while the wrapped error itself stays in the failure.
 */
#include "corveld-quarn/error.hpp"

#include "corvel-base/unicode.hpp"

namespace corvel::quarn {
namespace {

// Joins the lambdas into one callable, so that overload resolution picks the handler by the type
// of the alternative held. There is no catch-all, so an alternative added to the variant without a
// handler stops the build.
template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};

/// The innermost message: what the system said, without the phrases about what was being done.
std::string system_text(const Error& source) {
  // An `OsError` is found even under several layers of context. Without one, the message of
  // `source` is used as it stands.
  if (const auto* os = source.find<OsError>()) return os->message();
  return source.message();
}

}  // namespace

std::string QuarnError::message() const {
  using Q = QuarnError;
  return std::visit(
      Overloaded{
          [](const Q::AlreadyExists& e) {
            return fmt::format("VM {} already exists", e.uuid.to_string());
          },
          [](const Q::NotFound& e) { return fmt::format("VM {} not found", e.uuid.to_string()); },
          [](const Q::MustBeStopped& e) {
            return fmt::format("VM {} must be stopped (state={})", e.uuid.to_string(), e.state);
          },
          [](const Q::NotRunning& e) {
            return fmt::format("VM {} is not running", e.uuid.to_string());
          },
          [](const Q::UnsupportedBrand& e) {
            return fmt::format("brand {} is not supported by this quarn", quote(e.brand));
          },
          [](const Q::Message& e) { return e.message; },
          [](const Q::UnsupportedDatasetBrand& e) {
            return fmt::format("provisioning dataset {} with brand {} is not supported",
                               e.dataset.to_string(), e.brand);
          },
          [](const Q::DiskModelRequired&) {
            // std::visit needs one return type from all handlers; a bare literal would give `const
            // char*` beside the others' `std::string`.
            return std::string("a disk model is required for bhyve disks");
          },
          [](const Q::Indestructible& e) {
            return fmt::format("VM {} is indestructible; refusing to delete", e.uuid.to_string());
          },
          [](const Q::NicTagNotRegistered& e) {
            return fmt::format(
                "nic_tag {} is not registered and the {} brand will not boot without it",
                quote(e.nic_tag), e.brand);
          },
          [](const Q::InvalidPayload& e) { return fmt::format("invalid payload: {}", e.message); },
          [](const Q::ZonecfgExited& e) {
            return fmt::format("zonecfg exited {}: {}", e.status.to_string(), e.stderr_text);
          },
          [](const Q::SandboxZone& e) { return fmt::format("sandbox zone: {}", e.source); },
          [](const Q::ZoneConfiguration& e) {
            return fmt::format("zone configuration: {}", e.message);
          },
          [](const Q::SeedDisk& e) { return fmt::format("seed-disk build failed: {}", e.message); },
          [](const Q::RollbackResidue& e) {
            return fmt::format("rollback left residue: {}", e.message);
          },
          [](const Q::SpawnFailed& e) {
            return fmt::format("failed to spawn {}: {}", e.program, system_text(e.source));
          },
          [](const Q::ToolExited& e) {
            return fmt::format("{} exited {}: {}", e.program, e.status.to_string(), e.stderr_text);
          },
          [](const Q::Io& e) {
            // A path is raw bytes and need not be UTF-8, hence the lossy conversion.
            return fmt::format("io {}: {}", from_utf8_lossy(e.path.native()),
                               system_text(e.source));
          },
          [](const Q::Zfs& e) { return fmt::format("zfs: {}", e.source); },
          [](const Q::Zoneadm& e) { return fmt::format("zoneadm: {}", e.source); },
      },
      kind);
}

// Keeps `source` whole; it is reduced to the system's text only in `message()`.
Error io_error(const Path& path, const Error& source) {
  return quarn_error(QuarnError::Io{.path = path, .source = source});
}

// Null when the chain holds no `QuarnError`, so callers must test the result before looking at the
// kind.
const QuarnError* quarn_error_in(const Error& error) {
  return error.find<QuarnError>();
}

}  // namespace corvel::quarn
