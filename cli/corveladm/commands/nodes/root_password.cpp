#include "corvel-cli-core/prompt.hpp"
#include "corvel-client-core/error.hpp"
#include "corveladm/commands/nodes/cn.hpp"

namespace corveladm::commands {
namespace {

struct RootPassword {
  CnArg cn;
  std::optional<Secret> hash;
  bool clear = false;
  bool password_stdin = false;

  void declare(Args& a) {
    a.flatten(cn);
    a.add(hash, "--hash <HASH>",
          "Store this pre-computed sha512-crypt hash (`$6$salt$hash`) verbatim instead of "
          "prompting for a plaintext password")
        .conflicts_with(clear);
    a.add(clear, "--clear", "Clear the stored password (the next netboot sets none)");
    a.add(password_stdin, "--password-stdin",
          "Read the plaintext password from stdin instead of prompting")
        .conflicts_with(hash, clear);
  }
};

/// The server takes an empty password or hash for a request to clear, so neither is ever sent.
Result<admin::SetCnRootPasswordRequest> request_of(const RootPassword& args) {
  admin::SetCnRootPasswordRequest request;
  if (args.hash) {
    if (args.hash->empty()) return fail("empty hash; use --clear to remove the stored password");
    request.password_hash = args.hash->expose();
  } else if (!args.clear) {
    const auto password = TRY(read_password(args.password_stdin));
    if (password.empty()) return fail("empty password; use --clear to remove the stored password");
    request.password = password.expose();
  }
  return request;
}

Result<> cn_root_password(Context& ctx, const RootPassword& args) {
  TRY(ctx.output.format());
  const auto body = TRY(request_of(args));
  auto client = TRY(ctx.client());

  auto request = client.cn_root_password_update().cn(TRY(args.cn.id(client))).body(body);
  auto sent = client::without_secrets(
      request.send(), {body.password.value_or(""), body.password_hash.value_or("")});
  const auto cn = TRY(std::move(sent).context("set cn root password"));
  if (TRY(emit(ctx.output, cn))) return {};

  if (args.clear) {
    println("Cleared root password for CN {}", cn.server_uuid);
  } else {
    println("Set root password for CN {} — applies on its next netboot", cn.server_uuid);
  }
  return {};
}

}  // namespace

constinit const Command CN_ROOT_PASSWORD = command<cn_root_password>(
    "root-password",
    "Set (or clear) a CN's global-zone root password. Prompts for the password unless --hash or "
    "--clear is given; only the sha512-crypt hash is stored, and it applies at the node's next "
    "netboot (the booter emits it as the `root_shadow` boot parameter)");

}  // namespace corveladm::commands
