#include "corvel-admin-client/tenancy.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/tenancy/commands.hpp"
#include "corveladm/resolve/tenancy.hpp"
#include "corveladm/views/tenancy.hpp"

namespace corveladm::commands {
namespace {

Result<> silo_list(Context& ctx) {
  TRY(views::SILO.check(ctx.output));
  auto client = TRY(ctx.client());
  auto silos = TRY(client.silo_list().send().context("list silos"));
  return render_list(views::SILO, silos, ctx.output);
}

struct Show {
  Ref silo;

  void declare(Args& a) { a.add(silo, "<SILO>"); }
};

Result<> silo_show(Context& ctx, const Show& args) {
  auto client = TRY(ctx.client());
  auto id = TRY(resolve::silo.id(client, args.silo));
  auto silo = TRY(client.silo_view().silo(id).send().context("get silo"));
  return show(ctx.output, silo, views::silo_show(silo));
}

constexpr Command COMMANDS[] = {
    command<silo_list>("list", "List silos").alias("ls"),
    command<silo_show>("show", "Show a silo"),
};

}  // namespace

constinit const Command SILO =
    group("silo", "Manage silos and their IdP, SSH keys, images, and packages", COMMANDS)
        .details("Manage silo-scoped resources (IdP, SSH keys, images).");

}  // namespace corveladm::commands
