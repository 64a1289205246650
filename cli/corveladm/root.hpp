// The root of the command tree, and the options that every command accepts.
#pragma once

#include "corvel-args/command.hpp"
#include "corvel-cli-core/help.hpp"
#include "corvel-cli-core/output.hpp"
#include "corveladm/names.hpp"
#include "corveladm/session/connection_options.hpp"

namespace corveladm {

struct Cli {
  ConnectionOptions connection;
  uint64_t timeout = 0;
  bool verbose = false;
  OutputArgs output;

  void declare(Args& a);
};

extern const Command ROOT;

/// The sections of the root help.
std::vector<help::Group> help_groups();

}  // namespace corveladm
