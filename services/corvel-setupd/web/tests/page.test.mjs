// The page in Debian's Chromium, headless, against the real installer service:
//   CORVEL_BIN=build/dev/bin node --test tests/
// Screenshots of every screen, light and dark, at 1280 and 800 px go to $PAGE_SHOTS (default shots/).
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launch, open as openIn, readBanner, servedFingerprint, shoot, textOf, until } from "./browser.mjs";

const bin = process.env.CORVEL_BIN;

/** corvel-setupd in a fresh state folder, with the console banner in a file. */
async function startService() {
  const folder = mkdtempSync(join(tmpdir(), "setupd-page-"));
  const out = join(folder, "stdout");
  const banner = join(folder, "console");
  const child = spawn(
    "sh",
    ["-c", `exec "$0" "$@" > "${out}" 2>&1`, join(bin, "corvel-setupd"), "--listen", "127.0.0.1:0",
      "--state-dir", join(folder, "state"), "--banner-to", banner, "--corveladm", join(bin, "corveladm")],
    { stdio: "ignore" },
  );
  const port = await until("banner", () => textOf(out).match(/https:\/\/127\.0\.0\.1:(\d+)\//)?.[1]);
  await until("PIN", () => /PIN:?\s+\d+ \d+/.test(textOf(banner)));
  return {
    url: `https://127.0.0.1:${port}/`,
    port,
    pin: () => readBanner(textOf(banner)).pin,
    fingerprint: readBanner(textOf(banner)).fingerprint,
    stop() {
      child.kill("SIGTERM");
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

let service;
let browser;

before(async () => {
  service = await startService();
  browser = await launch();
});

after(async () => {
  await browser?.close();
  service?.stop();
});

const open = (options) => openIn(browser, options);

describe("the installer page", () => {
  it("serves the certificate that the console names", () => {
    assert.equal(servedFingerprint("127.0.0.1", service.port), service.fingerprint);
  });

  // Outside the stand-in host the service refuses to read the machine: the page says so.
  it("pairs with the console's PIN, keeps the pairing over a reload and reads the machine", async () => {
    const { context, page, problems } = await open();
    await page.goto(service.url);
    await page.getByRole("heading", { name: "Pair with this machine" }).waitFor();
    await shoot(page, "pair");

    await page.getByLabel("PIN").fill("000 000");
    await page.getByRole("button", { name: "Pair", exact: true }).click();
    await page.getByRole("alert").filter({ hasText: /\S/ }).waitFor();
    assert.equal(await page.getByLabel("PIN").inputValue(), "000 000");

    const pin = service.pin();
    await page.getByLabel("PIN").fill(`${pin.slice(0, 3)} ${pin.slice(3)}`);
    await page.getByRole("button", { name: "Pair", exact: true }).click();
    await page.getByText("Could not read this machine: cannot read this machine's facts", { exact: false }).waitFor();
    const token = await page.evaluate(() => sessionStorage.getItem("setupd-token"));
    assert.ok(token);

    await page.reload();
    await page.getByText("Could not read this machine: cannot read this machine's facts", { exact: false }).waitFor();
    await shoot(page, "machine-unread");
    assert.deepEqual(problems.filter((text) => !/status of (401|503)\b/.test(text)), []);
    await context.close();
  });

  it("pairs with the tab's storage refused, and says the pairing will not survive a reload", async () => {
    const { context, page } = await open();
    const warnings = [];
    page.on("console", (message) => message.type() === "warning" && warnings.push(message.text()));
    await page.addInitScript(() =>
      Object.defineProperty(window, "sessionStorage", { get: () => { throw new DOMException("refused", "SecurityError"); } }),
    );
    await page.goto(service.url);
    await page.getByLabel("PIN").fill(service.pin());
    await page.getByRole("button", { name: "Pair", exact: true }).click();
    await page.getByText("Could not read this machine: ", { exact: false }).waitFor();
    assert.deepEqual(warnings, ["session storage is unavailable; the pairing will not survive a reload"]);
    await context.close();
  });

  it("takes the token from the address and drops it when the machine refuses it", async () => {
    const { context, page } = await open();
    await page.goto(`${service.url}#t=${encodeURIComponent("not-a-token")}`);
    await page.getByRole("heading", { name: "Pair with this machine" }).waitFor();
    assert.equal(new URL(page.url()).hash, "");
    assert.equal(await page.evaluate(() => sessionStorage.getItem("setupd-token")), null);
    await context.close();
  });
});

// The progress and result views, fed an install's log in the browser: the machine here never
// leaves "awaiting_approval" without an approval.
describe("the progress view", () => {
  const at = (seconds) => new Date(Date.UTC(2026, 0, 1, 0, 0, seconds)).toISOString();
  const lines = [
    "Approved answers saved (answers 3f2a)",
    "==> Create the system pool",
    "==> Copy the system image",
    "The machine will boot from its disks",
    "==> Install the control plane",
    "Installation complete",
  ];

  async function install(page, replies) {
    let read = 0;
    await page.route("**/v1/status", (route) => route.fulfill({ json: { state: "applying", version: "1" } }));
    await page.route("**/v1/apply/events**", (route) => {
      const reply = replies[Math.min(read++, replies.length - 1)];
      return reply === null ? route.abort("connectionrefused") : route.fulfill({ json: reply });
    });
    await page.route("**/v1/result", (route) =>
      route.fulfill({
        json: {
          console_url: "https://console.example.test/",
          credentials: [{ service: "corveld", endpoint: "https://api.example.test", username: "admin", password: "s3cret" }],
        },
      }),
    );
    await page.goto(`${service.url}#t=held`);
  }

  it("follows the install across the restart to the credentials", async () => {
    const { context, page, problems } = await open({ permissions: ["clipboard-read", "clipboard-write"] });
    const events = (from, to) => lines.slice(from, to).map((line, index) => ({ at: at((from + index) * 30), line, offset: from + index }));
    await install(page, [
      { events: events(0, 3), next_offset: 3, state: "applying" },
      null,
      { events: events(3, 6), next_offset: 6, state: "complete" },
    ]);
    await page.getByRole("heading", { name: "Installing" }).waitFor();
    await shoot(page, "progress");
    await page.getByRole("heading", { name: "Restarting from the new disks" }).waitFor();
    await page.getByRole("heading", { name: "Installed" }).waitFor();
    await page.getByRole("link", { name: "Open the console" }).waitFor();
    await page.getByRole("button", { name: "Show" }).click();
    await page.getByText("s3cret").waitFor();
    await page.getByRole("button", { name: "Copy" }).click();
    await page.getByRole("button", { name: "Copied" }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "s3cret");
    await shoot(page, "result");

    const [saved] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "Download the log" }).click()]);
    assert.equal(saved.suggestedFilename(), "install-log.txt");
    const text = readFileSync(await saved.path(), "utf8");
    assert.equal(text.split("\n").length, lines.length);
    assert.ok(text.endsWith(`${at(150)} Installation complete`));
    assert.deepEqual(problems.filter((text) => !text.includes("ERR_CONNECTION_REFUSED")), []);
    await context.close();
  });

  it("shows a failed install with its error and opens the log", async () => {
    const { context, page } = await open();
    await install(page, [{ events: [{ at: at(0), line: "error: disk c1t0d0 is busy", offset: 0 }], next_offset: 1, state: "failed" }]);
    await page.getByRole("heading", { name: "The install stopped" }).waitFor();
    await page.getByText("disk c1t0d0 is busy", { exact: true }).waitFor();
    assert.equal(await page.locator("details.log").getAttribute("open"), "");
    await shoot(page, "failed");
    await context.close();
  });
});

// The review of the media's answers, with the machine's replies given in the browser.
describe("the review of the media's answers", () => {
  const answers = { config_version: "0.12", datacenter: { name: "lab-one" }, nodes: [{ id: "node-a" }] };

  async function machine(page, sent, media = answers) {
    const reply = (json) => (route) => route.fulfill({ json });
    await page.route("**/v1/status", reply({ state: "awaiting_approval", version: "1" }));
    await page.route("**/v1/facts", reply({
      memory_mib: 65536,
      disks: [{ device: "c1t0d0", serial: "S1", size_bytes: 2 ** 40 }, { device: "c1t1d0", serial: "S2", size_bytes: 2 ** 40 }],
    }));
    await page.route("**/v1/defaults", reply({ resolvers: [], answers: media }));
    await page.route("**/v1/plan", (route) => {
      sent.plan = route.request().postDataJSON();
      return route.fulfill({ json: {
        answers_fingerprint: "amber-otter-seven", blocked: false, plan_hash: "hash-1", preview: "the plan", findings: [],
        plan: { lan: { host: "127.0.0.1", prefix_len: 24, console: "127.0.0.2" },
          node: { storage: { usable_bytes: 2 ** 40, tolerates_disk_failures: 1, vdevs: [{ kind: "mirror", devices: ["c1t0d0", "c1t1d0"] }] } } },
        system_volumes: { swap_mib: 4096, dump_mib: 4096 },
      } });
    });
    await page.route("**/v1/preflight", reply({ blocked: false, checks: [{ id: "gateway", title: "The gateway answers", status: "pass", detail: "" }] }));
    await page.route("**/v1/apply", (route) => {
      sent.apply = route.request().postDataJSON();
      return route.fulfill({ json: { state: "applying" } });
    });
    await page.route("**/v1/apply/events**", reply({ events: [], next_offset: 0, state: "applying" }));
    await page.goto(`${service.url}#t=held`);
  }

  it("plans and checks the document, offers it for download and installs it", async () => {
    const { context, page, problems } = await open();
    const sent = {};
    await machine(page, sent);
    await page.getByText("Answers fingerprint").waitFor();
    assert.deepEqual(sent.plan, { answers });
    const install = page.getByRole("button", { name: "Erase disks and install" });
    assert.ok(await install.isDisabled());
    await page.getByText("Before you can install: enter a root password; tick the box to erase the disks.").waitFor();
    await shoot(page, "review");

    const [saved] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "Download answers" }).click()]);
    assert.equal(saved.suggestedFilename(), "answers-amber-otter-seven.json");
    assert.deepEqual(JSON.parse(readFileSync(await saved.path(), "utf8")), answers);

    await page.getByLabel("Root password", { exact: true }).fill("pw-1");
    await page.getByLabel("Root password again").fill("pw-2");
    await page.getByText("enter the same root password twice").waitFor();
    await page.getByLabel("Root password again").fill("pw-1");
    await page.getByLabel("Erase the 2 disks listed above.").check();
    await install.click();
    await page.getByRole("heading", { name: "Installing" }).waitFor();
    assert.deepEqual(sent.apply, { answers, plan_hash: "hash-1", admin_nic_mac: null, root_password: "pw-1" });
    assert.equal(await page.evaluate(() => sessionStorage.getItem("setupd-next")), "127.0.0.1");
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("loads an answers file on the start and reviews it", async () => {
    const { context, page, problems } = await open();
    const sent = {};
    await machine(page, sent, null);
    await page.getByRole("heading", { name: "Set up this machine" }).waitFor();
    await shoot(page, "start");
    const file = (text) => ({ name: "lab.json", mimeType: "application/json", buffer: Buffer.from(text) });
    await page.getByLabel("Answers file").setInputFiles(file("[1]"));
    await page.getByText("lab.json is not an answers document: it holds no JSON object.").waitFor();
    await page.getByLabel("Answers file").setInputFiles(file(JSON.stringify(answers)));
    await page.getByText("Answers fingerprint").waitFor();
    assert.deepEqual(sent.plan, { answers });
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByText("Loaded lab.json.").waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });
});
