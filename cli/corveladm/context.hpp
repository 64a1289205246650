// What a command is handed: the global options, and the way to the control plane.
#pragma once

#include <memory>

#include "corvel-base/clock.hpp"
#include "corvel-cli-core/output.hpp"
#include "corvel-cli-core/procedure.hpp"
#include "corveladm/names.hpp"
#include "corveladm/session/connection_options.hpp"

namespace corveladm {

class Session;

/// One change, as the operator is asked to confirm it.
struct Change {
  std::string step;     ///< "delete vpc"
  std::string summary;  ///< "delete vpc 3f2a9c1e-..."
  record::Value facts;  ///< For plan.json.
  /// The words of the run, where they are not the command's own: one change that two commands
  /// make is recorded under one name.
  std::string command;
};

class Context {
 public:
  Context(std::string command, ConnectionOptions connection, OutputArgs output,
          Clock& clock = system_clock());
  ~Context();

  const std::string command;  ///< The command's words: "vpc delete".
  const ConnectionOptions connection;
  const OutputArgs output;
  Clock& clock;

  /// The session, resolved when it is first asked for and kept until the command ends.
  Result<const Session*> session();

  /// The session's admin client. Copies share their connections and may be used from any thread.
  Result<Client> client();

  /// Prints and records the change, and runs `step` unless this is a dry run or the operator
  /// declines.
  Result<> confirm_and_run(const MutatingArgs& mutating, Change change, Step step) const;

  /// The same for a change whose consequences take several lines.
  Result<> confirm_and_run(const MutatingArgs& mutating, std::string name, Summary summary,
                           Step step) const;

 private:
  std::unique_ptr<Session> session_;
  std::optional<Client> client_;
};

}  // namespace corveladm
