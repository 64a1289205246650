// The global options that say where the control plane is and who is asking, as they were typed.
#pragma once

#include <optional>
#include <string>

namespace corveladm {

struct ConnectionOptions {
  std::optional<std::string> endpoint;
  std::optional<std::string> api_key;
};

}  // namespace corveladm
