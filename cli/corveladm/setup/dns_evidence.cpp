/*
 * Keeps the DNS qualification record as JSON on disk and formats the lines printed about it.
 * Reading turns every failure into an absent value, so a caller can start from a new record, while
 * writing reports what went wrong.
 */
#include "corveladm/setup/dns_evidence.hpp"

#include <ostream>

#include <fcntl.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/host_gate.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"

namespace corveladm::setup {

CORVEL_RECORD(ServingCheck, omit_absent, short_arrays, FIELD(server), FIELD(passed), FIELD(detail));

// A document without "serving" still decodes, with an empty list of checks.
CORVEL_RECORD(DnsQualificationEvidence, omit_absent, short_arrays, FIELD(delegation),
              FIELD(serving).defaulted());

Result<> persist_evidence(const Path& path, const DnsQualificationEvidence& evidence) {
  const std::string text = corvel::record::to_json_pretty(evidence);
  // A bare file name has an empty parent, and then there is no folder to make. A folder that
  // already exists is not an error.
  if (const auto parent = path.parent_path(); !parent.empty()) {
    std::error_code failed;
    std::filesystem::create_directories(parent, failed);
    if (failed)
      return Error::of(corvel::OsError{failed.value()})
          .context(fmt::format("creating {}", parent.string()));
  }
  const auto file = TRY(corvel::open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666)
                            .context("writing {}", path.string()));
  return corvel::write_all(file.get(), text).context("writing {}", path.string());
}

std::optional<DnsQualificationEvidence> EvidenceFile::read() const {
  const auto text = corvel::read_file(path);
  if (!text) return std::nullopt;
  auto evidence = corvel::record::from_json<DnsQualificationEvidence>(*text);
  if (!evidence) return std::nullopt;
  return std::move(*evidence);
}

Result<> EvidenceFile::write(const DnsQualificationEvidence& evidence) const {
  // Asked before persist_evidence, which may create folders as well as the file.
  if (on_host) TRY(corvel::open_host());
  return persist_evidence(path, evidence);
}

std::string check_line(bool passed, std::string_view subject,
                       const std::optional<std::string>& detail) {
  // "ok" is padded to the width of "FAIL" so that the subjects line up.
  return fmt::format("  {}  {}{}\n", passed ? "ok  " : "FAIL", scrub(subject),
                     detail ? fmt::format(" — {}", scrub(*detail)) : "");
}

void write_now(std::ostream& out, std::string_view text) {
  out << text;
  out.flush();
}

}  // namespace corveladm::setup
