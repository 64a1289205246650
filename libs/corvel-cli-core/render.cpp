/*
 * Turns a chain of errors into what the operator reads and the exit code the program ends with.
 * Classifier walks the chain from the outermost link to the first one it recognises and derives a
 * code, message, hint and exit code from it; server replies are refined further by status. The
 * render function then lays these out, adds the context phrases wrapped around that link and, when
 * verbose, the whole chain. Text that may come from a server is scrubbed on the way out. Requests
 * are named from the failed call or, without one, from the last request sent, so an error should
 * be rendered before another request goes out.
 */
#include "corvel-cli-core/render.hpp"

#include <sys/uio.h>

#include "corvel-base/text.hpp"
#include "corvel-cli-core/cli_error.hpp"
#include "corvel-cli-core/format.hpp"
#include "corvel-client-core/error.hpp"
#include "corvel-http/error.hpp"
#include "corvel-record/read_error.hpp"

namespace corvel::cli {
namespace {

using client::ApiCallError;

/// The library serves tenants' tools too, whose users have other remedies than an operator.
constexpr std::string_view OPERATOR_PROGRAM = "corveladm";
constexpr size_t MOST_CANDIDATES = 10;

/// The request that failed, or else the last one that was sent.
std::optional<client::LastRequest> failed_request(const Error& error) {
  const auto* call = error.find<ApiCallError>();
  return call && call->request ? call->request : client::last_request();
}

std::string request_label(const Error& error) {
  const auto request = failed_request(error);
  return request ? request->label() : "the request";
}

// The list must not be empty, since the last item is taken unconditionally. Two items give
// "--image, or --cn", three give "--image, --cn, or --tenant".
std::string join_or(std::span<const std::string_view> items) {
  if (items.size() == 1) return std::string(items[0]);
  return fmt::format("{}, or {}", join(items.first(items.size() - 1), ", "), items.back());
}

/// Turns the query parameters that the server's message names into flags to add or drop.
std::string scope_hint(std::string_view verb, std::string_view message) {
  constexpr Halves FLAGS[] = {{"image=", "--image"},   {"cn=", "--cn"},
                              {"tenant=", "--tenant"}, {"project=", "--project"},
                              {"silo=", "--silo"},     {"ip=", "--ip"},
                              {"subnet=", "--subnet"}, {"instance=", "--instance"},
                              {"vpc=", "--vpc"},       {"`subnet`", "--subnet"}};

  std::vector<std::string_view> flags;
  // The flags come out in the order of the table, not in that of the message.
  for (const auto& [needle, flag] : FLAGS) {
    if (message.contains(needle)) flags.push_back(flag);
  }
  if (flags.empty()) return "check the selectors this command accepts with --help";
  return fmt::format("{} {}", verb, join_or(flags));
}

// Holds a view of the program's name, which must outlive it. That name fills in the hints and also
// decides between the operator's wording and that for other users.
class Classifier {
 public:
  explicit Classifier(std::string_view program) : program_(program) {}

  Classified of(const Error& error) const {
    // The outermost recognised link wins, so a CliError wrapped around a failed call hides the
    // call's own classification.
    for (std::optional<Error> link = error; link; link = link->source()) {
      if (auto* own = link->cause<CliError>()) {
        // Picks the private overload for the kind held, so a new kind of CliError needs an
        // overload of its own.
        return std::visit([&](const auto& kind) { return of(kind); }, own->kind);
      }
      // Hands on the link itself, not the whole error, so that later searches start at the call
      // and go down.
      if (auto* call = link->cause<ApiCallError>()) return of_call(*call, *link);
      if (link->cause<http::TransportError>()) return of_transport(*link);
    }
    // Nothing in the chain was recognised: the innermost message is shown and the exit code keeps
    // its default.
    return {"Error", root_cause(error)};
  }

 private:
  bool for_operator() const { return program_ == OPERATOR_PROGRAM; }

  /// Fills in {0} with the program's name and {1} with that name in upper case.
  std::string hint(std::string_view text) const {
    // The text is a format string, so a literal brace in it must be doubled and text from a server
    // must not be passed in. With "corveladm", "{1}_API_KEY" becomes "CORVELADM_API_KEY".
    return fmt::format(fmt::runtime(text), program_, ascii_upper(program_));
  }

  Classified of(const CliError::Usage& error) const {
    return {.code = "Usage", .message = error.text, .exit = EXIT_USAGE};
  }

  Classified of(const CliError::NotFound& error) const {
    return {.code = "NotFound", .message = error.text, .exit = EXIT_NOT_FOUND};
  }

