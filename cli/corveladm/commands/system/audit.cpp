/*
 * Lists audit events a page at a time, shows one by its sequence number, and asks the server to
 * verify the chain. The commands share no state: each opens a client from the context and sends
 * one request. The verification itself happens on the server; the code here reports the outcome
 * and turns a mismatch into a failed command.
 */
#include <algorithm>

#include "corvel-admin-client/core.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/system/commands.hpp"
#include "corveladm/views/system.hpp"

namespace corveladm::commands {
namespace {

using admin::VerifyOutcome;

struct List {
  std::optional<uint64_t> after_seq;

  void declare(Args& a) {
    a.add(after_seq, "--after-seq <AFTER_SEQ>", "Return events with seq > after_seq");
  }
};

/// One page: the operator asks for the next with the highest `seq` of this one.
Result<> audit_list(Context& ctx, const List& args) {
  // Output options that the view refuses end the command before any client is opened.
  TRY(views::AUDIT_EVENT.check(ctx.output));
  const auto client = TRY(ctx.client());

  std::optional<uint32_t> limit;
  // Clamped before it is narrowed to 32 bits: a limit of 5000000000 becomes 4294967295, where a
  // plain conversion would wrap to 705032704. With no `--limit` the field stays unset in the
  // request.
  if (ctx.output.limit) limit = std::min<uint64_t>(*ctx.output.limit, UINT32_MAX);

  const auto page = TRY(client.audit_event_list()
                            .after_seq(args.after_seq)
                            .limit(limit)
                            .send()
                            .context("list audit events"));
  return render_list(views::AUDIT_EVENT, page.events, ctx.output);
}

struct Show {
  uint64_t seq = 0;

  void declare(Args& a) { a.add(seq, "<SEQ>"); }
};

Result<> audit_show(Context& ctx, const Show& args) {
  const auto client = TRY(ctx.client());
  const auto event = TRY(client.audit_event_view().seq(args.seq).send().context("get audit event"));
  return emit_document(ctx.output, event);
}

struct Verify {
  std::optional<uint64_t> from;
  std::optional<uint64_t> to;

  void declare(Args& a) {
    a.add(from, "--from <FROM>");
    a.add(to, "--to <TO>");
  }
};

void print_verdict(const admin::AuditVerifyResponse& report) {
  report.outcome.match(
      [](const VerifyOutcome::Ok& ok) { println("OK: verified up to seq {}", ok.verified_to); },
      [](const VerifyOutcome::Mismatch& mismatch) {
        println("MISMATCH at seq {}: {}", mismatch.seq, mismatch.message);
      });
  // The head is optional in the response, and is printed after either outcome when present.
  if (report.head) println("head: seq={} hash={}", report.head->seq, report.head->hash);
}

Result<> audit_verify(Context& ctx, const Verify& args) {
  const auto client = TRY(ctx.client());
  const auto report = TRY(
      client.audit_chain_verify().from(args.from).to(args.to).send().context("verify audit chain"));
  // The report goes out first, in whichever form was asked for, so a mismatch still leaves its
  // details on the output before the command fails.
  if (!TRY(emit(ctx.output, report))) print_verdict(report);

  // Checked apart from the printing, so structured output also ends in an error and a script can
  // rely on the command's result without reading the report.
  if (const auto* mismatch = report.outcome.get_if<VerifyOutcome::Mismatch>()) {
    return fail("audit chain does not verify at seq {}: {}", mismatch->seq, mismatch->message);
  }
  return {};
}

constexpr Command COMMANDS[] = {
    command<audit_list>("list", "Page through audit events").alias("ls"),
    command<audit_show>("show", "Fetch a single audit event by sequence"),
    command<audit_verify>("verify", "Walk the chain and check hash integrity"),
};

}  // namespace

constinit const Command AUDIT = group("audit", "Inspect and verify the audit log", COMMANDS);

}  // namespace corveladm::commands
