// What validation and the resolver have to say about a document. A check appends findings and goes
// on, so one pass reports every problem; only the severities decide whether the document proceeds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/format.hpp"
#include "corvel-record/described.hpp"

namespace corvel::config {

enum class Severity { Error, Warning, Info };
CORVEL_DESCRIBED_ENUM(Severity);

/// Programs may rely on the code, the severity and the path; the message may change freely.
struct Finding {
  std::string code;
  Severity severity = Severity::Error;
  std::string path;
  std::string message;
  CORVEL_DESCRIBED;
};

/// A kind of finding. All of them are listed in codes.hpp.
struct Code {
  std::string_view name;
  Severity severity;
};

/// A JSON Pointer (RFC 6901), built step by step: `Pointer() / "nodes" / 0 / "nics" / name`.
class Pointer {
 public:
  Pointer operator/(std::string_view key) const;
  Pointer operator/(size_t index) const;

  std::string to_string() const { return text_; }

 private:
  std::string text_;
};

/// Findings in the order in which they were made.
class Findings {
 public:
  template <class... Args>
  void add(const Code& code, const Pointer& path, fmt::format_string<Args...> message,
           Args&&... args) {
    append(code, path, fmt::vformat(message, fmt::make_format_args(args...)));
  }

  std::vector<Finding> take() && { return std::move(list_); }

 private:
  void append(const Code& code, const Pointer& path, std::string message);

  std::vector<Finding> list_;
};

/// A document or a plan is blocked exactly when this is not zero.
size_t error_count(const std::vector<Finding>& findings);

}  // namespace corvel::config
