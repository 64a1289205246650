#include "corveladm/release/this_build.hpp"

#include "corvel-record/table.hpp"
#include "corvel-settings/settings.hpp"
#include "corveladm/names.hpp"

namespace corveladm {

CORVEL_RECORD(ApiVersions, FIELD(admin));

std::string_view build_stamp() {
  return settings::BUILD_STAMP.empty() ? "unstamped" : settings::BUILD_STAMP;
}

ApiVersions ApiVersions::this_build() {
  return {std::string(Client::API_VERSION)};
}

}  // namespace corveladm
