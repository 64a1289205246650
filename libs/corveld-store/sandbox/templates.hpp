// Sandbox templates: a tenant's named lineage of filesystem snapshots, the builds that make them,
// the uploaded contexts of Dockerfile builds, and the numbered lines of a build's log.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/value.hpp"

namespace corvel::store {

inline constexpr size_t MAX_TEMPLATE_DESCRIPTION_BYTES = 512;
inline constexpr size_t MAX_TEMPLATE_TAGS = 32;
inline constexpr size_t MAX_BUILD_CONTEXT_BYTES = 1048576;
inline constexpr size_t MAX_BUILD_LOG_LINE_BYTES = 2048;
inline constexpr uint64_t MAX_BUILD_LOG_LINES = 4000;
inline constexpr size_t MAX_BUILD_DOCUMENT_BYTES = 65536;

struct SandboxTemplate {
  Uuid id;
  Uuid tenant_id;
  Uuid project_id;
  std::string name;
  std::optional<std::string> description;
  std::map<std::string, Uuid> tags;  ///< tag to build id
  std::optional<Uuid> latest_build_id;
  uint64_t generation = 0;
  Time created_at;
  Time updated_at;
  CORVEL_DESCRIBED;

  /// The name, the description's length, the number of tags and their names.
  Result<> validate_shape() const;
  /// The shape, then the description's characters.
  Result<> validate() const;
  /// The description's characters when they are new or changed; an `InvalidInput`.
  Result<> check_description_change(const SandboxTemplate& stored) const;
};

struct SandboxBuildContext {
  Uuid id;
  Uuid tenant_id;
  Uuid project_id;
  uint64_t size_bytes = 0;
  std::string sha256;
  Time created_at;
  Time expires_at;
  CORVEL_DESCRIBED;
};

/// At most 1 MiB, and exactly `size_bytes` long. The digest is the writer's to give.
Result<> validate_build_context(const SandboxBuildContext& context, std::string_view bytes);

struct SandboxBuildLogLine {
  uint64_t seq = 0;  ///< from 1, without gaps
  Time at;
  std::optional<uint32_t> step;
  std::string stream;  ///< "stdout", "stderr" or "system"
  std::string line;
  CORVEL_DESCRIBED;
};

/// A line as it arrives; `stream` is the caller's.
struct NewSandboxBuildLogLine {
  Time at;
  std::optional<uint32_t> step;
  std::string_view stream;
  std::string line;
};

/// The text cut to at most 2048 bytes on a character boundary, unmarked.
std::string bounded_log_line(std::string_view text);

/// The lines numbered after `last`, as many as a log of 4000 lines has room for.
std::vector<SandboxBuildLogLine> number_log_lines(uint64_t last,
                                                  std::vector<NewSandboxBuildLogLine> lines);

enum class SandboxTemplateBuildStatus { Queued, Building, Ready, Failed };
CORVEL_DESCRIBED_ENUM(SandboxTemplateBuildStatus);

/// Queued and building builds are active: the deadline applies to them.
bool is_active(SandboxTemplateBuildStatus status);

struct SandboxTemplateBuildError {
  std::string code;
  std::string message;
  CORVEL_DESCRIBED;
};

struct SandboxTemplateBuild {
  Uuid id;
  Uuid template_id;
  Uuid tenant_id;
  Uuid project_id;
  SandboxTemplateBuildStatus status = SandboxTemplateBuildStatus::Queued;
  std::string tag;
  record::Value source;
  record::Value spec;
  std::optional<Uuid> image_id;
  std::optional<uint64_t> image_size_bytes;
  std::optional<std::string> digest;
  std::optional<SandboxTemplateBuildError> error;
  std::optional<Uuid> builder_sandbox_id;
  Time created_at;
  std::optional<Time> started_at;
  std::optional<Time> finished_at;
  Time deadline_at;
  CORVEL_DESCRIBED;

  /// The tag, the compact size of each document, the bounds of the error.
  Result<> validate() const;
};

}  // namespace corvel::store
