/*
 * Lists, shows, updates and deletes the OAuth clients of a realm, and gathers these commands with
 * the mounted create and rotate-secret into one group. Apart from the list, each command here
 * opens the realm from its arguments and looks the client up there, so later steps work with the
 * row id whichever name the operator typed. Update and delete then build a summary of effects from
 * the client just read, and pass it to confirm_and_run together with a callback that sends the
 * request through with_resends.
 */
#include <algorithm>

#include "corvel-base/text.hpp"
#include "corveladm/commands/identity/change.hpp"
#include "corveladm/commands/identity/commands.hpp"
#include "corveladm/views/identity.hpp"

namespace corveladm::commands {
namespace {

using namespace sso;
using identity::PatchClientRequest;

Result<> client_list(Context& ctx, const RealmArgs& args) {
  // Checked before the realm is opened, so an output choice the view cannot serve fails without a
  // request.
  TRY(views::OAUTH_CLIENT.check(ctx.output));
  auto realm = TRY(args.open(ctx, "listing OAuth clients"));
  return render_list(views::OAUTH_CLIENT, TRY(realm.directory.clients(realm.id)), ctx.output);
}

struct Show {
  std::string client;
  RealmArgs realm;

  void declare(Args& a) {
    a.add(client, "<CLIENT>");
    a.flatten(realm);
  }
};

Result<> client_show(Context& ctx, const Show& args) {
  TRY(ctx.output.check_show());
  auto realm = TRY(args.realm.open(ctx, "reading an OAuth client"));
  // The argument may be a client id or a row id; the lookup is confined to the opened realm, so
  // the realm has to be resolved first.
  const auto client = TRY(find_client(realm.directory, args.client, realm.id));
  return show(ctx.output, client, views::oauth_client_show(client));
}

// The identifying values that go into the summary of both update and delete, beside the lines
// meant for reading.
record::Value facts_of(const ClientView& client, Uuid realm) {
  return record::Object{{"client_id", client.client_id}, {"id", client.id}, {"realm_id", realm}};
}

struct Update {
  std::string client;
  SiloRealmArgs realm;
  // The add and remove options write straight into the request that is sent, so a patch equal to a
  // default one means that no change was asked for.
  PatchClientRequest patch;
  MutatingArgs mutating;

  void declare(Args& a) {
    a.add(client, "<CLIENT>");
    a.flatten(realm);
    a.add(patch.add_redirect_uris, "--add-redirect-uri <URL>",
          "Register a redirect URI. Repeat for each");
    a.add(patch.remove_redirect_uris, "--remove-redirect-uri <URL>",
          "Remove a redirect URI. Repeat for each");
    add_grants(a, patch.add_grant_types, "--add-grant <GRANT>", "Allow a grant. Repeat for each");
    add_grants(a, patch.remove_grant_types, "--remove-grant <GRANT>",
               "Withdraw a grant. It applies at once: withdrawing refresh_token ends every "
               "session's refreshes");
    a.add(patch.add_scopes, "--add-scope <SCOPE>", "Allow a scope. Repeat for each");
    a.add(patch.remove_scopes, "--remove-scope <SCOPE>",
          "Withdraw a scope. Sign-ins from then on cannot ask for it; a session already running "
          "keeps the scope it was granted");
    a.flatten(mutating);
  }
};

template <class T>
bool holds(const std::vector<T>& list, const T& entry) {
  return std::ranges::find(list, entry) != list.end();
}

// Works on its own copy of the list and removes before it adds, so an entry named in both ends up
// present. With list {a, b}, remove {b} and add {b, c, c}, the erase leaves {a}, then b and c are
// appended once each, giving {a, b, c}. Removing an entry that is not there, or adding one that
// is, changes nothing.
template <class T>
std::vector<T> edited(std::vector<T> list, const std::vector<T>& remove,
                      const std::vector<T>& add) {
  std::erase_if(list, [&](const T& entry) { return holds(remove, entry); });
  for (const auto& entry : add) {
    if (!holds(list, entry)) list.push_back(entry);
  }
  return list;
}

/// A forecast: the service applies the change entry by entry, to the client as it is by then.
Lines update_effects(const ClientView& client, Uuid realm, const PatchClientRequest& patch) {
  Lines lines{fmt::format("change OAuth client {} in realm {}", client.client_id, realm)};
  // Adds a line only when the two lists differ. An emptied list is written as "none", so removing
  // the sole scope openid reads "scopes: openid -> none".
  const auto compare = [&](std::string_view name, const auto& before, const auto& after) {
    const auto listed = [](const auto& list) { return list.empty() ? "none" : join(list, ", "); };
    if (before != after)
      lines.push_back(fmt::format("{}: {} -> {}", name, listed(before), listed(after)));
  };

  const auto uris =
      edited(client.redirect_uris, patch.remove_redirect_uris, patch.add_redirect_uris);
  compare("redirect URIs", client.redirect_uris, uris);
  // Here edited serves as a set difference: the old URIs are removed from the new list and nothing
  // is added. With {a} before and {a, b} after, it leaves {b}, so the warning names only the
  // destinations this change opens.
  if (const auto added = edited(uris, client.redirect_uris, {}); !added.empty())
    lines.push_back("an authorization code can then be sent to: " + join(added, ", "));

  const auto grants = edited(client.grant_types, patch.remove_grant_types, patch.add_grant_types);
  compare("grants", client.grant_types, grants);
  constexpr auto REFRESH = identity::GrantTypeView::RefreshToken;
  // Both halves are needed: a client that never had the grant loses nothing, and one whose patch
  // removes and adds it again still holds it in the forecast.
  if (holds(client.grant_types, REFRESH) && !holds(grants, REFRESH))
    lines.push_back("every session's refreshes end at once");

  compare("scopes", client.scopes_allowed,
          edited(client.scopes_allowed, patch.remove_scopes, patch.add_scopes));
  return lines;
}

Result<> client_update(Context& ctx, const Update& args) {
  // Refused before the realm is opened, so an empty command neither contacts the service nor asks
  // for confirmation.
  if (args.patch == PatchClientRequest{})
    return fail("nothing to change: pass a redirect URI, grant or scope to add or remove");
  // A default client stands in for the real one to test the chosen output fields up front. Without
  // this, a bad choice would show only in print_changed, after the client had been changed.
  TRY(check_fields(ctx.output, views::oauth_client_show({})));

  auto realm = TRY(args.realm.open(ctx, "changing an OAuth client"));
  const auto client = TRY(find_client(realm.directory, args.client, realm.id));

  const Summary summary{update_effects(client, realm.id, args.patch), facts_of(client, realm.id)};
  // The callback captures realm, client and args by reference, so it must run before this function
  // returns.
  return ctx.confirm_and_run(args.mutating, "change OAuth client", summary, [&]() -> Result<> {
    auto sent = with_resends(ctx.clock, {"change the client"}, [&] {
      // Sends the entries to add and remove, not the lists worked out for the summary, so an edit
      // made by someone else since the lookup is not overwritten by a stale list.
      return realm.directory.update(realm.id, client.id, args.patch);
    });
    const auto changed = TRY(std::move(sent.answer).context("change client {}", client.client_id));
    return print_changed(ctx.output, views::oauth_client_show(changed));
  });
}

struct Delete {
  std::string client;
  SiloRealmArgs realm;
  MutatingArgs mutating;

