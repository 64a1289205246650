#include "corveladm/commands/nodes/boot.hpp"

#include "corvel-base/text.hpp"
#include "corveladm/views/nodes.hpp"

namespace corveladm::commands {
namespace {

using admin::BootRecord;

/// The hash of the node's root password is for the booter alone.
BootRecord without_root_shadow(BootRecord record) {
  record.root_shadow.reset();
  return record;
}

void print_boot_record(const BootRecord& record) {
  println("BootRecord {}", record.mac);
  println("  state:          {}", record.state);
  println("  boot_mode:      {}", record.boot_mode);
  println("  assigned_pi:    {}", text_or(record.assigned_pi, "-"));
  println("  last_pi_booted: {}", text_or(record.last_pi_booted, "-"));
  println("  last_boot_at:   {}", record.last_boot_at ? record.last_boot_at->to_rfc3339() : "-");
  println("  address:        {}", text_or(record.address, "-"));
  println("  server_uuid:    {}", text_or(record.server_uuid, "-"));
  if (!record.kernel_args.empty()) println("  kernel_args:    {}", join(record.kernel_args, " "));
  println("  discovered_at:  {}", record.discovered_at.to_rfc3339());
  println("  rack:           {}", text_or(record.rack, "-"));
  println("  port:           {}", text_or(record.port, "-"));
  println("  service_tag:    {}", text_or(record.service_tag, "-"));
}

Result<> cn_boot_list(Context& ctx) {
  TRY(views::BOOT_RECORD.check(ctx.output));
  return render_list(views::BOOT_RECORD, TRY(read_boot_records(TRY(ctx.client()))), ctx.output);
}

struct Show {
  std::string mac;

  void declare(Args& a) { a.add(mac, "<MAC>", "Admin-net MAC address"); }
};

Result<> cn_boot_show(Context& ctx, const Show& args) {
  auto request = TRY(ctx.client()).cn_boot_view().mac(args.mac);
  const auto record = without_root_shadow(TRY(request.send().context("cn-boot get")));
  if (!TRY(emit(ctx.output, record))) print_boot_record(record);
  return {};
}

struct Assign {
  std::string mac;
  std::string pi;

  void declare(Args& a) {
    a.add(mac, "<MAC>", "Admin-net MAC address of the CN's boot record");
    a.add(pi, "--pi <PI>", "PI stamp to assign (e.g. 20260622T191148Z)");
  }
};

Result<> cn_boot_assign(Context& ctx, const Assign& args) {
  TRY(ctx.output.format());
  auto request = TRY(ctx.client()).cn_boot_update().mac(args.mac).body({.assigned_pi = args.pi});
  const auto record = without_root_shadow(TRY(request.send().context("cn-boot update")));
  if (TRY(emit(ctx.output, record))) return {};

  println("Assigned PI {} to {} (takes effect on its next netboot)",
          text_or(record.assigned_pi, "-"), record.mac);
  return {};
}

constexpr Command COMMANDS[] = {
    command<cn_boot_list>("list", "List boot records (one per admin-net MAC)").alias("ls"),
    command<cn_boot_show>("show", "Show one boot record by MAC"),
    command<cn_boot_assign>("assign",
                            "Set the platform image a CN boots next. Takes effect on the CN's next "
                            "netboot; the stamp must be staged on the booter"),
    mount(CN_BOOT_POLICY),
    mount(CN_BOOT_DECLARED),
    mount(CN_BOOT_CONVERGE),
};

}  // namespace

Result<std::vector<BootRecord>> read_boot_records(const Client& client) {
  auto records = TRY(client.cn_boot_list().send().context("cn-boot list"));
  for (auto& record : records) record = without_root_shadow(std::move(record));
  return records;
}

constinit const Command CN_BOOT =
    group("boot", "Netboot boot records and platform-image assignment (RFD 00024)", COMMANDS);

}  // namespace corveladm::commands
