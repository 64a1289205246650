// The names that the whole program uses without qualification. API types stay behind `admin::`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-admin-client/client.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-cli-core/ref.hpp"

namespace corvel::args {
class Args;
class Command;
}  // namespace corvel::args

namespace corveladm {

using namespace corvel;
using namespace corvel::cli;

using admin::Client;
using args::Args;
using args::Command;

inline constexpr std::string_view PROGRAM = "corveladm";

}  // namespace corveladm
