// Before anything is created, the platform image that the answers select for the booter is
// resolved through its source and must carry a boot loader, so that a bring-up never ends with a
// booter that has nothing to serve.
#pragma once

#include "corvel-config-core/answers/answers.hpp"
#include "corvel-http/client.hpp"
#include "corveladm/names.hpp"

namespace corveladm::setup {

/// Nothing to do, and nothing printed, when the answers select no image (`booter.pi`).
Result<> platform_image_preflight(const corvel::config::Answers& answers,
                                  const corvel::http::Client& client);

}  // namespace corveladm::setup
