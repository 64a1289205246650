// A whole install from the page, in Debian's Chromium inside the stand-in host: the operator pairs
// with the console's PIN, answers the questions, reviews the plan and its network checks, approves,
// follows both boots and reads the credentials. tests/e2e/test_setupd_page.py lays out the
// single-node example's machine and runs this file there with `node --test`; it does not run
// anywhere else. Each step leaves its screenshots, light and dark, at 1280 and 800 px.
//
// Here the test plays the machine and the operator's hands too: it starts the installer as the
// media would, pulls the stick when the page asks for it, lets the machine go down once the page
// has seen the restart coming, and then boots the installed system's resume script.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, it } from "node:test";
import { RESTART_FAILURE, launch, open, readBanner, servedFingerprint, shoot, textOf, until } from "./browser.mjs";
import { answerTheQuestions } from "./questions.mjs";

assert.ok(existsSync("/.corvel-standin"), "the whole install runs only inside the stand-in host");

// The machine as the e2e test lays it out.
const bin = process.env.CORVEL_BIN;
const state = "/var/tmp/setupd";
const media = "/root/media";
const banner = "/tmp/banner";
const stick = "c9t0d0";
const down = "/tmp/gone-down";
const url = "https://127.0.0.1/";

/** A program of the machine, its output kept for when the run fails. */
function start(argv) {
  const child = spawn(argv[0], argv.slice(1), { stdio: ["ignore", "pipe", "pipe"] });
  child.output = "";
  for (const stream of [child.stdout, child.stderr]) stream.on("data", (chunk) => (child.output += chunk));
  child.ended = new Promise((done) => child.on("exit", (code, signal) => done(signal ?? code)));
  return child;
}

const boots = [];

/** The install media's boot: the installer on port 443, its banner written to a file. */
function firstBoot() {
  boots.push(start([join(bin, "corvel-setupd"), "--listen", "127.0.0.1:443", "--state-dir", state,
    "--facts", join(media, "facts.json"), "--corveladm", "/root/corveladm", "--banner-to", banner]));
  return boots.at(-1);
}

/** Changes the machine itself: `edit` is a Python statement over the fake's state, `machine`. */
async function change(edit, ...args) {
  const script = "import os, sys\nsys.path.insert(0, os.environ['CORVEL_FAKE_HOME'])\nimport state\n" +
    `with state.locked() as machine:\n    ${edit}\n`;
  const changed = start(["/usr/bin/python3", "-c", script, ...args]);
  assert.equal(await changed.ended, 0, changed.output);
}

/** The operator pulls the USB stick that the machine booted from. */
const pullTheStick = () => change("del machine['disks'][sys.argv[1]]", stick);

/** The machine goes down at its restart once `down` exists; until then it runs on. */
const holdTheRestart = () => change("machine['reboot_waits_for'] = sys.argv[1]", down);
const goDown = () => writeFileSync(down, "");

/** The boot from the new disks: the installed system mounts its /opt and runs what it left there. */
async function secondBoot() {
  const mounted = start(["mount", "-F", "zfs", "zones/opt", "/opt"]);
  assert.equal(await mounted.ended, 0, mounted.output);
  boots.push(start(["/usr/bin/bash", "/opt/corvel-setup/bin/resume.sh"]));
}

let browser;

before(async () => {
  browser = await launch();
});

after(async () => {
  await browser?.close();
  for (const boot of boots) boot.kill("SIGKILL");
});

/** Waits for what `locator` finds; on a time-out, says what the page and the machine showed. */
async function showing(page, locator, what, seconds = 30) {
  try {
    await locator.first().waitFor({ timeout: seconds * 1000 });
  } catch {
    const body = await page.locator("body").innerText().catch(() => "");
    throw new Error(`the page did not show ${what} within ${seconds} s:\n${body}\n` +
      boots.map((boot) => boot.output).join("\n"));
  }
}

const see = (page, text, seconds) => showing(page, page.getByText(text), JSON.stringify(text), seconds);
const heading = (page, name, seconds) =>
  showing(page, page.getByRole("heading", { name, exact: true, level: 1 }), `the heading "${name}"`, seconds);

