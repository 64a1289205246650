/*
 * Lists operations, shows one, and asks for one to be unwound. The listing pages through results
 * under a guard that stops it once too many rows have arrived. The other two commands share
 * read_operation, which turns the reference the user typed into an id and then fetches the detail.
 * Abandoning uses that detail for its confirmation text and for the id it sends.
 */
#include "corvel-admin-client/control.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/system/commands.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "corveladm/views/system.hpp"

namespace corveladm::commands {
namespace {

using resolve::MOST_OPERATIONS;

/// The usual guard, with a refusal that says how to get at an operation all the same.
client::Paging bounded_listing() {
  auto paging = guarded("operation_list", "list operations", MOST_OPERATIONS);
  // The existing guard is copied into the closure before the assignment replaces it, so the call
  // below reaches the original and not this closure again. The running total lives in the closure
  // between pages, hence `mutable`.
  paging.guard = [guard = paging.guard, total = uint64_t{0}](
                     size_t rows, const client::Cursor& next) mutable -> Result<> {
    // If the limit were 1000 and pages held 400 rows, totals of 400 and 800 would go on to the
    // original guard, and 1200 would end the listing with the error. A total exactly at the limit
    // still passes.
    total += rows;
    if (total <= MOST_OPERATIONS) return guard(rows, next);
    return usage_error(
        "more than {} operations; this listing reads at most that many. Read one by id with "
        "`corveladm operation show <id>`",
        MOST_OPERATIONS);
  };
  return paging;
}

Result<> operation_list(Context& ctx) {
  // Output options that do not suit this view are refused here, before a client is made or a page
  // is read.
  TRY(views::OPERATION.check(ctx.output));
  const auto client = TRY(ctx.client());
  const auto operations =
      TRY(client.operation_list().limit(PAGE_SIZE).all_items(bounded_listing()));
  return render_list(views::OPERATION, operations, ctx.output);
}

Result<admin::OperationDetail> read_operation(const Client& client, const Ref& ref) {
  const auto id = TRY(resolve::operation_id(client, ref));
  return client.operation_view().operation_id(id).send().context("get operation");
}

struct Show {
  Ref operation;

  void declare(Args& a) { a.add(operation, "<OPERATION>"); }
};

Result<> operation_show(Context& ctx, const Show& args) {
  return emit_document(ctx.output, TRY(read_operation(TRY(ctx.client()), args.operation)));
}

struct Abandon {
  Ref operation;
  MutatingArgs mutating;

  void declare(Args& a) {
    a.add(operation, "<OPERATION>");
    a.flatten(mutating);
  }
};

Result<> operation_abandon(Context& ctx, const Abandon& args) {
  const auto client = TRY(ctx.client());
  const auto operation = TRY(read_operation(client, args.operation));

  const auto summary = fmt::format(
      "abandon operation {} ({}, {}): every pending saga node is failed so the catalog's undos run",
      short_id(operation.id), operation.kind, operation.state);
  return ctx.confirm_and_run(args.mutating, {"abandon operation", summary}, [&]() -> Result<> {
    // Sends the id from the fetched detail instead of resolving the reference again, so the
    // operation acted on is the one named in the confirmation.
    const auto reply = TRY(
        client.operation_abandon().operation_id(operation.id).send().context("abandon operation"));
    println("poked {} saga nodes; the next pending node triggers the unwind", reply.poked_nodes);
    return {};
  });
}

constexpr Command COMMANDS[] = {
    command<operation_list>("list", "List operations (durable workflow runs)").alias("ls"),
    command<operation_show>("show", "Fetch one operation by id, including its persisted DAG"),
    command<operation_abandon>(
        "abandon",
        "Operator-initiated unwind: inject an error at every pending saga node so the catalog's "
        "own undos run. The currently-running action (if any) completes its natural outcome first"),
};

}  // namespace

constinit const Command OPERATION =
    group("operation", "Inspect long-running operations (durable workflow runs / sagas)", COMMANDS)
        .alias("op");

}  // namespace corveladm::commands
