// The host's VM administration tool: the VM list, and the failures of the tool.
//
// A listing leaves out the VMs marked not to be counted (`do_not_inventory` true) unless its
// caller asks to keep them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/result.hpp"
#include "corvel-record/value.hpp"

namespace corvel::cn_platform {

struct QuarnError {
  struct Spawn {
    Path program;
    Error source;
  };
  struct Exit {
    ExitStatus exit_status;
    std::string stderr_text;
  };
  struct NotFound {
    std::string vm;
  };
  struct AlreadyInState {
    std::string vm;
    std::string state;  ///< "running", "stopped"
  };
  struct Json {
    std::string reason;  ///< the reader's description
  };
  struct Timeout {
    uint64_t seconds = 0;
  };
  using Kind = std::variant<Spawn, Exit, NotFound, AlreadyInState, Json, Timeout>;
  Kind kind;

  template <class Alternative>
  const Alternative* get_if() const {
    return std::get_if<Alternative>(&kind);
  }

  std::string message() const;
};

Error quarn_failure(QuarnError::Kind kind);
const QuarnError* quarn_error_in(const Error& error);

/// Keeps only the members of an object that are named, compared exactly; anything else stays as
/// it is.
void retain_fields(record::Value& value, const std::vector<std::string>& names);

/// Whether a line of the tool's complaint says "No such zone configured", in exactly that case.
bool quarn_stderr_matches_no_such_zone(std::string_view stderr_text);

/// Whether a listed element is an object marked `do_not_inventory: true`.
bool is_do_not_inventory(const record::Value& vm);

enum class MarkedVms { Drop, Keep };

class QuarnTool {
 public:
  QuarnTool() = default;
  explicit QuarnTool(Path quarn_path) : quarn_path_(std::move(quarn_path)) {}

  const Path& quarn_path() const { return quarn_path_; }

  /// `quarn lookup -j -o FIELDS`: the VMs as the tool lists them, in its order.
  Result<record::Array> lookup(const std::vector<std::string>& fields,
                               MarkedVms marked = MarkedVms::Drop) const;

 private:
  Path quarn_path_ = "/usr/sbin/quarn";
};

}  // namespace corvel::cn_platform
