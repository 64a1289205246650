// One zone's configuration held in memory, as the host's zonecfg sees it: `apply` runs a script
// of statements against it, `export` writes it back as statements. Nothing here runs a tool or
// touches a file; the record is a plain value that its owner passes in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/error.hpp"
#include "corvel-base/result.hpp"

namespace corvel::quarn::zonecfg {

/// Key and value pairs in the order in which each key was first set; a key stands once.
using Properties = std::vector<std::pair<std::string, std::string>>;

/// A "key=value" word of a select or remove statement.
using Selector = std::pair<std::string_view, std::string_view>;

struct Resource {
  std::string kind;                ///< the text after "add", spaces and all
  Properties properties;           ///< its set statements
  std::vector<std::string> lines;  ///< its add statements, "add property" normalised

  /// Of `kind`, and with a property equal to each selector (whose value may be quoted).
  bool matches(std::string_view kind, const std::vector<Selector>& selectors) const;
};

/// Single values of one resource; valid while the record is not changed.
class ResourceView {
 public:
  explicit ResourceView(const Resource& resource) : resource_(&resource) {}

  std::string_view kind() const { return resource_->kind; }

  /// The value of the first set property `key`.
  std::optional<std::string_view> get(std::string_view key) const;

  /// The value of the first "add property" line named `name`.
  std::optional<std::string_view> property(std::string_view name) const;

 private:
  const Resource* resource_;
};

class ZoneRecord {
 public:
  Properties globals;
  std::vector<Resource> resources;

  /// Runs the script's statements in order. All or nothing: on error the record is unchanged.
  Result<> apply(std::string_view script);

  /// "create -b", then the set, add and end lines of the record, each ending in a line feed.
  std::string export_text() const;

  std::optional<std::string_view> global(std::string_view key) const;

  /// The value of the first attr resource named `name`; none when that one has no value.
  std::optional<std::string_view> attr(std::string_view name) const;

  /// The resources of `kind`, in record order.
  std::vector<ResourceView> of_kind(std::string_view kind) const;
};

/// "(name=..., value=...)" split at its first comma, both halves unquoted.
std::optional<std::pair<std::string_view, std::string_view>> parse_property(std::string_view text);

/// Sets the pair of `body` ("key=value"); `statement` is named in the error.
Result<> set(Properties& properties, std::string_view body, std::string_view statement);

/// A value as the export writes it: in double quotes when empty or when it holds white space or
/// one of `";=()[],`, nothing escaped.
std::string quote(std::string_view value);

/// The zone configuration error "{reason}: {statement}".
Error invalid(std::string_view statement, std::string_view reason);

}  // namespace corvel::quarn::zonecfg
