/*
 * Lays out configuration entries, audit events and operations as tables. Members that are
 * variants, JSON values or lists pass through cell helpers that reduce them to one short text. For
 * operations, sorting and display are kept apart where the text would order badly: refs sorts by a
 * count, and took formats a number of milliseconds. json_cell and short_digest stand outside the
 * unnamed namespaces, so other views can use them too.
 */
#include "corveladm/views/system.hpp"

#include "corvel-base/text.hpp"

namespace corveladm::views {

using admin::Actor;
using admin::AuditEvent;
using admin::ConfigEntry;
using admin::OperationSummary;

Cell json_cell(const record::Value& value) {
  if (value.is_null()) return {};
  // A string is returned as it is, since to_string would write it as JSON, in quotes. Numbers,
  // booleans, lists and objects take the JSON form below.
  if (const auto text = value.as_string()) return text;
  return value.to_string();
}

constexpr Column CONFIG_COLUMNS[] = {
    column<&ConfigEntry::key>("key"),
    column<&ConfigEntry::value, json_cell>("value"),
    column<&ConfigEntry::default_, json_cell>("default"),
    column<&ConfigEntry::restart_required, yes_no>("restart"),
    column<&ConfigEntry::env_override>("env"),
    column<&ConfigEntry::description>("description"),
};
constinit const View<ConfigEntry> CONFIG{
    {.default_list = "key,value,default,restart,env",
     .long_list = "key,value,default,restart,env,description",
     .default_sort = "key"},
    CONFIG_COLUMNS,
};

namespace {

std::string actor_cell(const Actor& actor) {
  return actor.match(
      [](const Actor::Operator& user) {
        // The parentheses are needed because + binds tighter than ?:. Without them the id would be
        // added to "operator " only, and a root user would show no id.
        return (user.is_root ? "root " : "operator ") + short_id(user.user_id);
      },
      [](const Actor::ApiKey& key) { return "api-key " + short_id(key.key_id); },
      [](const Actor::Identity& user) { return "identity " + short_id(user.user_id); },
      [](const Actor::Workload& workload) { return "workload " + workload.client_id; },
      [](const Actor::Anonymous&) { return std::string("anonymous"); },
      [](const Actor::System&) { return std::string("system"); });
}

// Only Done is reworded; every other state keeps its wire name.
std::string coarse_state(const OperationSummary& operation) {
  return operation.state == admin::OperationState::Done ? "finished" : wire(operation.state);
}

Cell references_cell(const OperationSummary& operation) {
  std::vector<std::string> shown;
  for (const auto& [id, scope] : operation.references) {
    // References of fleet scope are skipped, so an operation with no others passes an empty text
    // to unless_empty below.
    if (scope != admin::ResourceScope::Fleet)
      shown.push_back(fmt::format("{}={}", scope, short_id(id)));
  }
  return unless_empty(join(shown, ","));
}

// Takes the size of the whole list, fleet references included, as the sort key of the refs column.
size_t reference_count(const OperationSummary& operation) {
  return operation.references.size();
}

std::optional<int64_t> millis_taken(const OperationSummary& operation) {
  // An operation still running has no duration, so its cell has no value rather than a zero.
  if (!operation.time_done) return std::nullopt;
  return (*operation.time_done - operation.time_created) / 1ms;
}

// The division drops the remainder, so 1999 ms is passed on as 1 second and anything under 1000 ms
// as 0.
std::string took_millis(int64_t millis) {
  return took(millis / 1000);
}

}  // namespace

// Keeps the first 12 characters. The result is a view, so the digest's own text must outlive it.
std::string_view short_digest(std::string_view digest) {
  return first_chars(digest, 12);
}

constexpr Column AUDIT_EVENT_COLUMNS[] = {
    column<&AuditEvent::seq>("seq").right(),         column<&AuditEvent::ts>("ts"),
    column<&AuditEvent::actor, actor_cell>("actor"), column<&AuditEvent::action>("action"),
    column<&AuditEvent::resource>("resource"),       column<&AuditEvent::decision>("decision"),
    column<&AuditEvent::outcome>("outcome"),         column<&AuditEvent::request_id>("request_id"),
    column<&AuditEvent::hash, short_digest>("hash"),
};
// Events are ordered by their sequence number and not by ts, so events with equal times still have
// a definite order.
constinit const View<AuditEvent> AUDIT_EVENT{
    {.default_list = "seq,ts,actor,action,resource,decision,outcome",
     .long_list = "seq,ts,actor,action,resource,decision,outcome,request_id,hash",
     .default_sort = "seq"},
    AUDIT_EVENT_COLUMNS,
};

constexpr Column OPERATION_COLUMNS[] = {
    column<&OperationSummary::id, short_id>("shortid"),
    column<&OperationSummary::id>("id"),
    column<&OperationSummary::kind>("kind"),
    column<&OperationSummary::version>("version").right(),
    column<coarse_state>("state"),
    column<&OperationSummary::stuck_reason>("stuck_reason"),
    column<references_cell>("refs").sorted_by<reference_count>(),
    column<&OperationSummary::time_created, age_now>("age"),
    column<millis_taken, took_millis>("took").right(),
    column<&OperationSummary::time_created>("time_created"),
    column<&OperationSummary::time_done>("time_done"),
};
// The default list shows age and took; the long list gives the two times they are derived from.
constinit const View<OperationSummary> OPERATION{
    {.default_list = "shortid,kind,state,refs,age,took",
     .long_list = "id,kind,version,state,stuck_reason,refs,time_created,time_done",
     .default_sort = "-time_created"},
    OPERATION_COLUMNS,
};

}  // namespace corveladm::views