  // Taken by value because the list is cut before the message is made from it: of 13 candidates,
  // 10 are named, followed by "and 3 more".
  Classified of(CliError::Ambiguous error) const {
    if (const size_t count = error.candidates.size(); count > MOST_CANDIDATES) {
      error.candidates.resize(MOST_CANDIDATES);
      error.candidates.push_back(fmt::format("and {} more", count - MOST_CANDIDATES));
    }
    return {.code = "Ambiguous", .message = CliError{error}.message(), .hint = "use the full id"};
  }

  Classified of(const CliError::NoSession& error) const {
    return {.code = "NoSession",
            .message = CliError{error}.message(),
            .hint = hint("run `{0} login`; for scripts and CI set {1}_API_KEY (create one with "
                         "`{0} api-key create`)"),
            .exit = EXIT_NOT_ALLOWED};
  }

  Classified of(const CliError::Aborted&) const {
    return {.code = "Aborted", .message = "aborted", .exit = EXIT_DECLINED};
  }

  Classified of(const CliError::Server& answer) const {
    // This kind carries the request as a label and not as a path, so the system prefix is looked
    // for anywhere in it.
    return of_status(answer, answer.request.contains("/v1/system/"));
  }

  Classified of_call(const ApiCallError& call, const Error& error) const {
    const auto label = request_label(error);
    switch (call.kind) {
      case ApiCallError::Kind::RequestInvalid:
        return {.code = "Request", .message = call.reason, .exit = EXIT_USAGE};
      case ApiCallError::Kind::Transport:
      // A reply that broke off while its body was read is told apart from other transport failures
      // later, by the kind of the TransportError.
      case ApiCallError::Kind::BodyRead:
        return of_transport(error);
      case ApiCallError::Kind::ErrorReply: {
        const auto request = failed_request(error);
        return of_status({.status = static_cast<uint16_t>(call.status),
                          .code = call.body.error_code.value_or("HttpError"),
                          .message = call.body.message,
                          .request_id = call.body.request_id,
                          .request = label},
                         request && request->path.starts_with("/v1/system/"));
      }
      case ApiCallError::Kind::BadPayload:
        return {
            .code = "Payload",
            .message =
                fmt::format("the response to {} could not be decoded: {}", label, call.reason),
            .hint = hint(
                "{0} may be older or newer than the server; `{0} whoami` prints both versions")};
      case ApiCallError::Kind::UnexpectedReply:
        return {"Unexpected",
                fmt::format(
                    "the server answered {} to {}, which this version of {} does not understand",
                    call.status, label, program_)};
    }
    // Getting here is undefined behaviour, so a new Kind must be given a case above that returns.
    std::unreachable();
  }

  // Starts from the server's own code, message and request id, and lets the status override parts
  // of them. A status without a branch, or a 409 with another code, keeps all three and the
  // default exit code.
  Classified of_status(const CliError::Server& answer, bool is_system) const {
    Classified result{answer.code, answer.message, answer.request_id};
    if (answer.status == 400) {
      refine_bad_request(result);
    } else if (answer.status == 401) {
      refine_unauthenticated(result, answer.request);
    } else if (answer.status == 403) {
      refine_forbidden(result);
    } else if (answer.status == 404) {
      refine_not_found(result, answer.request, is_system);
    } else if (answer.status == 409 && answer.code == "ApprovalRequired") {
      result.hint = "preview the plan, approve it, then retry";
    } else if (answer.status == 501) {
      result.hint = "this server does not offer this operation; retrying will not help";
    } else if (answer.status == 503) {
      result.code = "Unavailable";
    } else if (answer.status >= 500 && answer.status <= 599) {
      result.code = "InternalError";
      // The server's own message is dropped here in favour of the status and the request, as in
      // "the server failed (500) handling ...".
      result.message =
          fmt::format("the server failed ({}) handling {}", answer.status, answer.request);
      result.hint =
          hint(for_operator() ? "retry; if it persists run `{0} cluster health` and search the "
                                "corveld log for this request id"
                              : "retry; if it persists, give your administrator the request id");
    }
    return result;
  }

  void refine_bad_request(Classified& result) const {
    // Holds for every 400 except the unsupported API version, which replaces it below.
    result.exit = EXIT_USAGE;
    if (result.code == "MissingScope") {
      result.hint = scope_hint("add", result.message);
    } else if (result.code == "ScopeNotAccepted") {
      // The same parameters are looked for as above, but here the advice is to leave the flags
      // out.
      result.hint = scope_hint("drop", result.message);
    } else if (result.message.starts_with("server does not support this API version")) {
      result.code = "ApiVersionUnsupported";
      result.exit = EXIT_TOO_NEW;
      result.hint = hint(
          for_operator()
              ? "this {0} is newer than corveld. Roll it back with `{0} self-update --rollback`, "
                "update corveld with that build (`{0} update corveld`), then self-update again"
              : "this {0} is newer than the cloud it talks to; install the {0} release that "
                "matches it");
    }
  }

