/**
 * The form's questions, answered for the single-node example's machine as its answers file does;
 * `heading(page, name)` waits for the page's heading of that name. The whole install and the
 * click-through of `make installer` (tests/installer/) both answer so.
 */
export async function answerTheQuestions(page, shot, heading) {
  const press = (name) => page.getByRole("button", { name, exact: true }).click();
  const fill = (label, value) => page.getByLabel(label, { exact: true }).fill(value);

  await heading(page, "Set up this machine");
  await press("Lab or evaluation");
  await fill("Cloud name", "homelab");
  await fill("Host name", "box");
  await shot("start");
  await press("Continue");

  await heading(page, "This machine");
  await shot("machine");
  await press("Continue");

  await heading(page, "Network");
  await press("Static");
  await fill("Host address", "192.168.1.10");
  await fill("Prefix length", "24");
  await fill("Gateway", "192.168.1.1");
  await fill("Console address", "192.168.1.11");
  await fill("DNS servers", "192.168.1.1");
  await fill("NTP servers", "pool.ntp.org");
  await press("This host's network");
  await fill("First instance address", "192.168.1.100");
  await fill("Last instance address", "192.168.1.199");
  await press("This host only");
  await shot("network");
  await press("Continue");

  await heading(page, "Console access");
  await press("A .local name");
  await shot("access");
  await press("Continue");

  await heading(page, "Storage");
  await shot("storage");
  await press("Continue");

  await heading(page, "Services");
  await press("None");
  await shot("services");
  await press("Review the plan");
  await heading(page, "Review");
}
