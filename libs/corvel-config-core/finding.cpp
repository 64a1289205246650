/*
 * Builds the path that a finding points at, collects findings, counts the errors among them, and
 * holds the tables that describe Severity and Finding. A check extends a Pointer step by step into
 * the document and hands it over with a Code. The append step turns both into a plain Finding.
 */
#include "corvel-config-core/finding.hpp"

#include <algorithm>

#include "corvel-config-core/table.hpp"

namespace corvel::config {

CORVEL_ENUM(Severity,
            doc("Finding severity. `Error` blocks; `Warning` displays at the gate; `Info` is "
                "advisory (e.g. draft gaps, batch-document notes)."),
            MEMBER(Error, "error").doc("Blocking: the document cannot proceed to a plan."),
            MEMBER(Warning, "warning").doc("Non-blocking; rendered alongside the preview."),
            MEMBER(Info, "info").doc("Advisory."));

CORVEL_RECORD(Finding, SETUP_RULES, doc("One validation finding."),
              FIELD(code).doc("Stable, namespaced code (normative)."),
              FIELD(severity).doc("Severity (normative)."),
              FIELD(path).doc("JSON Pointer (RFC 6901) into the document (normative)."),
              FIELD(message).doc("Human-readable explanation (not normative; may change freely)."));

// Works on a copy, so one parent can serve many children. The escapes are added character by
// character in a single pass, so the `~` of an escape is not escaped again: the key `a/b~c` adds
// `/a~1b~0c`. An empty key still adds its slash.
Pointer Pointer::operator/(std::string_view key) const {
  Pointer child = *this;
  child.text_ += '/';
  for (char c : key) {
    if (c == '~') {
      child.text_ += "~0";
    } else if (c == '/') {
      child.text_ += "~1";
    } else {
      child.text_ += c;
    }
  }
  return child;
}

Pointer Pointer::operator/(size_t index) const {
  return *this / std::to_string(index);
}

void Findings::append(const Code& code, const Pointer& path, std::string message) {
  list_.push_back({std::string(code.name), code.severity, path.to_string(), std::move(message)});
}

// Warnings and infos do not count, so a list holding nothing else gives 0, as an empty one does.
size_t error_count(const std::vector<Finding>& findings) {
  return std::ranges::count(findings, Severity::Error, &Finding::severity);
}

}  // namespace corvel::config
