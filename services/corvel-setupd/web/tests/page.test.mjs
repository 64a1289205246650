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
    // One credential, and no sign-in (SSO) one among them.
    await page
      .getByText("Sign in with the first administrator's credentials below. It is also kept on the machine, readable by root only.")
      .waitFor();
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
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.getByRole("button", { name: "Answers file" }).click()]);
    await chooser.setFiles(file(JSON.stringify(answers)));
    await page.getByText("Before you can install: enter a root password; tick the box to erase the disks.").waitFor();
    assert.deepEqual(sent.plan, { answers });
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByText("Loaded lab.json.").waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });
});

// The questions of a new cloud, answered for the single-node example's machine.
describe("the install wizard", () => {
  const facts = JSON.parse(readFileSync(new URL("../../../../examples/single-node/facts.json", import.meta.url), "utf8"));
  const defaults = {
    resolvers: ["192.168.1.1"],
    answers: null,
    network: { mac: "02:00:5e:00:53:01", address: "192.168.1.10", prefix_len: 24, gateway: "192.168.1.1", fixed: false },
  };
  const planReply = (findings = []) => ({
    answers_fingerprint: "cedar-lynx-four", blocked: false, plan_hash: "hash-2", preview: "the plan", findings,
    plan: {
      lan: { host: "192.168.1.10", prefix_len: 24, console: "192.168.1.11", gateway: "192.168.1.1" },
      console_name: "corvel.local",
      zone_sizes: {
        profile: "small",
        fdb: { memory_mib: 4096, quota_gib: 50 }, corveld: { memory_mib: 4096, quota_gib: 50 },
        clickhouse: { memory_mib: 4096, quota_gib: 100 }, dorvad: { memory_mib: 4096, quota_gib: 300 },
      },
      node: { storage: { usable_bytes: 2000398934016, tolerates_disk_failures: 1,
        vdevs: [{ kind: "mirror", devices: ["c1t1d0", "c2t1d0"] }] } },
    },
    system_volumes: { swap_mib: 16384, dump_mib: 16384 },
  });

  async function machine(page, sent) {
    const reply = (json) => (route) => route.fulfill({ json });
    sent.plans = [];
    await page.route("**/v1/status", reply({ state: "awaiting_approval", version: "1" }));
    sent.facts = 0;
    await page.route("**/v1/facts", (route) => {
      sent.facts += 1;
      return route.fulfill({ json: facts });
    });
    await page.route("**/v1/defaults", reply(defaults));
    await page.route("**/v1/plan", (route) => {
      const { answers } = route.request().postDataJSON();
      sent.plans.push(answers);
      const shape = answers.nodes[0].storage.vdevs[0]?.kind === "raidz1";
      const findings = shape
        ? [{ code: "resolve/bootable-zones-shape", severity: "error", path: "/nodes/0/storage", message: "raw" }] : [];
      return route.fulfill({ json: planReply(findings) });
    });
    await page.route("**/v1/preflight", (route) => {
      sent.preflight = route.request().postDataJSON();
      return route.fulfill({ json: { blocked: false, checks: [
        { id: "dns", title: "A DNS server answers", status: "pass", detail: "192.168.1.1 answered in 3 ms." },
        { id: "gateway", title: "The gateway answers", status: "pass", detail: "" },
      ] } });
    });
    await page.route("**/v1/apply", (route) => {
      sent.apply = route.request().postDataJSON();
      return route.fulfill({ json: { state: "applying" } });
    });
    await page.route("**/v1/apply/events**", reply({ events: [], next_offset: 0, state: "applying" }));
    await page.goto(`${service.url}#t=held`);
  }

  const title = (page, name) => page.getByRole("heading", { level: 1, name, exact: true });
  const next = (page, name = "Continue") => page.getByRole("button", { name, exact: true });

  it("asks the questions step by step, plans the answers and installs them", async () => {
    const { context, page, problems } = await open();
    const sent = {};
    await machine(page, sent);

    await title(page, "Set up this machine").waitFor();
    assert.ok(await next(page).isDisabled());
    await page.getByText("Choose what this install is for.").waitFor();
    await page.getByRole("button", { name: "Lab or evaluation" }).click();
    await page.getByText("Enter a host name.").waitFor();
    await page.getByLabel("Host name").fill("Box");
    await page.getByText("Use lowercase letters in the host name.").waitFor();
    await page.getByText("Fix the problem marked above to continue.").waitFor();
    await page.getByLabel("Host name").fill("box");
    await shoot(page, "wizard-start");
    await next(page).click();

    await title(page, "This machine").waitFor();
    await page.getByText("igc0 up at 2.5 Gb/s").waitFor();
    await shoot(page, "wizard-machine");
    await next(page).click();

    await title(page, "Network").waitFor();
    await page.getByText("192.168.1.1 answered in 3 ms.").waitFor();
    assert.deepEqual(sent.preflight.admin_nic_mac, "02:00:5e:00:53:01");
    await page.getByRole("button", { name: "Static" }).click();
    assert.equal(await page.getByLabel("Host address").inputValue(), "192.168.1.10");
    assert.equal(await page.getByLabel("Console address").inputValue(), "192.168.1.11");
    await page.getByRole("button", { name: "This host's network" }).click();
    await page.getByLabel("First instance address").fill("192.168.1.100");
    await page.getByLabel("Last instance address").fill("192.168.1.99");
    await page.getByText("The instance range ends before it starts.").waitFor();
    assert.ok(await next(page).isDisabled());
    await page.getByLabel("Last instance address").fill("192.168.1.199");
    await page.getByText("100 addresses, for instances, NAT gateways and load balancers").waitFor();

    // Typed at once, the servers make one plan call once the typing rests, not one per key.
    await page.getByText("Checking…").waitFor({ state: "detached" });
    const planned = sent.plans.length;
    await page.getByLabel("NTP servers").pressSequentially("pool.ntp.org");
    await page.getByText("Checking…").waitFor({ state: "detached" });
    assert.equal(sent.plans.length, planned + 1);
    await shoot(page, "wizard-network");
    await next(page).click();

    await title(page, "Console access").waitFor();
    await page.getByRole("button", { name: "A DNS name you manage" }).click();
    await page.getByText("Enter the console's DNS name.").waitFor();
    await page.getByLabel("Console DNS name").fill("console.example.net");
    await page.getByText("console.example.net.  A  192.168.1.11").waitFor();
    await shoot(page, "wizard-access");
    await page.getByRole("button", { name: "A .local name" }).click();
    await next(page).click();

    await title(page, "Storage").waitFor();
    assert.ok(await page.getByRole("radio", { name: "Mirror" }).isChecked());
    await page.getByText("zpool create -f -B -O atime=off zones mirror c1t1d0 c2t1d0").waitFor();
    await page.getByRole("button", { name: "Assign each disk's role by hand" }).click();
    await page.getByLabel("Role of disk 2").selectOption({ label: "hot spare" });
    await page.getByText("Mirrors take disks in pairs, and zones has 1. Set one to hot spare or not used.").waitFor();
    assert.equal(await page.getByRole("radio", { name: "Mirror" }).isChecked(), false);
    await page.getByRole("radio", { name: "Mirror" }).check();
    await shoot(page, "wizard-storage");
    await next(page).click();

    await title(page, "Services").waitFor();
    await page.getByText("Cluster database: memory cap 4 GiB · disk quota 50 GiB.", { exact: false }).waitFor();
    await shoot(page, "wizard-services");
    await next(page, "Review the plan").click();

    await title(page, "Review").waitFor();
    await page.getByText("Before you can install: enter a root password; tick the box to erase the disks.").waitFor();
    const answers = sent.plans.at(-1);
    assert.deepEqual(answers, {
      config_version: "0.12",
      datacenter: {
        name: "homelab",
        networks: {
          admin: { cidr: "10.250.99.0/24", host_private: true, infra_range: ["10.250.99.10", "10.250.99.49"] },
          external: { cidr: "192.168.1.0/24", gateway: "192.168.1.1", provisionable: ["192.168.1.100", "192.168.1.199"] },
        },
        control_plane: { seats: 1, fault_tolerance: "none" },
        resolvers: ["192.168.1.1"],
        dorva: { enabled: true, cluster_name: "homelab" },
        clickhouse: { enabled: true },
        ntp: ["pool.ntp.org"],
        console: { name: "corvel.local" },
        lan: { cidr: "192.168.1.0/24", gateway: "192.168.1.1", host: "192.168.1.10", console: "192.168.1.11" },
      },
      nodes: [{
        id: "node-a",
        eligibility: ["control-plane", "compute", "storage"],
        storage: { vdevs: [{ kind: "mirror", disks: ["NV2T-0417", "NV2T-0533"] }], bootable: true },
        hostname: "box",
        nics: { external: { mac: "02:00:5e:00:53:01" } },
      }],
    });
    await shoot(page, "wizard-review");
    // Narrow (the screenshots leave the tab at 800 px), the rail is a strip that shows every step.
    const { width } = page.viewportSize();
    const steps = await page.getByRole("navigation", { name: "Install steps" }).getByRole("button").all();
    assert.equal(steps.length, 9);
    for (const [index, step] of steps.entries()) {
      const box = await step.boundingBox();
      assert.ok(box.x >= 0 && box.x + box.width <= width, `step ${index + 1} of the rail lies outside the page at ${width} px`);
    }
    await page.getByLabel("Root password", { exact: true }).fill("pw-1");
    await page.getByLabel("Root password again").fill("pw-1");
    await page.getByLabel("Erase the 2 disks listed above.").check();
    await next(page, "Erase disks and install").click();
    await title(page, "Installing").waitFor();
    assert.deepEqual(sent.apply, {
      answers, plan_hash: "hash-2", admin_nic_mac: "02:00:5e:00:53:01", root_password: "pw-1", channel: "stable",
    });
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("measures a production machine and offers the mends of a layout it cannot boot from", async () => {
    const { context, page, problems } = await open();
    const sent = {};
    await machine(page, sent);
    // A step of the rail is named by its badge and its label.
    const rail = (name) => page.getByRole("navigation", { name: "Install steps" }).getByRole("button", { name: new RegExp(`^\\S ${name}$`) });
    await page.getByRole("button", { name: "Production" }).click();
    await page.getByLabel("Host name").fill("box");
    await rail("This machine").click();
    await page.getByText("igc0 up at 2.5 Gb/s. Production wants 10 Gb/s or faster.").waitFor();
    // The machine read again keeps the answers given so far.
    await page.getByRole("button", { name: "Read the machine again" }).click();
    await until("the facts read again", () => sent.facts === 2);
    await page.getByRole("complementary").getByText("box", { exact: true }).waitFor();
    await rail("Storage").click();
    await page.getByRole("button", { name: "Assign each disk's role by hand" }).click();
    await page.getByRole("button", { name: "Assign each disk's role by hand" }).waitFor({ state: "detached" });
    await page.getByLabel("zones layout").selectOption({ label: "RAID-Z1" });
    await page.getByText("raidz1 needs at least 3 disks in zones, and it has 2.").waitFor();
    await page.getByText("Missing. This zones layout cannot boot the machine by itself.").waitFor();
    await page.getByRole("button", { name: "Use mirrors" }).waitFor();
    assert.equal(await page.getByRole("button", { name: "Add a boot pool" }).count(), 0);
    assert.equal(await page.getByText("zpool create").count(), 0);
    await page.getByRole("button", { name: "Use mirrors" }).click();
    await page.getByText("zpool create -f -B -O atime=off zones mirror c1t1d0 c2t1d0").waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });
});
