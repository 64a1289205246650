// What provisioning has learned and done, and the report that tells the operator how to deliver
// what the command cannot deliver itself.
#pragma once

#include "corveladm/identity/silo_identity/survey.hpp"

namespace corveladm::commands::sso {

struct Progress {
  std::vector<std::string> notes;
  std::optional<RealmView> realm;
  std::optional<ClientView> portal;

  // The files that are known to be good.
  std::optional<Path> portal_secret;
  std::optional<Path> entry;

  /// The portal client is new, while the registrar's entry is from before.
  bool portal_after_registrar = false;
};

std::string notes_text(const Progress& progress);

/// For a run that has completed.
std::string report_text(const Survey& survey, const Progress& progress,
                        const std::optional<std::string>& portal_url);

}  // namespace corveladm::commands::sso