  void refine_unauthenticated(Classified& result, std::string_view label) const {
    result.code = "Unauthenticated";
    result.exit = EXIT_NOT_ALLOWED;
    // A 401 from the login request itself means a wrong username or password, so advice to log in
    // would not help. The test relies on the label starting with the method and ending with the
    // path.
    if (label.starts_with("POST ") && label.ends_with("/v1/auth/login")) {
      result.message =
          fmt::format("the server did not accept the username and password (401 from {})", label);
      result.hint = hint(
          "check both and retry; an account that signs in through an identity provider uses `{0} "
          "login --sso`");
    } else {
      result.message = fmt::format("the server did not accept the credential (401 from {})", label);
      result.hint = hint("run `{0} login`, or check {1}_API_KEY");
    }
  }

  void refine_forbidden(Classified& result) const {
    // The codes below keep their own name and the default exit code, because their remedy is not a
    // matter of the credential.
    if (result.code == "Forbidden" || result.code == "HttpError") {
      result.code = "Forbidden";
      result.exit = EXIT_NOT_ALLOWED;
      result.hint = hint(for_operator() ? "the credential is valid but not allowed to do this; "
                                          "`{0} whoami` shows its capability set and scope"
                                        : "this account is not allowed to do this; `{0} whoami` "
                                          "shows the account and project in use");
    } else if (result.code == "FeatureDisabled") {
      // The chosen text still holds {0}, which is filled in here.
      result.hint = hint(feature_hint(result.message));
    } else if (result.code == "UpstreamForbidden") {
      result.hint =
          "an upstream service refused the control plane's own credentials; this is a cluster "
          "configuration problem, not yours";
    }
  }

  std::string_view feature_hint(std::string_view message) const {
    // An operator can switch the gates, so the message is not looked at. Other users get a way
    // round if the message names the preview feature, and otherwise a pointer to their
    // administrator.
    if (for_operator()) {
      return "`{0} config features` lists the sandbox feature gates; turn one on with `{0} config "
             "set sandbox.feature.<name> on`";
    }
    if (message.contains("`preview` sandbox feature")) {
      return "`{0} sandbox port-forward <sandbox> <port>` reaches the port from this machine "
             "instead";
    }
    return "your administrator has not turned this feature on for this account; `{0} sandbox "
           "capability` lists what is available";
  }

  void refine_not_found(Classified& result, std::string_view label, bool is_system) const {
    result.code = "NotFound";
    // A script therefore cannot take a 404 on a system path as proof that the resource is absent,
    // as it can elsewhere.
    result.exit = is_system ? EXIT_NOT_ALLOWED : EXIT_NOT_FOUND;
    // Elsewhere the server's message stands and no hint is added.
    if (!is_system) return;

    result.message = fmt::format("the server answered 404 to {}", label);
    result.hint = hint(
        "on a /v1/system/ path a 404 can mean the credential lacks a capability; the server does "
        "not distinguish that from a missing resource. `{0} whoami` shows the capability set");
  }

  Classified of_transport(const Error& error) const {
    // The error may be the transport failure itself or a call that wraps one, hence the search
    // down the chain. It may also find nothing, in which case the last line of this method
    // applies.
    const auto* failure = error.find<http::TransportError>();
    const std::string endpoint = failure && failure->url ? failure->url->origin() : "the endpoint";

    // A failure that carries its own limit must be handled before the general timeout below, which
    // quotes the limit set for requests and warns that the work may still be going on.
    if (failure && failure->is_timeout() && !failure->limit.empty()) {
      // A bounded fetch only reads, or sends what it may send again: nothing is left running.
      const bool answered = failure->kind == http::TransportError::Kind::Body;
      return {.code = "Timeout",
              .message =
                  answered ? fmt::format("the reply from {} was given up after {}", endpoint,
                                         failure->limit)
                           : fmt::format("no response from {} after {}", endpoint, failure->limit),
              .hint = failure->limit_from_flag
                          ? std::optional<std::string>("Pass --timeout 0 to wait indefinitely")
                          : std::nullopt};
    }
    if (failure && failure->is_timeout()) {
      const auto limit = whole_seconds(client::request_timeout().value_or(Duration::zero()));
      // A timeout in the body means that the reply had begun, so the message says it did not end
      // instead of claiming there was no response.
      const bool answered = failure->kind == http::TransportError::Kind::Body;
      return {.code = "Timeout",
              .message = answered ? fmt::format("the reply from {} did not end within {}s",
                                                endpoint, limit)
                                  : fmt::format("no response from {} within {}s", endpoint, limit),
              .hint = hint(
                  for_operator()
                      ? "the request may still be running on the server; for a mutation check `{0} "
                        "operation list` before retrying. Pass --timeout 0 to wait indefinitely"
                      : "the request may still be running on the server; for a change, look at the "
                        "resource before retrying. Pass --timeout 0 to wait indefinitely")};
    }
    // Tested after the timeouts, so a connection attempt that counts as both is reported as a
    // timeout.
    if (failure && failure->is_connect()) {
      // --endpoint names the control plane, whose requests alone fail as calls; another server
      // (an upstream service, an object store) is named by its own origin and nothing else.
      const bool control_plane = error.find<ApiCallError>() != nullptr;
      return {.code = "Connect",
              .message = fmt::format("could not connect to {} ({})", endpoint, root_cause(error)),
              .hint = control_plane ? std::optional(hint("check the endpoint with `{0} whoami`, "
                                                         "or pass --endpoint"))
                                    : std::nullopt};
    }
    return {"Transport", fmt::format("{} failed: {}", request_label(error), root_cause(error))};
  }

