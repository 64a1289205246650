/*
 * Gives each command lazy access to the control plane and a common way to confirm and run a
 * change.
 */
#include "corveladm/context.hpp"

#include "corveladm/session/session.hpp"

namespace corveladm {

Context::Context(std::string command, ConnectionOptions connection, OutputArgs output, Clock& clock)
    : command(std::move(command)),
      connection(std::move(connection)),
      output(std::move(output)),
      clock(clock) {}

// Defined here because Session is an incomplete type in the header, and unique_ptr needs the full
// type to destroy it.
Context::~Context() = default;

Result<const Session*> Context::session() {
  // A failed resolve returns before the assignment, so nothing is cached and a later call tries
  // again.
  if (!session_) session_ = std::make_unique<Session>(TRY(Session::resolve(connection)));
  return session_.get();
}

Result<Client> Context::client() {
  if (!client_) client_ = TRY(TRY(session())->client());
  return *client_;
}

Result<> Context::confirm_and_run(const MutatingArgs& mutating, Change change, Step step) const {
  Summary summary{.lines = {std::move(change.summary)}, .facts = std::move(change.facts)};
  // A view into change.command or the member, so change.command must not be moved from before
  // run_one has finished.
  const std::string_view words = change.command.empty() ? command : change.command;
  TRY(run_one(PROGRAM, words, simple(std::move(change.step), std::move(summary), std::move(step)),
              mutating, output));
  return {};
}

Result<> Context::confirm_and_run(const MutatingArgs& mutating, std::string name, Summary summary,
                                  Step step) const {
  TRY(run_one(PROGRAM, command, simple(std::move(name), std::move(summary), std::move(step)),
              mutating, output));
  return {};
}

}  // namespace corveladm
