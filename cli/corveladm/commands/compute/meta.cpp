// Guests can write keys and values, so nothing here reaches the terminal unscrubbed.
#include "corvel-admin-client/compute.hpp"
#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/commands/compute/commands.hpp"
#include "corveladm/commands/compute/instance.hpp"
#include "corveladm/views/compute.hpp"

namespace corveladm::commands {
namespace {

/// One layer of metadata: a level, and the owner at that level.
struct Layer {
  admin::MetaScope scope{};
  Ref owner;

  // The default help suits the commands that take one key; a command that wants longer help passes
  // its own.
  void declare_flags(Args& a,
                     std::string_view help = "The scope owner: name, uuid, or uuid prefix") {
    a.add(scope, "--scope <SCOPE>");
    a.add(owner, "--id <ID>", help);
  }

  // The level goes to the resolver together with the owner, because a name or prefix can only be
  // looked up once it is known which kind of entity it belongs to.
  Result<Uuid> owner_id(const Client& client) const {
    return resolve::meta_scope_id(client, scope, owner);
  }
};

struct List : Layer {
  void declare(Args& a) {
    declare_flags(a,
                  "UUID of the owning entity (silo / tenant / project / instance). The scope "
                  "owner: name, uuid, or uuid prefix");
  }
};

Result<> meta_list(Context& ctx, const List& args) {
  TRY(views::META.check(ctx.output));
  auto client = TRY(ctx.client());
  // The owner is resolved while the request is being built, so a reference that matches nothing
  // ends the command before the listing is sent.
  auto request = client.system_meta_list().scope(args.scope).scope_id(TRY(args.owner_id(client)));
  return render_list(views::META, TRY(request.send().context("system_meta_list")), ctx.output);
}

struct Get : Layer {
  std::string key;

  void declare(Args& a) {
    declare_flags(a);
    a.add(key, "--key <KEY>",
          "Slash-separated metadata key, e.g. `config/ntp-servers`, `state/active-color`, "
          "`instance/role`, `guest/leader`, `user-data`");
  }
};

Result<> meta_get(Context& ctx, const Get& args) {
  auto client = TRY(ctx.client());
  auto entry = TRY(client.system_meta_entry_view()
                       .scope(args.scope)
                       .scope_id(TRY(args.owner_id(client)))
                       .key(args.key)
                       .send()
                       .context("system_meta_entry_view"));
  // A true result means the entry has already been written in the chosen format; the labelled
  // lines below would then corrupt that output.
  if (TRY(emit(ctx.output, entry))) return {};

  println("key:            {}", entry.key);
  println("guest_visible:  {}", entry.guest_visible);
  println("guest_writable: {}", entry.guest_writable);
  println("updated_by:     {}", entry.updated_by);
  println("updated_at:     {}", entry.updated_at.to_display());
  println("value:");

  // The value is rendered to text first and then split, so that each line of a nested document
  // gets the same two-space indent below `value:`.
  const auto value = record::to_json_pretty(entry.value);
  for (auto line : lines(value)) println("  {}", line);
  return {};
}

struct Set : Layer {
  std::string key;
  std::string value;
  // Three states: true, false, or not given. Only the last leaves the choice to the server's
  // default for the key, so this must not become a plain bool.
  std::optional<bool> guest_visible;
  bool guest_writable = false;

  void declare(Args& a) {
    declare_flags(a);
    a.add(key, "--key <KEY>");
    a.add(value, "--value <VALUE>",
          "The value as a JSON literal, e.g. `'\"10.0.0.2\"'`, `'42'`, `'{\"a\":1}'`. A bare "
          "string without quotes is also accepted and stored as a JSON string");
    a.add(guest_visible, "--guest-visible <GUEST_VISIBLE>",
          "Override the default guest visibility: true for `config/*` and `state/*` at every "
          "scope; for other keys true at project and instance scope, false at silo and tenant "
          "scope");
    a.add(guest_writable, "--guest-writable",
          "Mark this key guest-writable. Only meaningful on `guest/*` keys at instance scope; the "
          "server rejects it elsewhere");
  }
};

/// A JSON document is that value; any other text is a string.
record::Value parse_meta_value(const std::string& text) {
  return record::from_json(text).value_or(record::Value(text));
}

Result<> meta_set(Context& ctx, const Set& args) {
  // Done before the write, so that a bad output choice cannot fail the command after the entry has
  // been changed.
  TRY(check_fields<admin::SetMetaResponse>(ctx.output));
  auto client = TRY(ctx.client());

  admin::SetMetaRequest body{.guest_visible = args.guest_visible,
                             .value = parse_meta_value(args.value)};
  // Set only when the flag was given; otherwise the field keeps the request type's own default and
  // no explicit false is written here.
  if (args.guest_writable) body.guest_writable = true;

  auto reply = TRY(client.system_meta_entry_update()
                       .scope(args.scope)
                       .scope_id(TRY(args.owner_id(client)))
                       .key(args.key)
                       .body(body)
                       .send()
                       .context("system_meta_entry_update"));
  return show_result(ctx.output, reply);
}

struct Unset : Layer {
  std::string key;

