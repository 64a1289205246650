// A survey as `silo identity show` prints it.
#pragma once

#include "corveladm/identity/silo_identity/survey.hpp"

namespace corveladm::commands::sso {

Result<> show_survey(const OutputArgs& output, const Survey& survey);

}  // namespace corveladm::commands::sso
