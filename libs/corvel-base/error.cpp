/*
 * Keeps an error as a chain of shared, immutable links with the newest on top. Adding context
 * makes one new link that points at the old chain, so nothing below is copied and other holders
 * see no change. Readers walk down from the top link.
 */
#include "corvel-base/error.hpp"

#include <cerrno>
#include <system_error>

#include "corvel-base/text.hpp"

namespace corvel {

struct Error::Link {
  std::string message;
  ErasedCause cause;
  std::shared_ptr<const Link> below;
};

Error::Error(std::string message) : Error(std::move(message), {}, nullptr) {}

Error::Error(std::string message, ErasedCause cause, std::shared_ptr<const Link> below)
    : link_(std::make_shared<Link>(std::move(message), std::move(cause), std::move(below))) {}

Error Error::context(std::string phrase) const {
  return Error(std::move(phrase), {}, link_);
}

const std::string& Error::message() const {
  return link_->message;
}

std::string Error::joined() const {
  return join(chain(), ": ");
}

std::string Error::report() const {
  auto messages = chain();
  std::string text = messages.front();
  if (messages.size() > 1) text += "\n\nCaused by:";
  if (messages.size() == 2) return text + "\n    " + messages[1];

  // Two or more causes are numbered from 0, outermost first; with no cause the loop does not run.
  for (size_t i = 1; i < messages.size(); ++i)
    text += fmt::format("\n{:>5}: {}", i - 1, messages[i]);
  return text;
}

std::vector<std::string> Error::chain() const {
  std::vector<std::string> messages;
  for (const Link* link = link_.get(); link; link = link->below.get()) {
    messages.push_back(link->message);
  }
  return messages;
}

std::optional<Error> Error::source() const {
  if (!link_->below) return std::nullopt;
  return Error(link_->below);
}

const void* Error::cause_of_type(const std::type_info& type, Depth depth) const {
  for (const Link* link = link_.get(); link; link = link->below.get()) {
    // The type must match exactly: a cause stored as a derived type is not found by its base. This
    // check is what makes the casts in `cause` and `find` valid.
    if (link->cause.type && *link->cause.type == type) return link->cause.value.get();
    if (depth == Depth::Outermost) break;
  }
  return nullptr;
}

std::string OsError::message() const {
  return fmt::format("{} (os error {})", std::generic_category().message(code), code);
}

// Call it right after the failure, before another call can overwrite `errno`.
Error last_os_error() {
  return Error::of(OsError{errno});
}

bool is_os_error(const Error& error, int code) {
  const auto* cause = error.find<OsError>();
  return cause && cause->code == code;
}

}  // namespace corvel
