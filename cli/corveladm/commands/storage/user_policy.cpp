/*
 * Puts, reads, deletes and lists the inline policies of one storage user. Each handler opens the
 * storage daemon from the context and makes one request, with the workspace as an optional
 * narrowing. Put, get and list then offer the result to `emit`, and print plain text only when it
 * returns false. Delete passes its request to `confirm_and_run` as a callback instead.
 */
#include "corvel-base/text.hpp"
#include "corvel-base/text_input.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/storage/commands.hpp"
#include "corveladm/commands/storage/daemon.hpp"

namespace corveladm::commands {
namespace {

/// What follows a user's name in a sentence.
std::string in_workspace(const std::optional<std::string>& workspace) {
  // The leading space belongs to the suffix, so callers append it straight to the name: "user bob
  // (workspace w1)", or just "user bob" when no workspace is given.
  return workspace ? fmt::format(" (workspace {})", *workspace) : "";
}

// Taken by value because "-" is replaced by what stdin holds. Trimming lets a piped file end in a
// newline.
Result<record::Value> read_document(std::string text) {
  if (text == "-") text = TRY(read_stdin_text().context("read policy document from stdin"));
  return record::from_json(trim(text))
      .context(R"(policy document is not valid JSON; expected an object like )"
               R"({"Version":"…","Statement":[…]})");
}

struct Put {
  std::string user, policy, document;
  std::optional<std::string> workspace;

  void declare(Args& a) {
    a.add(user, "<USER>", "User name");
    a.add(policy, "<POLICY>", "Policy name (unique per user)");
    a.add(document, "--document <DOCUMENT>", "Policy JSON document. Pass `-` to read from stdin");
    a.add(workspace, "--workspace <WORKSPACE>",
          "Optional workspace scope (for workspace-scoped users)");
  }
};

Result<> user_policy_put(Context& ctx, const Put& args) {
  // Parsed before the daemon is opened, so malformed JSON ends the command with nothing written.
  const auto document = TRY(read_document(args.document));
  // Only the check matters here, and the value is dropped. A bad output format has to fail before
  // the put, or the operator would see an error for a policy that was in fact stored.
  TRY(ctx.output.format());
  const auto daemon = TRY(storage_daemon(ctx));
  TRY(daemon.put_user_policy(args.user, args.policy, document, args.workspace)
          .context("put user policy"));

  // The put returns nothing to show, so structured output gets an empty object in place of the
  // sentence below.
  if (TRY(emit(ctx.output, record::Object()))) return {};
  println("Put policy {} on user {}{}", args.policy, args.user, in_workspace(args.workspace));
  return {};
}

struct OnePolicy {
  std::string user, policy;
  std::optional<std::string> workspace;

  void declare(Args& a) {
    a.add(user, "<USER>");
    a.add(policy, "<POLICY>");
    a.add(workspace, "--workspace <WORKSPACE>");
  }
};

Result<> user_policy_get(Context& ctx, const OnePolicy& args) {
  const auto daemon = TRY(storage_daemon(ctx));
  const auto document = TRY(
      daemon.get_user_policy(args.user, args.policy, args.workspace).context("get user policy"));

  if (TRY(emit(ctx.output, document))) return {};
  println("User:   {}", args.user);
  println("Policy: {}", args.policy);
  if (args.workspace) println("Workspace: {}", *args.workspace);
  println("Document:");
  print_lines(record::to_json_pretty(document));
  return {};
}

struct Delete {
  MutatingArgs mutating;
  OnePolicy target;

  void declare(Args& a) {
    a.flatten(mutating);
    a.flatten(target);
  }
};

Result<> user_policy_delete(Context& ctx, const Delete& args) {
  const auto daemon = TRY(storage_daemon(ctx));
  // The names bind by position to the fields of `OnePolicy`. Both `user` and `policy` are strings,
  // so reordering those fields would swap them here and still compile.
  const auto& [user, policy, workspace] = args.target;

  auto summary =
      fmt::format("delete policy {} from user {}{}", policy, user, in_workspace(workspace));
  // The request is made only inside the callback, after the summary naming the policy, user and
  // workspace has been built. The callback borrows `daemon` and the three names by reference, so
  // they must outlive this call.
  return ctx.confirm_and_run(args.mutating, {"delete user policy", std::move(summary)}, [&] {
    return daemon.delete_user_policy(user, policy, workspace).context("delete user policy");
  });
}

struct List {
  std::string user;
  std::optional<std::string> workspace;

  void declare(Args& a) {
    a.add(user, "<USER>");
    a.add(workspace, "--workspace <WORKSPACE>");
  }
};

Result<> user_policy_list(Context& ctx, const List& args) {
  const auto daemon = TRY(storage_daemon(ctx));
  const auto names =
      TRY(daemon.list_user_policies(args.user, args.workspace).context("list user policies"));

  if (TRY(emit(ctx.output, names))) return {};
  println("Inline policies for user {}{}:", args.user, in_workspace(args.workspace));
  for (const auto& name : names) println("  {}", name);
  // Keeps the heading from standing alone when the user has no policies. Structured output has
  // already returned by now, with an empty list.
  if (names.empty()) println("  (none)");
  return {};
}

constexpr Command COMMANDS[] = {
    command<user_policy_put>(
        "put",
        "Attach (or replace) an inline policy on the user. The document is sent verbatim to "
        "dorvad's `PUT /admin/v1/users/{name}/policies/{policy}`; the wire shape is a JSON object "
        R"((typically `{"Version": "...", "Statement": [...]}`))"),
    command<user_policy_get>("get", "Read a user's inline policy by name"),
    command<user_policy_delete>("delete", "Delete a user's inline policy").alias("rm"),
    command<user_policy_list>("list", "List the names of inline policies attached to a user")
        .alias("ls"),
};

}  // namespace

constinit const Command USER_POLICY =
    group("policy", "Manage IAM inline policies attached to a user", COMMANDS);

}  // namespace corveladm::commands
