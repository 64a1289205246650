/*
 * Writes the closing text for the operator from the survey and the progress of a completed run.
 * report_text starts with the summary and the notes, then adds delivery instructions for the
 * portal and the registrar according to which fields of Progress are set. Advice on the secret
 * files closes the text when there is a file to deliver.
 */
#include "corveladm/identity/silo_identity/report.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corveladm::commands::sso {
namespace {

// Needs the realm, the portal client and portal_secret in progress. report_text calls it when
// portal_secret is set, and SignInRun sets the client before that field. Without a portal URL the
// command shown has a placeholder for the operator to fill in.
std::string portal_delivery(const Survey& survey, const Progress& progress,
                            const std::optional<std::string>& portal_url) {
  const RealmView& realm = *progress.realm;
  return fmt::format(
      "\nThe portal reads its client's secret from its zone's metadata, which this command cannot "
      "write. The secret is in {0}.\n"
      "- A portal zone the silo already has: in the headnode's global zone, set "
      "corvel:portal_client_id to {1}, corvel:portal_realm to {2}, corvel:portal_public_silo_id to "
      "{3} (without it the portal's self-signup answers 404) and "
      "corvel:duzazadov_portal_client_secret to the file's contents in the zone's "
      "customer_metadata, with quarn update reading a set_customer_metadata payload on stdin "
      "(never the secret on the command line), then restart site/corvel-portal in the zone.\n"
      "- A new portal zone takes them when it is created: corveladm infra portal provision --realm "
      "{2} --client-id {1} --client-secret-file {0} --public-url {4} --public-silo-id {3}, with "
      "the zone's other options. That command points the zone at duzazadov as https://auth.<its "
      "domain>, and this realm's issuer is under {5}: if the two differ, set "
      "corvel:duzazadov_issuer_url and corvel:portal_duzazadov_base_url to {5} in the new zone's "
      "customer_metadata, then restart site/corvel-portal in the zone.\n"
      "HOW_TO_TEST.md, section 7a, gives both in full.\n",
      *progress.portal_secret, scrub(progress.portal->client_id), realm.id, survey.silo.id,
      scrub(portal_url.value_or("<the portal's public URL>")),
      scrub(api_base(trim_end(realm.issuer_url, '/'), realm.id)));
}

// An entry written by this run comes first, because it already names the current portal client,
// and the advice on the last field would then be redundant. Without one, a new portal client means
// that just that field of the delivered entry is out of date. In other cases the text is empty.
std::string registrar_delivery(const Progress& progress) {
  if (progress.entry)
    return fmt::format(
        "\ncorveld reads the registrar's credential from corvel:duzazadov_registrar_credentials, "
        "which this command cannot write. {} holds the silo's entry. In every corveld zone, "
        "replace this silo's entry in that value with it, or add it, keeping the other silos' "
        "entries (two entries for one silo stop corveld from starting), then restart corveld, one "
        "zone at a time.\n",
        *progress.entry);
  if (progress.portal_after_registrar)
    return fmt::format(
        "\nThe registrar was registered before this run's portal client, so the silo's entry in "
        "corvel:duzazadov_registrar_credentials names the old portal client: its last field must "
        "become {}.\n",
        progress.portal->id);
  return {};
}

}  // namespace

// The prefix and the final period are added here, so a note is stored without them: "x" becomes
// "Note: x." on its own line.
std::string notes_text(const Progress& progress) {
  return join(progress.notes, "",
              [](const std::string& note) { return fmt::format("Note: {}.\n", scrub(note)); });
}

std::string report_text(const Survey& survey, const Progress& progress,
                        const std::optional<std::string>& portal_url) {
  auto text = fmt::format(
      "\nSilo {} ({}) has its realm, corveld's trust in it and its portal, CLI and registrar "
      "clients.\n",
      scrub(survey.silo.name), survey.silo.id);
  text += notes_text(progress);
  if (progress.portal_secret) text += portal_delivery(survey, progress, portal_url);
  text += registrar_delivery(progress);
  // Advice to change the last field of an old entry involves no file, so it does not bring on the
  // closing advice about deleting files.
  if (!progress.portal_secret && !progress.entry) return text;

  const SecretDir& directory = survey.secret_dir;
  // Set by SecretDir::choose when it falls back to the user's state directory.
  if (directory.in_user_state)
    text += fmt::format(
        "\nOn a Vesprix global zone {} is on the ramdisk, which a reboot clears: deliver the "
        "secrets before then.\n",
        directory.path);
  return text + fmt::format("\nOnce they are delivered, delete the files in {}.\n", directory.path);
}

}  // namespace corveladm::commands::sso