  std::string_view program_;
};

// Lists the phrases wrapped around the recognised link, outermost first. With "load the project"
// around a failed call, the output gains "  while: load the project".
std::string context_lines(const Error& error, const Classified& classified) {
  const auto deepest = root_cause(error);

  std::string text;
  std::optional<Error> link = error;
  // The first link is looked at even if it is recognised itself. The walk then ends before the
  // next recognised link, whose content the classified message already covers.
  do {
    const auto& phrase = link->message();
    // A phrase already shown as the message is not repeated, nor is the root cause.
    if (phrase != deepest && phrase != classified.message) {
      text += fmt::format("  while: {}\n", scrub(phrase));
    }
    link = link->source();
  } while (link && !recognised(*link));
  return text;
}

/// The frame that places a fault in a document spans several lines, and keeps them, as does a
/// message marked so; each line is scrubbed on its own. Any other message is one line.
std::string message_text(const Error& error, std::string_view message) {
  // Line breaks from any other source are not kept as breaks, so a server's message cannot pass
  // for further lines of this report.
  if (!error.find<record::ReadError>() && !error.find<SeveralLines>()) return scrub(message);
  std::string text;
  for (auto line : lines(message)) text += (text.empty() ? "" : "\n") + scrub(line);
  return text;
}

}  // namespace

Classified classify(std::string_view program, const Error& error) {
  return Classifier(program).of(error);
}

// The first line reads like "corveladm project show: error (NotFound): ...", and the indented
// lines of context, request id and hint follow in that order.
Rendered render(std::string_view program, std::span<const std::string> command_path,
                const Error& error, bool verbose) {
  const auto classified = classify(program, error);

  std::string text(program);
  for (const auto& word : command_path) text += " " + word;
  // The code is scrubbed like the message, because it can come straight from the server's reply.
  text += fmt::format(": error ({}): {}\n", scrub(classified.code),
                      message_text(error, classified.message));
  text += context_lines(error, classified);
  if (classified.request_id)
    text += fmt::format("  request id: {}\n", scrub(*classified.request_id));
  // Hints are made of fixed text, flags from the table and the program's name, so they are not
  // scrubbed.
  if (classified.hint) text += fmt::format("  {}\n", *classified.hint);

  if (verbose) {
    text += "\nCaused by:\n";
    size_t position = 0;
    // Numbered from 0, with the root cause last. Nothing is left out here, unlike in the context
    // lines.
    for (const auto& message : error.chain())
      text += fmt::format("  {}: {}\n", position++, scrub(message));
  }
  return {text, classified.exit};
}

// Builds no string, since an allocation could fail again at this point. Both pieces go to standard
// error in one call.
void report_out_of_memory(std::string_view program) {
  constexpr std::string_view LINE = ": error (Memory): out of memory\n";
  // The casts are needed because iovec has no const pointer; writev only reads from the pieces.
  iovec pieces[] = {{const_cast<char*>(program.data()), program.size()},
                    {const_cast<char*>(LINE.data()), LINE.size()}};
  (void)::writev(2, pieces, 2);
}

std::string root_cause(const Error& error) {
  // Relies on the chain holding at least one message, that of the error itself.
  return error.chain().back();
}

// Must name the same types as the walk in Classifier, because context_lines stops at the links
// this accepts.
bool recognised(const Error& error) {
  return error.cause<CliError>() || error.cause<ApiCallError>() ||
         error.cause<http::TransportError>();
}

}  // namespace corvel::cli
