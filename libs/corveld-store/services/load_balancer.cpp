/*
 * Validates load balancer specs and create requests, and applies changes to a stored load balancer
 * record. A write goes through apply_load_balancer_change, which checks the record's generation,
 * hands the change to Applier and bumps the generation only on success. Three counters share the
 * work: generation fences each write, spec_generation fences tenant edits, and revision numbers
 * the configuration that listeners are to run. Agent reports enter as the Report change, which
 * compares observed revisions with delivered ones and lets derive_state set the state and
 * condition. LoadBalancer::view turns the result into what a tenant sees.
 */
#include "corveld-store/services/load_balancer.hpp"

#include <algorithm>
#include <set>

#include "corvel-base/format.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/base/validate.hpp"

namespace corvel::store {

CORVEL_ENUM(LbExposure, doc("Whether the endpoint is reachable from outside the VPC."),
            MEMBER(Public, "public").doc("A floating IP is attached to the load balancer."),
            MEMBER(Internal, "internal").doc("Reachable only at its VPC address."),
            MEMBER(Unknown, "unknown").catch_all());

// Https can be named in a spec but is refused by validate_listener, with a message of its own.
CORVEL_ENUM(LbProtocol, MEMBER(Tcp, "tcp"), MEMBER(Http, "http"), MEMBER(Https, "https"),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_RECORD(LbHttpCheck,
              doc("An application probe. Without one, a pool is checked by connecting."),
              FIELD(path), FIELD(host), FIELD(expected_statuses).defaulted());

CORVEL_RECORD(LbHealthCheck,
              doc("Probe timing for every member of the load balancer. The runtime runs one "
                  "schedule per listener, so timing is not per pool; what a pool can choose is "
                  "whether its probe is an HTTP request ([`LbPool::http_check`])."),
              FIELD(interval_ms).defaulted(), FIELD(timeout_ms).defaulted(),
              FIELD(rise).defaulted().doc("Consecutive passes before a member is used again."),
              FIELD(fall).defaulted().doc("Consecutive failures before a member is taken out."));

CORVEL_RECORD(LbTagSelector,
              doc("Selects every running tenant instance in the load balancer's project and VPC "
                  "that carries all of these tags."),
              FIELD(tags));

CORVEL_RECORD(
    LbPool, FIELD(name), FIELD(port).doc("Port the members serve on."),
    FIELD(instances).defaulted(), FIELD(selectors).defaulted(),
    FIELD(http_check).defaulted().doc("Probe members with an HTTP request instead of a connect."));

CORVEL_RECORD(LbRoute,
              doc("Sends requests for `host` (or every request, when `host` is absent) to the "
                  "pool named `pool`."),
              FIELD(host).defaulted(), FIELD(pool), FIELD(websocket).defaulted());

CORVEL_RECORD(LbListener, FIELD(port), FIELD(protocol), FIELD(routes));

CORVEL_RECORD(LoadBalancerSpec, doc("What the tenant controls. Replacing it bumps the revision."),
              FIELD(listeners), FIELD(pools), FIELD(health_check).defaulted());

// The revision here is what a report's generation is compared with, both for the applied flag and
// for the message that a change is still being applied.
CORVEL_RECORD(LbListenerDelivery,
              doc("What was last handed to one listener process, kept so a redelivery resends the "
                  "same bytes instead of recompiling (a recompile at a later second is a "
                  "different snapshot at the same generation)."),
              FIELD(port), FIELD(revision),
              FIELD(authority).doc("The compiled authority and snapshot, as delivered."),
              FIELD(snapshot), FIELD(expires_at),
              FIELD(applied).defaulted().doc("Status reported this revision serving."));

CORVEL_RECORD(LbBackendObservation, FIELD(address), FIELD(healthy), FIELD(draining),
              FIELD(host).defaulted());

CORVEL_RECORD(
    LbListenerObservation,
    doc("One listener process as its status file read, taken by the agent on the zone's "
        "node."),
    FIELD(port), FIELD(observed_at).doc("The runtime's own timestamp for the reading."),
    FIELD(phase),
    FIELD(generation).defaulted().doc("The revision serving, when the process serves one."),
    FIELD(accepting), FIELD(expired), FIELD(healthy_backends), FIELD(backends).defaulted(),
    FIELD(rejection).defaulted().doc(
        "Stable code of the last refused reload, if one was refused."));

CORVEL_RECORD(LbZoneObservation, FIELD(zone_uuid), FIELD(listeners));

CORVEL_RECORD(LbStatusReport, doc("What an agent sends for the load balancer zones on its node."),
              FIELD(zones));

CORVEL_RECORD(
    LbIncarnation, doc("One zone realizing the load balancer."),
    FIELD(direct_external_link)
        .omit_empty()
        .doc("CN-local external datalink resolved by its bound agent."),
    FIELD(instance_id).doc("The platform instance, which is also the runtime's `instance_id`."),
    FIELD(host_cn_uuid).defaulted(), FIELD(image_uuid), FIELD(listeners).defaulted(),
    FIELD(placed_at),
    FIELD(observed).defaulted().doc("The last report from the zone's node, and when it arrived."),
    FIELD(reported_at).defaulted(),
    FIELD(pushed_at).defaulted().doc("When the listeners were last handed to the zone."));

CORVEL_RECORD(
    LoadBalancerPlacement,
    doc("Create-time placement requirements for the platform zone. Non-default values "
        "require an operator with SystemConfigWrite. These are constraints, not "
        "overrides: placement still checks traits, capacity and networking."),
    FIELD(cn).defaulted().doc("Use only this approved compute node; never fall back to another."),
    FIELD(disk_class)
        .defaulted()
        .doc("Storage class used by the zone's ordinary placement trait checks."));

CORVEL_RECORD(
    LoadBalancer, FIELD(id), FIELD(tenant_id), FIELD(project_id), FIELD(vpc_id), FIELD(subnet_id),
    FIELD(name), FIELD(description), FIELD(exposure), FIELD(replicas),
    FIELD(placement).defaulted().doc(
        "Immutable after creation. Missing on older records means normal placement."),
    FIELD(spec),
    FIELD(revision).doc("Bumped with every spec change and every recompile the control plane "
                        "makes on its own (membership, address, validity window)."),
    FIELD(generation).doc("Bumped by every write; the fence for read-modify-write callers."),
    FIELD(spec_generation)
        .defaulted()
        .doc("Bumped only by a spec change: what a tenant's update is fenced on, since reports "
             "and recompiles move `generation` every few seconds."),
    FIELD(state).defaulted(),
    FIELD(condition).defaulted().doc("Why the state is what it is, in words a tenant can act on."),
    FIELD(pool_notes)
        .defaulted()
        .doc("Why pool members named in the spec are not in the pool. Kept apart from "
             "`condition`, which each report rewrites."),
    FIELD(floating_ip_id).defaulted().doc("The floating IP the load balancer holds when public."),
    FIELD(external_ip_id)
        .defaulted()
        .doc("Direct external allocation. Written only with the allocation's binding."),
    FIELD(incarnations).defaulted(), FIELD(created_at), FIELD(updated_at));

CORVEL_RECORD(NewLoadBalancer, FIELD(name), FIELD(description).defaulted(), FIELD(subnet_id),
              FIELD(exposure).defaulted(),
              FIELD(address).defaulted().doc(
                  "Reserved external allocation to use for a direct public frontend."),
              FIELD(placement).defaulted().doc(
                  "Operator-only placement requirements; omission preserves normal "
                  "placement."),
              FIELD(spec));

CORVEL_RECORD(UpdateLoadBalancer, doc("Request body for replacing a load balancer's spec."),
              FIELD(spec),
              FIELD(expected_generation)
                  .defaulted()
                  .doc("The `generation` the caller read. Omitted, the update applies over "
                       "whatever spec is current."));

CORVEL_RECORD(
    LoadBalancerView,
    doc("What a tenant sees: the spec it wrote and the state it can act on, never the compiled "
        "inputs or the zone behind them."),
    FIELD(id), FIELD(tenant_id), FIELD(project_id), FIELD(vpc_id), FIELD(subnet_id), FIELD(name),
    FIELD(description), FIELD(exposure), FIELD(spec), FIELD(revision),
    FIELD(generation).doc("Pass back on an update so it cannot overwrite a newer edit."),
    FIELD(state), FIELD(condition),
    FIELD(public_address).doc("The address clients connect to when public."),
    FIELD(private_address).doc("The address inside the VPC, once the load balancer is placed."),
    FIELD(highly_available).doc("Always false until load balancers run as more than one instance."),
    FIELD(created_at), FIELD(updated_at));

using Change = LoadBalancerChange;

// Joins the change's name to the expected-type text by string concatenation. Recompile has no
// fields and so needs no line below.
#define LB_VARIANT(Name, ...) \
  CORVEL_RECORD(Change::Name, expected_as("struct variant LoadBalancerChange::" #Name), __VA_ARGS__)
LB_VARIANT(UpdateSpec, FIELD(spec), FIELD(expected_generation));
LB_VARIANT(SetPoolNotes, FIELD(pool_notes));
LB_VARIANT(Transition, FIELD(from), FIELD(condition), FIELD(to));
LB_VARIANT(SetIncarnations, FIELD(incarnations), FIELD(floating_ip_id));
LB_VARIANT(Report, FIELD(observed), FIELD(instance_id), FIELD(reported_at));
#undef LB_VARIANT
CORVEL_UNION(LoadBalancerChange, expected_as("enum LoadBalancerChange"),
             ALTERNATIVE(UpdateSpec, "UpdateSpec"), ALTERNATIVE(SetPoolNotes, "SetPoolNotes"),
             ALTERNATIVE(Recompile, "Recompile"), ALTERNATIVE(Transition, "Transition"),
             ALTERNATIVE(SetIncarnations, "SetIncarnations"), ALTERNATIVE(Report, "Report"));

std::vector<LbExposure> offered_exposures() {
  return {LbExposure::Public, LbExposure::Internal};
}

// Starts from the described members and removes Unknown, so a state added to the enum shows up
// here without an edit; offered_exposures, by contrast, is listed by hand.
std::vector<LoadBalancerState> offered_load_balancer_states() {
  auto states = record::members_of<LoadBalancerState>();
  std::erase(states, LoadBalancerState::Unknown);
  return states;
}

std::vector<uint16_t> default_expected_statuses() {
  return {200};
}

// The checks of a spec and of a create request.

namespace {

// Upper bounds for one spec or request. Most refusal texts take their number from these constants,
// but the one for expected statuses spells out 16 and must be changed with it.
constexpr size_t MAX_LISTENERS = 8;
constexpr size_t MAX_POOLS = 16;
constexpr size_t MAX_ROUTES = 64;
constexpr size_t MAX_POOL_INSTANCES = 64;
constexpr size_t MAX_SELECTORS = 4;
constexpr size_t MAX_NAME_BYTES = 63;
constexpr size_t MAX_HOST_BYTES = 253;
constexpr size_t MAX_PROBE_PATH_BYTES = 1024;
constexpr size_t MAX_EXPECTED_STATUSES = 16;

/// The host as a message shows it: tab, CR, LF and the quotes and backslash escaped, other
/// printable ASCII as it is, every other character as \u{hex}.
std::string escaped(std::string_view text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    uint32_t point = byte;
    size_t length = 1;
    if (byte >= 0x80) {
      // The lead byte gives the length of a UTF-8 sequence: 0xC0 and up starts two bytes, 0xE0
      // three, 0xF0 four. A byte from 0x80 to 0xBF cannot start one.
      length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      // A stray continuation byte, or a sequence cut off by the end of the text, is shown as a
      // single byte. This also keeps the loop below from reading past the end.
      if (length == 1 || at + length > text.size()) {
        length = 1;
      } else {
        point = byte & (0x3F >> (length - 1));
        for (size_t n = 1; n < length; ++n) point = point << 6 | (text[at + n] & 0x3F);
      }
    }
    at += length;
    switch (point) {
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\'':
        out += "\\'";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        if (point >= 0x20 && point < 0x7F) {
          out += static_cast<char>(point);
        } else {
          // Doubled braces are literal in a format string, so the hex digits come out inside one
          // pair.
          out += fmt::format("\\u{{{:x}}}", point);
        }
    }
  }
  return out;
}

// Linear search, optionally through a projection such as a member pointer, so a list of records
// can be searched by one field.
template <class Range, class Value, class Projection = std::identity>
bool holds(const Range& range, const Value& value, Projection projection = {}) {
  return std::ranges::find(range, value, projection) != std::ranges::end(range);
}

// There is no colon, so a host with a port such as "example.com:80" is refused, and no asterisk,
// so wildcards are too.
bool host_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

bool probe_path_ok(std::string_view path) {
  // The empty test comes first because front() needs at least one character.
  return !path.empty() && path.size() <= MAX_PROBE_PATH_BYTES && path.front() == '/' &&
         std::ranges::none_of(path, [](char c) {
           // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed
           // and would be refused as control characters. Below 0x21 lie the control characters and
           // the space; 0x7F is DEL.
           const auto byte = static_cast<unsigned char>(c);
           return byte < 0x21 || byte == 0x7F;
         });
}

// The timeout may equal the interval but not exceed it: with an interval of 5000 ms, 5000 passes
// and 5001 does not.
bool health_check_ok(const LbHealthCheck& check) {
  return check.interval_ms >= 1000 && check.interval_ms <= 60000 && check.timeout_ms >= 1 &&
         check.timeout_ms <= check.interval_ms && check.rise >= 1 && check.rise <= 10 &&
         check.fall >= 1 && check.fall <= 10;
}

/// A text check's refusal as the store's conflict.
Result<> checked_name(std::string_view label, std::string_view name) {
  if (auto checked = check_basics(label, name, MAX_NAME_BYTES, false); !checked) {
    return as_store_error(checked.error());
  }
  return {};
}

// The earlier pools are those before this one in the spec, so a duplicate name is reported at its
// second appearance and a pool is never compared with itself.
Result<> validate_pool(const LbPool& pool, std::span<const LbPool> earlier) {
  TRY(checked_name("pool name", pool.name));
  if (holds(earlier, pool.name, &LbPool::name)) {
    return conflict("Pool \"{}\" is defined twice.", pool.name);
  }
  if (pool.port == 0) return conflict("Pool \"{}\" needs a port.", pool.name);
  if (pool.instances.empty() && pool.selectors.empty()) {
    return conflict("Pool \"{}\" needs at least one instance or tag selector.", pool.name);
  }
  const std::set<Uuid> distinct(pool.instances.begin(), pool.instances.end());
  // The set drops repeats, so two equal ids give one distinct against two listed and are refused.
  // Too many and repeated instances share one message.
  if (pool.instances.size() > MAX_POOL_INSTANCES || distinct.size() != pool.instances.size()) {
    return conflict("Pool \"{}\" can name at most {} distinct instances.", pool.name,
                    MAX_POOL_INSTANCES);
  }
  if (pool.selectors.size() > MAX_SELECTORS) {
    return conflict("Pool \"{}\" can have at most {} tag selectors.", pool.name, MAX_SELECTORS);
  }
  for (const auto& selector : pool.selectors) {
    // A selector matches instances that carry all of its tags, so an empty one would match each
    // running instance in the project and VPC.
    if (selector.tags.empty()) {
      return conflict("A tag selector in pool \"{}\" must name at least one tag.", pool.name);
    }
    TRY(validate_instance_tags(selector.tags));
  }
  if (const auto& check = pool.http_check) {
    if (!probe_path_ok(check->path)) {
      return conflict(
          "Pool \"{}\" has an invalid health check path. It must start with / and contain no "
          "spaces.",
          pool.name);
    }
    TRY(validate_host(check->host));
    const auto& statuses = check->expected_statuses;
    // An empty list is refused because no response could then pass the probe.
    if (statuses.empty() || statuses.size() > MAX_EXPECTED_STATUSES ||
        std::ranges::any_of(statuses, [](uint16_t s) { return s < 100 || s > 599; })) {
      return conflict(
          "Pool \"{}\" must expect between 1 and 16 HTTP statuses, each from 100 to 599.",
          pool.name);
    }
  }
  return {};
}

// Needs the pools already validated: routes are resolved by pool name, and names are unique only
// after validate_pool has run on them all.
Result<> validate_listener(const LbListener& listener, std::span<const LbListener> earlier,
                           std::span<const LbPool> pools) {
  const auto port = listener.port;
  if (port == 0 || holds(earlier, port, &LbListener::port)) {
    return conflict("Listener port {} is invalid or used twice.", port);
  }
  if (listener.protocol == LbProtocol::Https) {
    return conflict("HTTPS listeners are not available yet. Use HTTP or TCP.");
  }
  if (listener.protocol == LbProtocol::Unknown) return conflict("Unknown listener protocol.");
  if (listener.routes.empty() || listener.routes.size() > MAX_ROUTES) {
    return conflict("Listener {} needs between 1 and {} routes.", port, MAX_ROUTES);
  }
  const bool tcp = listener.protocol == LbProtocol::Tcp;
  // An absent host is a key of its own in this set, so a listener can have at most one catch-all
  // route besides its named hosts.
  std::set<std::optional<std::string>> hosts;
  const LbPool* routed = nullptr;
  for (const auto& route : listener.routes) {
    const auto pool = std::ranges::find(pools, route.pool, &LbPool::name);
    if (pool == pools.end()) {
      return conflict("Listener {} routes to pool \"{}\", which is not defined.", port, route.pool);
    }
    if (route.host) TRY(validate_host(*route.host));
    if (!hosts.insert(route.host).second) {
      return conflict("Listener {} has two routes for the same host.", port);
    }
    // Together with the duplicate-host test this limits a TCP listener to one route: a second
    // route without a host already collides above, and one with a host is refused here.
    if (tcp && (route.host || route.websocket)) {
      return conflict("TCP listener {} takes one route with no host and no WebSocket setting.",
                      port);
    }
    routed = &*pool;
  }
  // The route list was found non-empty above and each pass sets routed, so it is not null here. A
  // TCP listener has a single route, so this is the pool it uses.
  if (tcp && routed->http_check) {
    return conflict("TCP listener {} routes to a pool with an HTTP health check.", port);
  }
  return {};
}

}  // namespace

Result<> validate_host(std::string_view host) {
  if (host.empty() || host.size() > MAX_HOST_BYTES || !std::ranges::all_of(host, host_byte)) {
    // The rejected host is escaped because it may contain quotes, line breaks or other characters
    // that would garble the message.
    return conflict("\"{}\" is not a valid host name.", escaped(host));
  }
  return {};
}

Result<> LoadBalancerSpec::validate() const {
  if (listeners.empty() || listeners.size() > MAX_LISTENERS) {
    return conflict("A load balancer needs between 1 and {} listeners.", MAX_LISTENERS);
  }
  if (!health_check_ok(health_check)) {
    return conflict(
        "The health check is outside the allowed range: interval 1 to 60 seconds, timeout no "
        "longer than the interval, rise and fall 1 to 10.");
  }
  if (pools.empty() || pools.size() > MAX_POOLS) {
    return conflict("A load balancer needs between 1 and {} pools.", MAX_POOLS);
  }
  const std::span<const LbPool> all_pools = pools;
  // Each pool is checked against the ones before it; the first gets an empty span. Pools come
  // before listeners because routes refer to them by name.
  for (size_t n = 0; n < pools.size(); ++n) TRY(validate_pool(pools[n], all_pools.first(n)));
  const std::span<const LbListener> all_listeners = listeners;
  for (size_t n = 0; n < listeners.size(); ++n) {
    TRY(validate_listener(listeners[n], all_listeners.first(n), all_pools));
  }
  return {};
}

Result<> NewLoadBalancer::validate() const {
  TRY(checked_name("load balancer name", name));
  if (exposure == LbExposure::Unknown) return conflict("Unknown exposure.");
  // address names an external allocation, which makes sense only for a public exposure; the nil
  // UUID is refused as naming none.
  if (address && (exposure != LbExposure::Public || address->is_nil())) {
    return conflict(
        "A direct address requires a public load balancer and a valid allocation UUID.");
  }
  if (placement.disk_class == DiskClass::Unknown) {
    return conflict("Unknown load balancer storage class.");
  }
  return spec.validate();
}

// Decides whether a create request that meets an existing record is a repeat of the one that made
// it.
Result<> check_create_retry(const LoadBalancer& existing, const Uuid& tenant_id,
                            const Uuid& project_id, const NewLoadBalancer& request) {
  // A record of another tenant or project is answered as not found, so the caller is not told that
  // it exists.
  if (existing.tenant_id != tenant_id || existing.project_id != project_id) {
    return Error::of(StoreError{StoreError::NotFound{}});
  }
  // An absent description counts as empty, as the record holds a plain string. The comparison uses
  // the current spec, so after a spec update a repeat of the original request is a conflict.
  const bool same =
      existing.name == request.name && existing.description == request.description.value_or("") &&
      existing.subnet_id == request.subnet_id && existing.exposure == request.exposure &&
      existing.placement == request.placement && existing.spec == request.spec &&
      existing.external_ip_id == request.address;
  if (!same) return conflict("load balancer request identity was reused");
  return {};
}

// The state machine of a stored record.

namespace {

using State = LoadBalancerState;
using Refusal = LoadBalancerRefusal;

// Works on deliveries and observations alike. The pointer refers into the vector and holds only
// while that vector is unchanged; null means no entry for the port.
template <class T>
const T* by_port(const std::vector<T>& entries, uint16_t port) {
  const auto found = std::ranges::find(entries, port, &T::port);
  return found == entries.end() ? nullptr : &*found;
}

/// The message a listener adds to the condition, if any, and whether it counts as serving.
std::pair<std::optional<std::string>, bool> listener_health(const LbIncarnation& zone,
                                                            uint16_t port) {
  // The tests run from worst to mildest and the first match gives the only message for the
  // listener. What was delivered and what was seen are looked up separately, so a listener that
  // was handed out but not yet observed reads as starting.
  const auto* delivery = by_port(zone.listeners, port);
  const auto* seen = by_port(zone.observed, port);
  const auto down = [&](std::string_view what) {
    return std::pair{std::optional(fmt::format("Listener {} {}", port, what)), false};
  };
  // For faults that still let traffic through: there is a message, but the listener counts as
  // serving, which makes the difference between Degraded and Unavailable.
  const auto serving = [&](std::string_view what) {
    return std::pair{std::optional(fmt::format("Listener {} {}", port, what)), true};
  };
  if (!delivery) return down("is not running.");
  if (!seen) return down("is starting.");
  if (!seen->accepting) return down("is not accepting connections.");
  if (seen->healthy_backends == 0) return down("has no healthy backends.");
  if (seen->expired) return serving("is running on an expired configuration.");
  // With revision 8 delivered and 7 observed, the process still serves the older configuration and
  // counts as serving.
  if (seen->generation != delivery->revision)
    return serving("is still applying the latest change.");
  // A draining backend is being taken out on purpose, so its being unhealthy is not reported.
  if (std::ranges::any_of(seen->backends, [](const LbBackendObservation& backend) {
        return !backend.healthy && !backend.draining;
      })) {
    return serving("has an unhealthy backend.");
  }
  if (seen->phase == "degraded") return serving("has a route with no healthy backends.");
  return {std::nullopt, true};
}

// Takes the type of Refusal's kind member, so callers can pass any of its alternatives directly;
// the record's id is added here.
Error refused(const LoadBalancer& lb, decltype(Refusal::kind) refusal) {
  return Error::of(StoreError{StoreError::LoadBalancer{lb.id, Refusal{refusal}}});
}

// Deleting can only stay Deleting, and Provisioning is reachable only from itself. This guards the
// Transition change alone: Report assigns the derived state directly and can return a record to
// Provisioning.
bool may_move(State from, State to) {
  if (from == State::Unknown || to == State::Unknown) return false;
  return to == from || (from != State::Deleting && to != State::Provisioning);
}

/// One change against one record: each handler checks everything before its first write.
struct Applier {
  LoadBalancer& lb;
  bool deleting() const { return lb.state == State::Deleting; }

  Result<> operator()(const Change::UpdateSpec& change) {
    if (deleting()) return refused(lb, Refusal::BeingDeleted{});
    // Compared with spec_generation rather than generation, so reports arriving between a tenant's
    // read and its update do not refuse it. If the tenant read 4 and the record is now at 5, the
    // update is refused with both numbers. Without an expected value the test is skipped.
    if (change.expected_generation && *change.expected_generation != lb.spec_generation) {
      return refused(lb, Refusal::SpecChanged{lb.spec_generation, *change.expected_generation});
    }
    // Both counters are tested before the spec is written, so running out of either leaves the
    // record whole.
    if (lb.spec_generation == UINT64_MAX || lb.revision == UINT64_MAX) return exhausted();
    lb.spec = change.spec;
    ++lb.spec_generation;
    ++lb.revision;
    return {};
  }
  // Notes are not part of the configuration, so the revision stays and no listener counts as out
  // of date.
  Result<> operator()(const Change::SetPoolNotes& change) {
    if (deleting()) return refused(lb, Refusal::BeingDeleted{});
    lb.pool_notes = change.pool_notes;
    return {};
  }
  // Raises the revision but not spec_generation, so a tenant's pending update still matches the
  // spec it read.
  Result<> operator()(const Change::Recompile&) {
    if (deleting()) return refused(lb, Refusal::BeingDeleted{});
    if (lb.revision == UINT64_MAX) return exhausted();
    ++lb.revision;
    return {};
  }
  Result<> operator()(const Change::Transition& change) {
    // The caller lists the states it expects to find; an empty list refuses the change whatever
    // the state.
    if (!holds(change.from, lb.state)) {
      return refused(lb, Refusal::UnexpectedState{lb.state});
    }
    if (!may_move(lb.state, change.to)) {
      return refused(lb, Refusal::InvalidTransition{lb.state, change.to});
    }
    lb.state = change.to;
    lb.condition = change.condition;
    return {};
  }
  Result<> operator()(const Change::SetIncarnations& change) {
    // A load balancer is reached through a direct external allocation or a floating IP, not both.
    // Tested before the deletion rules, so it holds in each state.
    if (change.floating_ip_id && lb.external_ip_id) {
      return refused(lb, Refusal::DirectAndFloatingIp{});
    }
    // During deletion, zones may be dropped and the floating IP cleared, so teardown can proceed.
    // A zone whose instance_id is not yet on the record, or a different floating IP, is refused.
    if (deleting()) {
      const bool adds = std::ranges::any_of(change.incarnations, [&](const LbIncarnation& zone) {
        return !holds(lb.incarnations, zone.instance_id, &LbIncarnation::instance_id);
      });
      const bool replaces_ip = change.floating_ip_id && lb.floating_ip_id != change.floating_ip_id;
      if (adds || replaces_ip) return refused(lb, Refusal::BeingDeleted{});
    }
    lb.floating_ip_id = change.floating_ip_id;
    // Replaces the whole list, so zones to be kept must be passed in again with their deliveries
    // and observations. The state is not recomputed here.
    lb.incarnations = change.incarnations;
    return {};
  }
  Result<> operator()(const Change::Report& change) {
    const auto zone =
        std::ranges::find(lb.incarnations, change.instance_id, &LbIncarnation::instance_id);
    // A report from a zone no longer on the record stores nothing, but the state is still derived
    // again below from what is recorded.
    if (zone != lb.incarnations.end()) {
      for (auto& delivery : zone->listeners) {
        const auto* seen = by_port(change.observed, delivery.port);
        // A port missing from the report clears the flag, so applied describes the latest report
        // and not an earlier success.
        delivery.applied = seen && seen->generation == delivery.revision;
      }
      zone->observed = change.observed;
      for (auto& seen : zone->observed) {
        // Caps the stored detail per listener. healthy_backends is a separate field and is not
        // changed by the cut.
        if (seen.backends.size() > LB_OBSERVED_BACKENDS) seen.backends.resize(LB_OBSERVED_BACKENDS);
      }
      zone->reported_at = change.reported_at;
    }
    // A zone may keep reporting while it is torn down; without this test its report would take the
    // record out of Deleting.
    if (!deleting()) {
      auto derived = derive_state(lb);
      lb.state = derived.state;
      lb.condition = std::move(derived.condition);
    }
    return {};
  }

  Error exhausted() const {
    return conflict("load balancer {} is at its last revision", lb.id.to_string());
  }
};

}  // namespace

// Computes the state and condition from the record without changing it. Only the first incarnation
// is considered. With no incarnation, the present state and condition are returned.
DerivedState derive_state(const LoadBalancer& lb) {
  if (lb.incarnations.empty()) return {lb.state, lb.condition};
  const auto& zone = lb.incarnations.front();
  // A zone that was placed but has not reported yet is still provisioning, whatever state the
  // record had before.
  if (!zone.reported_at) return {State::Provisioning, lb.condition};
  if (lb.spec.listeners.empty()) return {State::Unavailable, std::nullopt};
  std::vector<std::string> messages;
  bool any_serving = false;
  // Goes by the spec's listeners, not those observed, so a listener the zone was never given still
  // counts against the state.
  for (const auto& listener : lb.spec.listeners) {
    auto [message, serving] = listener_health(zone, listener.port);
    any_serving |= serving;
    if (message) messages.push_back(std::move(*message));
  }
  if (messages.empty()) return {State::Serving, std::nullopt};
  // If port 80 serves without a message and port 8080 has no observation yet, the result is
  // Degraded with "Listener 8080 is starting." If 8080 were the only listener, the result would be
  // Unavailable with the same text.
  return {any_serving ? State::Degraded : State::Unavailable,
          fmt::format("{}", fmt::join(messages, " "))};
}

// The optimistic write for a record read earlier: read_generation is the generation the caller
// saw, and a difference means another write came between.
Result<> apply_load_balancer_change(LoadBalancer& lb, uint64_t read_generation,
                                    const LoadBalancerChange& change, Time now) {
  if (read_generation != lb.generation) {
    return refused(lb, Refusal::StaleGeneration{lb.generation, read_generation});
  }
  if (lb.generation == UINT64_MAX) {
    return conflict("load balancer {} is at its last generation", lb.id.to_string());
  }
  TRY(std::visit(Applier{lb}, change.choice));
  // Reached only when the handler accepted the change, so a refusal leaves generation and
  // updated_at alone. A successful change counts as a write even if it left the values the same.
  ++lb.generation;
  lb.updated_at = now;
  return {};
}

bool direct_policy_changed(const LoadBalancer& before, const LoadBalancer& after) {
  // Without a direct external allocation afterwards the answer is false, even if there was one
  // before.
  if (!after.external_ip_id) return false;
  if (before.spec != after.spec) return true;
  // Compares only the fields that matter here, so reports and deliveries do not count as a change.
  // The comparison goes by position: an added, removed or reordered zone makes it true.
  return !std::ranges::equal(
      before.incarnations, after.incarnations, [](const LbIncarnation& a, const LbIncarnation& b) {
        return a.instance_id == b.instance_id && a.direct_external_link == b.direct_external_link;
      });
}

Uuid external_nic_id(const Uuid& load_balancer_id) {
  // A version 5 UUID is a hash of its namespace and name, so the same load balancer gives the same
  // NIC id each time with nothing stored. Changing the text would change the id of each existing
  // one.
  return crypto::uuid_v5(load_balancer_id, "direct-external-nic");
}

LoadBalancerView LoadBalancer::view(std::optional<IpAddr> public_address,
                                    std::optional<Ipv4Addr> private_address) const {
  std::optional<std::string> shown = condition;
  // Notes are appended with spaces: a condition "A." and a note "B." show as "A. B.", and without
  // a condition the first note starts the text. The stored condition is not altered.
  for (const auto& note : pool_notes) shown = shown ? *shown + " " + note : note;
  // The tenant's generation is filled from spec_generation, the counter that UpdateSpec compares
  // with expected_generation. Passing the record's own generation instead would make updates fail
  // after routine reports.
  return {.id = id,
          .tenant_id = tenant_id,
          .project_id = project_id,
          .vpc_id = vpc_id,
          .subnet_id = subnet_id,
          .name = name,
          .description = description,
          .exposure = exposure,
          .spec = spec,
          .revision = revision,
          .generation = spec_generation,
          .state = state,
          .condition = std::move(shown),
          .public_address = public_address,
          .private_address = private_address,
          .highly_available = false,
          .created_at = created_at,
          .updated_at = updated_at};
}

}  // namespace corvel::store
