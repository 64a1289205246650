// One type of every declaration form, shared by the tests.
#pragma once

#include <array>
#include <map>
#include <set>

#include "corvel-base/address.hpp"
#include "corvel-base/secret.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/box.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"
#include "corvel-record/value.hpp"

namespace samples {

using namespace corvel;

enum class Action { Allow, Deny };
CORVEL_DESCRIBED_ENUM(Action);

enum class State : uint8_t { Pending, InProgress, Unknown };
CORVEL_DESCRIBED_ENUM(State);

struct Port {
  uint16_t number = 0;
  std::optional<std::string> name;
  // Its table entry is defaulted, so a document without this key reads as true.
  bool open = true;
  CORVEL_DESCRIBED;
};

/// Closed, and lenient about short arrays.
struct Disk {
  std::string id;
  std::optional<uint32_t> size;
  CORVEL_DESCRIBED;
};

// The first three members share one C++ type; only the options in their table entries tell them
// apart on the wire.
struct Presence {
  std::optional<int32_t> nullable;
  std::optional<int32_t> absent;
  std::optional<int32_t> kept;
  record::Tristate<int32_t> patch;
  std::vector<std::string> tags;
  uint8_t default_ = 3;
  // The default differs from a plain Port{}, so omit_default has a nested record with values of
  // its own to compare with.
  Port port{.number = 22, .name = "ssh"};
  // Lives in memory only: the table marks it NOT_ON_WIRE.
  int cache = 0;
  CORVEL_DESCRIBED;
};

struct Name {
  std::string value;
  // Being defaulted, it also supplies ==, and Names sort by their text.
  auto operator<=>(const Name&) const = default;
  CORVEL_DESCRIBED;
};

// A default Target holds the first alternative, a Range with low 1 and high 0. Reordering the list
// below would change what Target() means.
struct Target {
  struct Range {
    uint16_t low = 1;
    uint16_t high = 0;
    CORVEL_DESCRIBED;
  };
  struct Any {};
  struct One {
    Port port;
    CORVEL_DESCRIBED;
  };
  struct Rule {
    Action action = Action::Allow;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(Target, Range, Any, One, Rule);
};

struct Status {
  struct Pending {};
  struct Failed {
    std::string reason;
    CORVEL_DESCRIBED;
  };
  struct Unknown {};
  CORVEL_ONE_OF(Status, Pending, Failed, Unknown);
};

struct Outcome {
  struct Skipped {};
  struct Ok {
    uint64_t verified_to = 0;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(Outcome, Skipped, Ok, Target);
};

// Being untagged, its alternatives must look different on the wire; a second one written as a
// string could not be told from the first.
struct Trait {
  CORVEL_ONE_OF(Trait, bool, std::string, std::vector<std::string>);
};

struct Layer {
  std::optional<std::string> ref;
  Port port;
  std::map<std::string, int32_t> rest;
  CORVEL_DESCRIBED;
};

struct Route {
  std::string name;
  Target target;
  CORVEL_DESCRIBED;
};

struct Tree {
  // The box breaks the recursion: an optional stores its value inside itself, so optional<Tree>
  // here would need the size of a Tree that is not yet complete. The vector below may hold an
  // incomplete type.
  std::optional<record::Box<Tree>> next;
  std::vector<Tree> children;
  CORVEL_DESCRIBED;
};

struct Login {
  std::string user;
  // A plain string, unlike password: its protection comes from the secret() mark in the table, not
  // from its type.
  std::optional<std::string> token;
  Secret password;
  std::vector<Target> targets;
  CORVEL_DESCRIBED;
};

/// Written "50%".
struct Percent {
  uint8_t value = 0;

  static Result<Percent> parse(std::string_view text);
  std::string to_string() const;
  CORVEL_DESCRIBED;
};

/// A number, or "unlimited".
struct Limit {
  // Empty means "unlimited", which is not the same as a bound of 0.
  std::optional<uint64_t> bound;
  CORVEL_DESCRIBED;
};

/// Its floats are written exactly.
struct Gauge {
  // No float equals 0.1; the nearest one, widened to double, is about 0.1000000015. With exact_f32
  // that wider value is what gets written.
  float ratio = 0.1F;
  std::vector<float> history;
  std::optional<float> peak;
  CORVEL_DESCRIBED;
};

/// Its tag is read again, from the text of the record around it.
struct Reason {
  struct Healthy {};
  struct Missing {
    Uuid zone;
    CORVEL_DESCRIBED;
  };
  struct Unknown {};
  CORVEL_ONE_OF(Reason, Healthy, Missing, Unknown);
};

struct Evidence {
  std::string by;
  Reason reason;
  CORVEL_DESCRIBED;
};

}  // namespace samples
