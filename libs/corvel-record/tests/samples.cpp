/*
 * Declares how the sample types are read and written, and supplies the functions that some of
 * those declarations call. The structs hold plain members; wire names, omission rules and the
 * style of union tag live in these tables. Name, Percent and Limit also run hand-written code,
 * which reports a bad value through a failed Result.
 */
#include "corvel-record/tests/samples.hpp"

#include "corvel-base/number.hpp"
#include "corvel-record/table.hpp"

namespace samples {
namespace {

// Called through checked_by in the declaration of Name, with the Name already built around its
// text.
Result<> check_name(const Name& name) {
  if (name.value.empty()) return fail("a name cannot be empty");
  return {};
}

Result<Limit> read_limit(const record::Value& value) {
  // The string "unlimited" passes this check but has no as_u64, so the next line leaves bound
  // empty for it. The number 5 gives a bound of 5, and -1 is refused.
  if (value != "unlimited" && !value.as_u64()) return fail("not a limit");
  return Limit{value.as_u64()};
}

record::Value write_limit(const Limit& limit) {
  // Tests whether a bound is present, not its value, so a bound of 0 is written as 0.
  return limit.bound ? record::Value(*limit.bound) : "unlimited";
}

}  // namespace

Result<Percent> Percent::parse(std::string_view text) {
  if (!text.ends_with('%')) return fail("no percent sign");
  // The suffix check has proved that text holds at least one character, so size() - 1 cannot wrap.
  // For "50%" the parser gets "50".
  return Percent{TRY(parse_int<uint8_t>(text.substr(0, text.size() - 1)))};
}

std::string Percent::to_string() const {
  return fmt::format("{}%", value);
}

CORVEL_ENUM(Action, MEMBER(Allow, "allow"), MEMBER(Deny, "deny"));
// The command line uses "waiting" where the wire uses "pending"; neither side accepts the other's
// name by accident.
CORVEL_ENUM(State, MEMBER(Pending, "pending").cli("waiting").doc("Not begun."),
            MEMBER(InProgress, "in_progress"), MEMBER(Unknown, "unknown").catch_all());

// An absent name counts as empty and is left out: number 80 alone gives {"number":80,"open":true}.
CORVEL_RECORD(Port, doc("A port."), FIELD(number).also("port"),
              FIELD(name).omit_empty().doc("Its service."), FIELD(open).defaulted());
CORVEL_RECORD(Disk, deny_unknown, short_arrays, FIELD(id), FIELD(size).nonzero());
CORVEL_RECORD(Presence, omit_absent, FIELD(nullable).required(), FIELD(absent),
              FIELD(kept).always(), FIELD(patch), FIELD(tags).omit_empty(),
              FIELD(default_).omit_default(), FIELD(port).omit_default(), NOT_ON_WIRE(cache));
CORVEL_NEWTYPE(Name, value, checked_by<check_name>);

CORVEL_RECORD(Target::Range, deny_unknown, FIELD(low), FIELD(high));
CORVEL_NEWTYPE(Target::One, port);
CORVEL_RECORD(Target::Rule, FIELD(action));
CORVEL_UNION(Target, internal("kind"), ALTERNATIVE(Range, "range"), ALTERNATIVE(Any, "any"),
             ALTERNATIVE(One, "one"), ALTERNATIVE(Rule, "rule"));

CORVEL_NEWTYPE(Status::Failed, reason);
CORVEL_UNION(Status, adjacent("status", "reason"), ALTERNATIVE(Pending, "pending"),
             ALTERNATIVE(Failed, "failed"), ALTERNATIVE(Unknown, "unknown").catch_all());

CORVEL_RECORD(Outcome::Ok, FIELD(verified_to));
// No tag style is given, so the alternative's name is the tag: a bare string for an empty one such
// as Skipped, else the single key of an object.
CORVEL_UNION(Outcome, ALTERNATIVE(Skipped, "skipped"), ALTERNATIVE(Ok, "Ok"),
             ALTERNATIVE(Target, "target"));

// Nothing on the wire names the alternative; the kind of value alone tells true, "x" and ["x"]
// apart.
CORVEL_UNION(Trait, untagged, ALTERNATIVE(bool, "flag"), ALTERNATIVE(std::string, "text"),
             ALTERNATIVE(std::vector<std::string>, "list"));

CORVEL_RECORD(Layer, omit_absent, FIELD(ref), FIELD(port).flatten(), FIELD(rest).flatten());
CORVEL_RECORD(Route, FIELD(name), FIELD(target).flatten());
CORVEL_RECORD(Tree, omit_absent, FIELD(next), FIELD(children).omit_empty());
CORVEL_RECORD(Login, FIELD(user), FIELD(token).secret(), FIELD(password), FIELD(targets));

CORVEL_RECORD(Gauge, exact_f32, FIELD(ratio), FIELD(history), FIELD(peak));

CORVEL_RECORD(Reason::Missing, FIELD(zone));
CORVEL_UNION(Reason, internal("reason"), ALTERNATIVE(Healthy, "healthy"),
             ALTERNATIVE(Missing, "missing"), ALTERNATIVE(Unknown, "unknown").catch_all());
CORVEL_RECORD(Evidence, FIELD(by), FIELD(reason).flatten());

CORVEL_TEXT(Percent, "a percentage", Percent::parse, &Percent::to_string);
CORVEL_CUSTOM(Limit, read_limit, write_limit, doc("A bound, or none."));

}  // namespace samples
