/*
 * Lays out OAuth clients as a table and as a list of fields, and realms and their users as fields
 * only. A table is built in two steps: the column array ties a name to a getter, with an optional
 * formatter and sort key, and the view then picks columns by those names, so renaming a column
 * means changing the lists too. The small helpers turn lists, time texts and optional records into
 * cells, and the client's table and field list share some of them so that both word a value alike.
 */
#include "corveladm/views/identity.hpp"

#include "corvel-base/text.hpp"

namespace corveladm::views {
namespace {

using identity::ClientView;
using identity::RealmScopeView;

/// A member of a record that may be absent.
template <class Record, class Member>
std::optional<Member> member(const std::optional<Record>& record, Member Record::* which) {
  // Unary * binds tighter than .*, so the record is unwrapped first and the member read from it.
  // The test before it keeps an absent record from being dereferenced.
  return record ? std::optional(*record.*which) : std::nullopt;
}

std::string grants(const ClientView& client) {
  return join(client.grant_types, ",");
}

std::string scopes(const ClientView& client) {
  return join(client.scopes_allowed, " ");
}

// The identity service gives its times as texts.
std::optional<Time> created(const ClientView& client) {
  // The parsed time feeds the age column and sorts created_at by time, while the created_at cell
  // keeps the service's own text.
  return Time::parse(client.created_at).ok();
}

std::optional<Time> replaced_until(const ClientView& client) {
  // An absent expiry goes through the same parse as an empty text, so the sort key needs no
  // separate branch.
  return Time::parse(client.previous_secret_expires_at.value_or("")).ok();
}

std::string scope_text(const RealmScopeView& scope) {
  // The last two handlers build a std::string explicitly so that all four return the same type.
  return scope.match(
      [](const RealmScopeView::Tenant& of) { return fmt::format("tenant {}", of.tenant_id); },
      [](const RealmScopeView::Silo& of) { return fmt::format("silo {}", of.silo_id); },
      [](const RealmScopeView::System&) { return std::string("system"); },
      [](const RealmScopeView::Unknown&) { return std::string("unknown"); });
}

std::string_view mfa_summary(const std::optional<identity::UserMfaView>& mfa) {
  if (!mfa) return "none";
  // The lock is tested before the retry time, so a locked record that also has a retry_at reads
  // "locked" and not "waiting".
  if (mfa->locked) return "locked";
  return mfa->retry_at ? "waiting" : "enrolled";
}

constexpr Column CLIENT_COLUMNS[] = {
    column<&ClientView::id, short_id>("shortid"),
    column<&ClientView::id>("id"),
    column<&ClientView::client_id>("client_id"),
    column<&ClientView::kind>("kind"),
    column<&ClientView::confidential, yes_no>("confidential"),
    column<[](const ClientView& client) { return join(client.redirect_uris, ","); }, unless_empty>(
        "redirect_uris"),
    column<grants, unless_empty>("grants"),
    column<scopes, unless_empty>("scopes"),
    column<&ClientView::secret_generation>("generation").right(),
    column<&ClientView::previous_secret_expires_at>("replaced_until").sorted_by<replaced_until>(),
    column<&ClientView::created_at>("created_at").sorted_by<created>(),
    column<created, age_now>("age"),
};

}  // namespace

constinit const View<ClientView> OAUTH_CLIENT{
    {.default_list = "client_id,kind,confidential,generation,redirect_uris",
     .long_list = "id,client_id,kind,confidential,grants,scopes,redirect_uris,generation,"
                  "replaced_until,created_at",
     .default_sort = "client_id"},
    CLIENT_COLUMNS,
};

// Redirect URIs are joined with spaces here but with commas in the table. Lists that join to an
// empty text go through unless_empty.
Fields oauth_client_show(const ClientView& client) {
  return {
      {"id", client.id},
      {"realm_id", client.realm_id},
      {"client_id", client.client_id},
      {"kind", client.kind},
      {"confidential", yes_no(client.confidential)},
      {"redirect_uris", unless_empty(join(client.redirect_uris, " "))},
      {"grant_types", unless_empty(grants(client))},
      {"scopes_allowed", unless_empty(scopes(client))},
      {"secret_generation", client.secret_generation},
      {"previous_secret_expires_at", client.previous_secret_expires_at},
      {"created_at", client.created_at},
  };
}

Fields realm_show(const identity::RealmView& realm) {
  const auto& rules = realm.login_policy;
  // A realm without a login policy keeps its three policy rows but with empty cells, so a missing
  // policy is not mistaken for "no".
  return {
      {"id", realm.id},
      {"name", realm.name},
      {"display_name", realm.display_name},
      {"description", unless_empty(realm.description)},
      {"scope", scope_text(realm.scope)},
      {"issuer_url", realm.issuer_url},
      {"mfa_required", rules ? Cell(yes_no(rules->mfa_required)) : Cell()},
      {"password_login_allowed", rules ? Cell(yes_no(rules->password_login_allowed)) : Cell()},
      {"min_password_chars", member(rules, &identity::LoginPolicyView::min_password_chars)},
      {"created_at", realm.created_at},
  };
}

Fields realm_user_show(const identity::UserView& user, bool shows_mfa) {
  using Mfa = identity::UserMfaView;
  // Only the mfa row depends on shows_mfa; the mfa_ rows below it follow the record itself and are
  // empty without one. retry_at is already optional, so it is read directly, as member would wrap
  // it in a second optional.
  return {
      {"id", user.id},
      {"realm_id", user.realm_id},
      {"username", user.username},
      {"display_name", user.display_name},
      {"email", user.email},
      {"status", user.status},
      {"is_root", yes_no(user.is_root)},
      {"fleet_admin", yes_no(user.fleet_admin)},
      {"brokered", yes_no(user.brokered)},
      {"mfa", shows_mfa ? Cell(mfa_summary(user.mfa)) : Cell()},
      {"mfa_factor_id", member(user.mfa, &Mfa::factor_id)},
      {"mfa_enrolled_at", member(user.mfa, &Mfa::enrolled_at)},
      {"mfa_open_attempts", member(user.mfa, &Mfa::open_attempts)},
      {"mfa_retry_at", user.mfa ? user.mfa->retry_at : std::nullopt},
      {"created_at", user.created_at},
  };
}

}  // namespace corveladm::views