  void declare(Args& a) {
    declare_flags(a);
    a.add(key, "--key <KEY>");
  }
};

Result<> meta_unset(Context& ctx, const Unset& args) {
  auto client = TRY(ctx.client());
  // Kept in a variable because it serves twice: in the request, and in the message, which then
  // names the resolved uuid and not the name or prefix that was typed.
  auto owner = TRY(args.owner_id(client));

  auto request = client.system_meta_entry_delete().scope(args.scope).scope_id(owner).key(args.key);
  TRY(request.send().context("system_meta_entry_delete"));
  println("deleted {} from {} {}", args.key, args.scope, owner);
  return {};
}

// Takes an instance and not a layer, since the realized view is the merge of all layers for that
// one instance.
struct Realized {
  InstanceArgs instance;

  void declare(Args& a) {
    a.add(instance.ref, "--instance <INSTANCE>", "Instance name, uuid, or uuid prefix");
    a.flatten(instance.scope);
  }
};

void print_realized_row(std::string_view key, std::string_view from, std::string_view visible,
                        std::string_view writable, std::string_view value) {
  constexpr size_t KEY_WIDTH = 40;
  // The padding is counted in characters and not in bytes. `user-data` has 9 characters and gets
  // 31 spaces; a key of 45 gets none, because the subtraction stops at zero where a plain `size_t`
  // would wrap to a huge length. Such a row just shifts its later columns to the right.
  const std::string filling(saturating_sub(KEY_WIDTH, char_count(key)), ' ');
  println("  {}{}  {:<10}  {:<8}  {:<8}  {}", key, filling, from, visible, writable, value);
}

Result<> meta_realized(Context& ctx, const Realized& args) {
  auto client = TRY(ctx.client());
  auto id = TRY(args.instance.resolved(client)).id;
  auto request = client.instance_realized_meta_view().instance_id(id);
  auto entries = TRY(request.send().context("instance_realized_meta_view"));
  // Comes before the test for an empty result, so that a script gets the empty collection in its
  // own format and not the sentence meant for people.
  if (TRY(emit(ctx.output, entries))) return {};

  if (entries.empty()) {
    println("(no realized metadata for instance {})", id);
    return {};
  }

  println("realized metadata for instance {} ({} entries):", id, entries.size());
  // The heading goes through the same function as the rows, so a change of width keeps them
  // aligned.
  print_realized_row("KEY", "FROM", "VISIBLE", "WRITABLE", "VALUE");
  for (const auto& [from, key, entry] : entries) {
    print_realized_row(key, wire(from), yes_no(entry.guest_visible), yes_no(entry.guest_writable),
                       entry.value.to_string());
  }
  return {};
}

constexpr Command COMMANDS[] = {
    command<meta_list>("list", "List every metadata entry at one scope").alias("ls"),
    command<meta_get>("get", "Read one metadata entry by key"),
    command<meta_set>("set", "Upsert one metadata entry"),
    command<meta_unset>("unset", "Delete one metadata entry"),
    command<meta_realized>(
        "realized",
        "The full realized view for one instance: the precedence merge of "
        "silo/tenant/project/instance metadata plus the computed system keys, each leaf tagged "
        "with its provenance scope"),
};

}  // namespace

// `constinit` makes the compiler reject a table that would need code at startup, so other command
// tables can refer to this one without depending on initialization order.
constinit const Command META =
    group("meta", "Manage layered instance metadata at silo, tenant, project, or instance scope",
          COMMANDS)
        .details(
            "Manage layered IMDS metadata at any of the four scopes (silo / tenant / project / "
            "instance), plus the realized view for one instance. See `IMDS_DESIGN.md` §4.1.");

}  // namespace corveladm::commands
