/*
 * Reads and rewrites the list of silo-to-realm bindings that corveld trusts, held as one text
 * value in its zone's configuration. Setting a binding takes the zone lock, reads the current
 * value, composes a new one, writes it and reads it back, with the lock held throughout. Composing
 * is a pure text step that refuses a list corveld would not start on. Listing uses the same entry
 * parser but tolerates bad entries, so that an operator can see what needs correcting.
 */
#include "corveladm/commands/identity/silo_trust.hpp"

#include "corvel-base/host_gate.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/print.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/identity/commands.hpp"
#include "corveld-quarn/backend/host.hpp"

namespace corveladm {

namespace {

constexpr std::string_view SYSTEM_REALM = "00000000-0000-4000-8000-000000000000";

Result<Uuid> parse_uuid(std::string_view text, std::string_view what) {
  auto parsed = Uuid::parse(text);
  if (!parsed) return parsed.error().context(fmt::format("{} {} is not a uuid", what, quote(text)));
  return *parsed;
}

}  // namespace

// Splits at the first `=` without judging the halves: "a=b=c" gives silo "a" and realm "b=c". With
// no `=` the whole piece becomes the silo and realm stays empty, while "a=" sets realm to an empty
// string, so binding() can tell the two apart.
SiloRealmEntry::SiloRealmEntry(std::string_view piece) : raw(piece) {
  const auto equals = piece.find('=');
  silo = std::string(piece.substr(0, equals));
  if (equals != std::string_view::npos) realm = std::string(piece.substr(equals + 1));
}

// Validation is kept out of the constructor so that a malformed entry can still be held, shown and
// matched by its silo. The error names the half that failed.
Result<std::pair<Uuid, Uuid>> SiloRealmEntry::binding() const {
  if (!realm) return fail("{} is not silo_uuid=realm_uuid", quote(raw));
  auto s = Uuid::parse(silo);
  if (!s) return s.error().context(fmt::format("the silo half of {} is not a uuid", quote(raw)));
  auto r = Uuid::parse(*realm);
  if (!r) return r.error().context(fmt::format("the realm half of {} is not a uuid", quote(raw)));
  return std::pair{*s, *r};
}

// Whitespace and commas both separate entries, and empty pieces are dropped, so "a=b, c=d,,"
// yields two. Spaces around the `=` break an entry: "a = b" yields three pieces.
std::vector<SiloRealmEntry> silo_realm_entries(std::string_view value) {
  std::vector<SiloRealmEntry> entries;
  for (const auto word : split_whitespace(value)) {
    for (const auto piece : split(word, ",")) {
      if (!piece.empty()) entries.emplace_back(piece);
    }
  }
  return entries;
}

// Returns the complete new value. From "A=1,B=2", binding A to 3 gives "A=3,B=2", and binding C to
// 3 gives "A=1,B=2,C=3", with letters and digits standing for uuids. An empty current value gives
// the new pair alone.
Result<std::string> compose_silo_realms(std::string_view current, std::string_view silo,
                                        std::string_view realm) {
  const Uuid system = TRY(Uuid::parse(SYSTEM_REALM).context("parse the System realm id"));
  const Uuid s = TRY(parse_uuid(silo, "silo"));
  const Uuid r = TRY(parse_uuid(realm, "realm"));
  if (r == system)
    return fail(
        "realm {} is the System realm, which corveld already trusts under that same name. "
        "Binding a silo to it hands corveld one issuer name twice, and it refuses to start on a "
        "trust set that holds a name twice",
        r.to_string());

  std::vector<std::pair<Uuid, Uuid>> pairs;
  bool replaced = false;
  for (const auto& entry : silo_realm_entries(current)) {
    const auto entry_silo = Uuid::parse(entry.silo);
    // The silo is matched before the entry is validated, so a broken entry for this same silo,
    // such as one lacking its realm, can be repaired by setting it. The first match keeps its
    // place in the list and later ones for that silo are dropped.
    if (entry_silo && *entry_silo == s) {
      if (!replaced) pairs.emplace_back(s, r);
      replaced = true;
      continue;
    }
    auto pair = entry.binding();
    if (!pair)
      return pair.error().context(fmt::format(
          "{} already holds {}, and writing that back would stop corveld at its next start. "
          "Correct that entry first: this command does not carry a value corveld refuses",
          SILO_REALMS_KEY, quote(entry.raw)));
    pairs.push_back(*pair);
  }
  if (!replaced) pairs.emplace_back(s, r);

  // The new silo appears once by now, so a repeated silo here comes from other entries already in
  // the list. A repeated realm can also come from the new pair, when that realm already belongs to
  // another silo.
  for (size_t i = 0; i < pairs.size(); ++i) {
    for (size_t j = i + 1; j < pairs.size(); ++j) {
      const auto& [si, ri] = pairs[i];
      const auto& [sj, rj] = pairs[j];
      if (si == sj)
        return fail(
            "silo {} would be bound to realm {} and to realm {}. A silo has one realm, and "
            "corveld refuses to start on a silo bound twice",
            si.to_string(), ri.to_string(), rj.to_string());
      if (ri == rj)
        return fail(
            "realm {} would be bound to silo {} and to silo {}. The zone composes one issuer "
            "name from that realm, so corveld sees the same name twice and refuses to start",
            ri.to_string(), si.to_string(), sj.to_string());
    }
  }

  // Written in one fixed form, comma-separated without spaces and with uuids as to_string() prints
  // them, so composing the same binding again yields identical text.
  std::string value;
  for (const auto& [ps, pr] : pairs) {
    if (!value.empty()) value += ',';
    value += ps.to_string() + "=" + pr.to_string();
  }
  return value;
}

// The written flag in the result is false when the zone already held exactly this text, and true
// after a write that was confirmed by reading it back.
Result<SiloTrustSet> run_set_silo_trust(ZoneConfig& zone, std::string_view silo,
                                        std::string_view realm) {
  // A read outside the lock would let another operator's binding land between it and the write,
  // and be overwritten by a value composed without it.
  const auto held = TRY(zone.lock());
  SiloTrust trust = TRY(read_silo_trust(zone));
  std::string value = TRY(compose_silo_realms(trust.realms, silo, realm));
  // The comparison is on text, not meaning. A list stored as "A=1, B=2" differs from the composed
  // "A=1,B=2", so it is rewritten even though the bindings are the same.
  if (value == trust.realms) return SiloTrustSet{std::move(trust), false};

  TRY(zone.write_held(one(SILO_REALMS_KEY, value))
          .context(fmt::format("write {} to the corveld zone", SILO_REALMS_KEY)));
  // Success is judged by what the zone now holds. A missing value is an empty optional, which also
  // differs from the expected text and gets its own wording in the error.
  const auto back = TRY(zone.read(SILO_REALMS_KEY));
  if (back != value)
    return fail("the corveld zone accepted the write but holds {}, so the binding is not in place",
                back ? fmt::format("the value {}", quote(*back)) : std::string("no value at all"));
  trust.realms = std::move(value);
  return SiloTrustSet{std::move(trust), true};
}

namespace {

// Printed after both the set and list output, because a correct list has no effect while the
// issuer is unset.
void print_issuer_warning(const SiloTrust& trust) {
  if (trust.issuer) return;
  println("");
  println("{} is empty on that zone, so corveld ignores this whole list", ISSUER_URL_KEY);
  println("and says nothing about it. Nothing here works until the issuer is set.");
}

}  // namespace

void print_silo_trust_set(const SiloTrustSet& outcome) {
  if (outcome.written)
    println("{} now reads:", SILO_REALMS_KEY);
  else
    println("{} already read this; nothing was written:", SILO_REALMS_KEY);
  println("   {}", outcome.trust.realms);
  println("");
  println("corveld reads this key once, when it starts. It accepts a token from this");
  println("realm only after the corveld zone restarts, and refuses every one");
  println("until then.");
  print_issuer_warning(outcome.trust);
}

// A malformed entry is shown with its reason and the loop goes on, so one bad entry does not hide
// the rest. The restart warning waits until the end and appears once, however many entries were
// refused.
void print_silo_trust_list(const SiloTrust& trust) {
  const auto entries = silo_realm_entries(trust.realms);
  if (entries.empty()) {
    println("{} is empty", SILO_REALMS_KEY);
    println("   corveld trusts the System realm alone, so a token from any silo realm");
    println("   is refused. Bind one with `corveladm identity silo-trust set`");
    return;
  }
  println("silo realms the corveld zone is configured to trust:");
  bool refused = false;
  for (const auto& entry : entries) {
    const auto pair = entry.binding();
    if (pair) {
      println("   silo {}  realm {}", pair->first.to_string(), pair->second.to_string());
    } else {
      refused = true;
      println("   {}  REFUSED: {}", entry.raw, pair.error().message());
    }
  }
  if (refused) {
    println("");
    println("corveld stops at start on a refused entry, which takes the control plane");
    println("with it. Correct it before the corveld zone restarts.");
  }
  print_issuer_warning(trust);
}

namespace commands {
namespace {

Result<SiloTrust> list_silo_trust(quarn::ZoneHost& host) {
  auto zone = TRY(corveld_zone(host, "the realms corveld trusts are held in that zone's metadata"));
  return read_silo_trust(zone);
}

// The uuids go back to text because the composing step takes strings and parses them itself, which
// lets it report a bad id in its own words.
Result<SiloTrustSet> set_silo_trust(quarn::ZoneHost& host, Uuid silo, Uuid realm) {
  auto zone = TRY(corveld_zone(host,
                               "the realms corveld trusts are held in that zone's metadata, and no "
                               "other machine can write them"));
  return run_set_silo_trust(zone, silo.to_string(), realm.to_string());
}

struct List {
  void declare(Args&) {}
};

// The context goes unused: this command and `set` work on the local host's zone and not through
// the admin client.
Result<> silo_trust_list(Context&, const List&) {
  quarn::HostBackend host(TRY(open_host()));
  print_silo_trust_list(TRY(list_silo_trust(host)));
  return {};
}

struct Set {
  Uuid silo;
  Uuid realm;

  void declare(Args& a) {
    a.add(silo, "--silo <UUID>", "The silo whose tokens the realm signs");
    a.add(realm, "--realm <UUID>", "The silo's SSO realm");
  }
};

// The host is opened and owned here and passed down by reference, so it outlives the zone handle
// made from it in set_silo_trust().
Result<> silo_trust_set(Context&, const Set& args) {
  quarn::HostBackend host(TRY(open_host()));
  print_silo_trust_set(TRY(set_silo_trust(host, args.silo, args.realm)));
  return {};
}

constexpr Command COMMANDS[] = {
    command<silo_trust_list>("list", "List the silo realms the corveld zone trusts"),
    command<silo_trust_set>("set",
                            "Bind a silo to the realm that signs its tokens, in the corveld zone")
        .details("Run this in the headnode's global zone. corveld reads the binding when its "
                 "zone next restarts; this command does not restart it."),
};

}  // namespace

constinit const Command IDENTITY_SILO_TRUST =
    group("silo-trust", "The silo realms whose tokens corveld accepts", COMMANDS);

}  // namespace commands
}  // namespace corveladm