  void declare(Args& a) {
    a.add(client, "<CLIENT>");
    a.flatten(realm);
    a.flatten(mutating);
  }
};

// Every kind gets the first two lines; portal, CLI and registrar clients add one about what stops
// working with them. Any other kind gets just the two.
Lines deletion_effects(const ClientView& client, Uuid realm) {
  Lines lines{fmt::format("delete OAuth client {} from realm {}", client.client_id, realm),
              "every session it holds ends at its next refresh"};
  if (client.kind == ClientKindView::Portal) {
    lines.push_back("the portal's sign-in through it stops working");
  } else if (client.kind == ClientKindView::Cli) {
    lines.push_back("the tenant CLI can no longer sign in to this silo");
  } else if (client.kind == ClientKindView::Registrar) {
    lines.push_back(
        "a registrar credential naming it (corvel:duzazadov_registrar_credentials) stops working, "
        "and so does self-signup through it");
  }
  return lines;
}

Result<> client_delete(Context& ctx, const Delete& args) {
  auto realm = TRY(args.realm.open(ctx, "deleting an OAuth client"));
  const auto client = TRY(find_client(realm.directory, args.client, realm.id));

  const Summary summary{deletion_effects(client, realm.id), facts_of(client, realm.id)};
  return ctx.confirm_and_run(args.mutating, "delete OAuth client", summary, [&]() -> Result<> {
    // The resent flag that comes back with the answer is what lets the check below tell a lost
    // first answer from a client that was already gone.
    auto sent = with_resends(ctx.clock, {.what = "delete the client", .with_causes = false},
                             [&] { return realm.directory.delete_(realm.id, client.id); });

    // An earlier send did it, and its answer was lost.
    if (!sent.answer && sent.resent && refused_with(sent.answer.error(), 404)) return {};
    // A 404 to a request sent only once still arrives here and fails: the client was found a
    // moment ago, so something else removed it.
    return std::move(sent.answer).context("delete the client");
  });
}

constexpr Command COMMANDS[] = {
    command<client_list>(
        "list",
        "List a realm's OAuth clients. No secret is ever shown, only whether a client holds one")
        .alias("ls"),
    command<client_show>("show", "Show one OAuth client, by its client id or its row id"),
    mount(IDENTITY_CLIENT_CREATE),
    command<client_update>("update", "Add or remove a client's redirect URIs, grants or scopes")
        .details("The client keeps its id, its secret and every session. Each change names an "
                 "entry, so two operators' changes both land and repeating one changes nothing."),
    command<client_delete>(
        "delete", "Delete an OAuth client. Every session it holds ends at its next refresh")
        .alias("rm"),
    mount(IDENTITY_CLIENT_ROTATE_SECRET),
};

}  // namespace

// constinit makes the build fail unless the group is initialised at compile time, so code in other
// source files can refer to it without depending on start-up order.
constinit const Command IDENTITY_CLIENT =
    group("client",
          "The OAuth clients registered in duzazadov's realms: the portals, CLIs and registrars "
          "that sign people in or act as themselves",
          COMMANDS)
        .details(
            "These talk to duzazadov as the operator signed in through SSO, and work from "
            "anywhere its admin surface is reachable. The System realm's two clients belong "
            "to duzazadov itself; a silo's are registered and changed here.");

}  // namespace corveladm::commands
