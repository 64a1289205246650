// The click-through of `make installer`, in Debian's Chromium on this machine: the page at
// $INSTALLER_URL serves the certificate whose fingerprint the target printed, pairs with its PIN,
// takes the single-node example's answers, installs, and shows the credentials at the end.
// tests/installer/test_installer_target.py runs it with `node --test` against the target's script.
import assert from "node:assert/strict";
import { after, before, it } from "node:test";
import { RESTART_FAILURE, launch, open, servedFingerprint } from "../../services/corvel-setupd/web/tests/browser.mjs";
import { answerTheQuestions } from "../../services/corvel-setupd/web/tests/questions.mjs";

const url = new URL(process.env.INSTALLER_URL);

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

const heading = (page, name, seconds = 30) =>
  page.getByRole("heading", { name, exact: true, level: 1 }).waitFor({ timeout: seconds * 1000 });

it("installs the example machine from the page that `make installer` names", async () => {
  assert.equal(servedFingerprint(url.hostname, url.port), process.env.INSTALLER_FINGERPRINT);
  const { page, problems } = await open(browser);
  await page.goto(url.href);
  await heading(page, "Pair with this machine");
  await page.getByLabel("PIN").fill(process.env.INSTALLER_PIN);
  await page.getByRole("button", { name: "Pair", exact: true }).click();

  await answerTheQuestions(page, async () => {}, heading);
  await page.getByLabel("Root password", { exact: true }).fill("correct horse");
  await page.getByLabel("Root password again").fill("correct horse");
  await page.getByLabel("Erase the 2 disks listed above.").check();
  await page.getByRole("button", { name: "Erase disks and install" }).click();

  await heading(page, "Detach the install media", 120);
  await heading(page, "Restarting from the new disks", 60);
  await heading(page, "Installed", 180);
  await page.getByRole("button", { name: "Show" }).click();
  await page.getByText("first secret").waitFor();
  assert.deepEqual(problems.filter((text) => !RESTART_FAILURE.test(text)), []);
});