it("installs the single-node example from the page, through both boots to the credentials", async () => {
  await holdTheRestart();
  const first = firstBoot();
  const shown = readBanner(await until("the console's PIN", () => /PIN:?\s+\d+ \d+/.test(textOf(banner)) && textOf(banner)));
  assert.equal(servedFingerprint("127.0.0.1", 443), shown.fingerprint);

  const { page, problems } = await open(browser, { permissions: ["clipboard-read", "clipboard-write"] });
  let step = 0;
  const shot = (name) => shoot(page, `install-${String(++step).padStart(2, "0")}-${name}`);

  const served = await page.goto(url);
  assert.match(served.headers()["content-security-policy"], /^default-src 'self';/);
  await heading(page, "Pair with this machine");
  await page.getByLabel("PIN").fill(`${shown.pin.slice(0, 3)} ${shown.pin.slice(3)}`);
  await shot("pair");
  await page.getByRole("button", { name: "Pair", exact: true }).click();

  await answerTheQuestions(page, shot, heading);

  // The plan and the network checks: nothing may stand in the way but the two confirmations.
  await see(page, "Answers fingerprint");
  await see(page, "Before you can install: enter a root password; tick the box to erase the disks.");
  await shot("review");
  const [download] = await Promise.all([page.waitForEvent("download"),
    page.getByRole("button", { name: "Download answers" }).click()]);
  const fingerprint = download.suggestedFilename().match(/^answers-(.+)\.json$/)?.[1];
  assert.ok(fingerprint, download.suggestedFilename());
  const downloaded = JSON.parse(readFileSync(await download.path(), "utf8"));
  // The form gave what the example's own answers file gives.
  const example = JSON.parse(readFileSync(join(media, "answers.json"), "utf8"));
  for (const key of ["name", "lan", "resolvers", "ntp"]) assert.deepEqual(downloaded.datacenter[key], example.datacenter[key], key);
  assert.deepEqual(downloaded.datacenter.networks.external, example.datacenter.networks.external);
  assert.equal(downloaded.nodes[0].hostname, example.nodes[0].hostname);

  await page.getByLabel("Root password", { exact: true }).fill("correct horse");
  await page.getByLabel("Root password again").fill("correct horse");
  await page.getByLabel("Erase the 2 disks listed above.").check();
  await shot("approval");
  await page.getByRole("button", { name: "Erase disks and install" }).click();

  await heading(page, "Installing");
  await shot("progress");

  // The disks are ready: the installer waits for the stick to go, then restarts from the disks,
  // and the page waits for the machine.
  await heading(page, "Detach the install media");
  await see(page, "The disks are ready. Remove the install media to continue.");
  await shot("detach");
  await pullTheStick();
  await heading(page, "Restarting from the new disks");
  await see(page, "The machine restarts at its fixed address, 192.168.1.10.");
  const token = await page.evaluate(() => sessionStorage.getItem("setupd-token"));
  assert.equal(await page.getByRole("link", { name: "continue at https://192.168.1.10/" }).getAttribute("href"),
    `https://192.168.1.10/#t=${encodeURIComponent(token)}`);
  await shot("restart");
  goDown();
  await first.ended;

  await secondBoot();
  await heading(page, "Installed", 120);
  assert.equal(await page.getByRole("link", { name: "Open the console" }).getAttribute("href"), "https://192.168.1.11");
  await shot("installed");
  await page.getByRole("button", { name: "Show" }).click();
  await see(page, "first secret");
  await page.getByRole("button", { name: "Copy" }).click();
  await page.getByRole("button", { name: "Copied" }).waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "first secret");
  await shot("credentials");

  // The answers that were downloaded are the ones the machine says it approved.
  const [log] = await Promise.all([page.waitForEvent("download"),
    page.getByRole("button", { name: "Download the log" }).click()]);
  assert.equal(log.suggestedFilename(), "install-log.txt");
  const lines = readFileSync(await log.path(), "utf8").split("\n").map((line) => line.replace(/^\S+ /, ""));
  assert.deepEqual(lines.filter((line) => line.startsWith("Plan approved (answers ")),
    [`Plan approved (answers ${fingerprint}).`]);
  const saved = lines.filter((line) => line.startsWith("Approved answers saved to ")).map((line) => line.slice(26));
  // The first boot saves them, and the second reads its copy on the new pool as it stands.
  assert.deepEqual(saved, ["/var/tmp/setupd/answers.json"]);
  for (const copy of [...saved, "/opt/corvel-setup/state/answers.json"])
    assert.deepEqual(JSON.parse(readFileSync(copy, "utf8")), downloaded, copy);
  for (const line of ["The USB stick is removed; continuing.", "Installation complete."])
    assert.ok(lines.includes(line), lines.join("\n"));

  // While the machine restarted, the browser logged the refused polls; nothing else may show.
  assert.deepEqual(problems.filter((text) => !RESTART_FAILURE.test(text)), []);
});
