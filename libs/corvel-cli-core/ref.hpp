// How an operator names an object (by name, uuid, or uuid prefix), and the one rule that chooses
// among candidates.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-client-core/named.hpp"

namespace corvel::cli {

class Ref {
 public:
  Ref() = default;
  Ref(Uuid id) : text_(id.to_string()), id_(id) {}

  /// Every text is a reference: a complete uuid, four or more hexadecimal digits, or a name.
  static Ref parse(std::string_view text);

  /// The uuid, if it was given in full.
  const std::optional<Uuid>& id() const { return id_; }
  bool is_prefix() const { return !hex_prefix_.empty(); }

  bool matches_id(Uuid id) const;

  /// As typed, but a full uuid in its canonical form.
  std::string to_string() const { return text_; }

 private:
  std::string text_;
  std::optional<Uuid> id_;
  std::string hex_prefix_;
};

struct Candidate {
  Uuid id;
  client::Names names;
};

/// The place of the one candidate that `ref` designates. An exact name beats an id prefix, and a
/// full uuid is compared with ids only. `noun` and `scope` ("in tenant 3f2a9c1e", or empty) word
/// the failure when none or several match.
Result<size_t> pick_index(const Ref& ref, const std::vector<Candidate>& candidates,
                          std::string_view noun, std::string_view scope);

template <client::Named T>
Result<T> pick(const Ref& ref, std::vector<T> records, std::string_view noun,
               std::string_view scope = {}) {
  std::vector<Candidate> candidates;
  for (const T& record : records) candidates.push_back({id_of(record), names_of(record)});
  return std::move(records[TRY(pick_index(ref, candidates, noun, scope))]);
}

}  // namespace corvel::cli
