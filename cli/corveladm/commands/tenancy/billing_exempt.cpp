/*
 * Shows, sets, clears and lists the billing exemptions of tenants. The handlers follow one
 * pattern: address the request, send it, offer the result to emit, and print plain text only when
 * emit reports that it wrote nothing. The two that change something also check the output format
 * before they send. A tenant is addressed through TenantRef, while the listing takes a silo id.
 */
#include "corvel-admin-client/tenancy.hpp"
#include "corveladm/commands/tenancy/commands.hpp"
#include "corveladm/commands/tenancy/standing.hpp"

namespace corveladm::commands {
namespace {

// Shared by `show` and `set`, so a record just written reads the same as one fetched later.
void print_exemption(const admin::BillingExemption& exemption) {
  println("Tenant {} is billing-exempt", exemption.tenant_id);
  println("  reason:  {}", exemption.reason);
  println("  set:     {} by {}", exemption.set_at.to_display(), describe_actor(exemption.set_by));
}

Result<> exemption_show(Context& ctx, const TenantRef& tenant) {
  auto client = TRY(ctx.client());
  auto request = tenant.address(client.silo_tenant_billing_exemption_view());
  auto answer = TRY(request.send().context("get tenant billing exemption"));
  if (TRY(emit(ctx.output, answer))) return {};

  // Having no exemption is a normal answer and not an error, so the command still succeeds.
  if (answer.exemption) {
    print_exemption(*answer.exemption);
  } else {
    println("Tenant {} is not billing-exempt", answer.tenant_id);
  }
  return {};
}

struct Set {
  TenantRef tenant;
  admin::BillingExemptionRequest body;

  void declare(Args& a) {
    a.flatten(tenant);
    a.add(body.reason, "--reason <REASON>",
          "Why this tenant is never invoiced, stored with the record and shown on every read");
  }
};

Result<> exemption_set(Context& ctx, const Set& args) {
  // An unusable output format must fail here. Found after the request, it would report an error
  // for an exemption that had already been stored.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());

  auto request = args.tenant.address(client.silo_tenant_billing_exemption_update().body(args.body));
  auto exemption = TRY(request.send().context("set tenant billing exemption"));
  // emit returns a Result holding a bool: TRY passes a failure up, and false means the text form
  // is still to be printed.
  if (!TRY(emit(ctx.output, exemption))) print_exemption(exemption);
  return {};
}

Result<> exemption_clear(Context& ctx, const TenantRef& args) {
  // As in exemption_set, the format is checked while nothing has changed yet.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());

  auto request = args.address(client.silo_tenant_billing_exemption_delete());
  TRY(request.send().context("clear tenant billing exemption"));
  // The reply to the delete is not used, so the structured output is a small object made from the
  // argument, with the tenant under "cleared".
  if (TRY(emit(ctx.output, record::Object{{"cleared", args.tenant}}))) return {};

  println("Tenant {} billing exemption cleared; usage bills from the next finalized hour",
          args.tenant);
  return {};
}

struct List {
  Uuid silo;

  void declare(Args& a) { a.add(silo, "--silo <SILO>", "The silo whose exempt tenants to list"); }
};

Result<> exemption_list(Context& ctx, const List& args) {
  auto client = TRY(ctx.client());
  auto request = client.silo_billing_exemption_list().silo(args.silo);
  auto exemptions = TRY(request.send().context("list billing exemptions"));
  if (TRY(emit(ctx.output, exemptions))) return {};

  // This line replaces an otherwise blank result; the loop below then has nothing to print. With
  // structured output the function has already returned, so an empty list is emitted as it is.
  if (exemptions.empty()) println("No billing-exempt tenants in silo {}", args.silo);
  for (const auto& each : exemptions)
    println("{}  {}  {}", each.tenant_id, each.set_at.to_display(), each.reason);
  return {};
}

constexpr Command COMMANDS[] = {
    command<exemption_show>("show", "Show whether a tenant is billing-exempt, and why"),
    command<exemption_set>("set",
                           "Mark a tenant billing-exempt. Hours finalized from now on are kept but "
                           "not sent; hours already sent are not recalled"),
    command<exemption_clear>(
        "clear",
        "Remove a tenant's exemption, so its usage is sent again from the next finalized hour"),
    command<exemption_list>("list", "List every billing-exempt tenant in a silo").alias("ls"),
};

}  // namespace

constinit const Command BILLING_EXEMPT =
    group("billing-exempt",
          "Inspect and set whether a tenant's usage is sent to the billing provider. An exempt "
          "tenant is still metered; its hours are kept but never invoiced. For employee, internal "
          "and contract tenants",
          COMMANDS);

}  // namespace corveladm::commands
