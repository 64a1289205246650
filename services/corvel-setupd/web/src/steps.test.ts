import { describe, expect, it } from "vitest";
import { BUILT_IN, formProblems, formReducer, type Values } from "./form";
import { machineOf } from "./machine";
import { planRecord, type PlanRecord } from "./review";
import { lowSpace, sizingRows } from "./sizing";
import { footerState, summaryRows, wizardMarks, wizardNotes } from "./steps";
import { storageLayout } from "./storage";

const GIB = 2 ** 30;
const machine = machineOf({
  memory_mib: 32768,
  cpu: { online: 8 },
  nics: [
    { name: "ixgbe0", mac: "02:00:00:00:00:01", link_up: true, speed_mbps: 1000, ip4addrs: ["192.0.2.20"] },
    { name: "ixgbe1", mac: "02:00:00:00:00:02", link_up: false },
  ],
  disks: [
    { device: "c1", serial: "A", size_bytes: 2 ** 40, ssd: false },
    { device: "c2", serial: "B", size_bytes: 2 ** 40, ssd: true },
  ],
});
const values = (changes: Partial<Values> = {}): Values => ({
  ...BUILT_IN, use: "production", hostname: "node-1", resolvers: "192.0.2.53", nic: "02:00:00:00:00:01",
  roles: { A: "data", B: "data" }, ...changes,
});
const plan = (findings: { code: string; path: string; severity?: "error" | "warning" | "info" }[] = []): PlanRecord =>
  planRecord({
    answers_fingerprint: "f", blocked: false, plan_hash: "h", preview: "",
    findings: findings.map((finding) => ({ severity: "error", message: `raw ${finding.code}`, ...finding })),
    plan: {
      zone_sizes: {
        fdb: { memory_mib: 4096, quota_gib: 50 }, corveld: { memory_mib: 4096, quota_gib: 50 },
        clickhouse: { memory_mib: 4096, quota_gib: 100 }, dorvad: { memory_mib: 4096, quota_gib: 400 },
      },
      node: { storage: { usable_bytes: 300 * GIB } },
    },
    system_volumes: { swap_mib: 16384, dump_mib: 16384 },
  } as never);

describe("the production checks", () => {
  it("measure this host against production", () => {
    const form = values();
    const rows = sizingRows(form, machine, storageLayout(machine.disks, form.roles, form.layout), plan());
    expect(rows.map((row) => [row.severity, row.label, row.found])).toEqual([
      ["warn", "Memory", "32 GiB, 16 GiB of it for instances"],
      ["warn", "Processor", "8 threads"],
      ["warn", "Network port", "ixgbe0 at 1 Gb/s"],
      ["ok", "zones redundancy", "Survives 1 failed disk"],
      ["warn", "Disk type", "1 of 2 zones disks spin"],
      ["warn", "Free space", "268 GiB after swap and crash dump"],
      ["warn", "Instance network", "None"],
      ["warn", "Port redundancy", "One port"],
      ["warn", "Addresses", "DHCP"],
      ["warn", "Console name", "corvel.local"],
      ["info", "Hosts", "1"],
    ]);
    expect(rows[5]!.wants).toBe("600 GiB or more. The control plane's quotas take up to 600 GiB of it");
  });

  it.each([
    [100, 0, [], undefined],
    [100, 0, [{ label: "Free space", severity: "warn", wants: "500 GiB or more" }], ["100 GiB of the pool is free.", "Production wants 500 GiB or more."]],
    [40, 0, [], ["Only 40 GiB of the pool is free.", "The control plane grows over time. Images and"]],
    [100, 600, [], ["Only 100 GiB of the pool is free.", "The control plane's zones have quotas of 600 GiB in total, more than that. Images"]],
  ] as const)("warn of %d GiB free with %d GiB of quotas", (free, quota, sizing, warning) => {
    const found = lowSpace(free * GIB, quota, sizing as never);
    expect(found && [found.headline, found.rest.slice(0, warning![1].length)]).toEqual(warning);
  });
});

describe("the notes", () => {
  const storage = storageLayout(machine.disks, { A: "data", B: "data" }, "mirror");
  const notesOf = (form: Values, planned: PlanRecord, newCloud = true) =>
    wizardNotes({ newCloud, values: form, problems: formProblems(form, machine, storage), sizing: [], plan: planned });

  it("leave out the findings that the form's own fields speak for", () => {
    const planned = plan([
      { code: "lan/no-subnet", path: "/datacenter/lan/cidr" },
      { code: "dns/none", path: "/datacenter/resolvers" },
      { code: "resolve/bootable-zones-shape", path: "/nodes/0/storage" },
    ]);
    expect(notesOf(values(), planned).map((note) => note.code)).toEqual(["dns/none", "resolve/bootable-zones-shape"]);
    const broken = values({ addrMode: "fixed", hostAddr: "192.0.2.20", ntp: "x.1" });
    expect(notesOf(broken, planned).map((note) => [note.step, note.code ?? note.message])).toEqual([
      ["network", '"x.1" is not a host name or an IPv4 address.'],
      ["storage", "resolve/bootable-zones-shape"],
    ]);
    expect(notesOf(broken, planned, false).map((note) => note.code)).toEqual(["lan/no-subnet", "dns/none", "resolve/bootable-zones-shape"]);
  });

  it("turn the production rows that fall short into warnings, but for the free space", () => {
    const form = values();
    const sizing = sizingRows(form, machine, storage, plan());
    const notes = wizardNotes({ newCloud: true, values: form, problems: [], sizing });
    expect(notes[0]).toMatchObject({
      severity: "warn", step: "machine", production: true,
      message: "Memory: 32 GiB, 16 GiB of it for instances. Production wants 64 GiB or more.",
    });
    expect(notes.map((note) => note.message)).toContain("Addresses: DHCP. Production wants static addresses. A changed lease moves the host and the console.");
    expect(notes.map((note) => note.message)).toContain(
      "Instance network: none. Production wants a network instances take addresses on; without one they have no way in or out.",
    );
    expect(notes.some((note) => note.message.startsWith("Free space"))).toBe(false);
  });
});

describe("the steps", () => {
  const bad = { severity: "bad", step: "network", message: "m", quiet: true, production: false } as const;

  it.each([
    ["start", values({ use: "" }), [], [], "Choose what this install is for."],
    ["start", values({ hostname: " " }), [], [], "Enter a host name."],
    ["access", values({ access: "name" }), [], [], "Enter the console's DNS name."],
    ["network", values(), [bad], [{ area: "network", message: "m", quiet: true, field: "ntp" }], "Fix the fields marked in red to continue."],
    ["network", values(), [bad], [], "Fix the problem marked above to continue."],
    ["machine", values(), [bad], [], ""],
  ] as const)("%s refuses Next with %j", (step, form, notes, problems, reason) => {
    expect(footerState(step, form, [...notes], [...problems], true)).toEqual({ disabled: reason !== "", reason });
  });

  it("open only Start and Review for a whole document, and flag the steps notes block", () => {
    const marks = wizardMarks("review", [bad], true);
    expect(marks.filter((mark) => mark.enabled).map((mark) => mark.id)).toEqual(["start", "review"]);
    expect(marks.map((mark) => mark.badge).join(" ")).toBe("✓ ✓ ✓ ! ✓ ✓ ✓ 8 9");
    expect(wizardMarks("network", [], false).filter((mark) => mark.enabled).length).toBe(7);
  });

  it("sum the cloud up in the side panel", () => {
    const form = values({ roles: { A: "boot", B: "data" }, layout: "stripe" });
    expect(summaryRows(form, storageLayout(machine.disks, form.roles, form.layout), undefined).slice(5)).toEqual([
      ["Instances", "no network"], ["zones", "1 × stripe"], ["Boots from", "bpool, 1 disk"], ["Usable", "…"],
    ]);
  });
});

it("changes the form as the screens ask", () => {
  let form = values({ bondMacs: {} });
  form = formReducer(form, { type: "bond", on: true });
  expect(form.bondMacs).toEqual({ "02:00:00:00:00:01": true });
  form = formReducer(formReducer(form, { type: "member", mac: "02:00:00:00:00:02", on: true }), { type: "bond", on: false });
  expect([form.bond, form.bondMacs["02:00:00:00:00:02"]]).toEqual([false, true]);
  form = formReducer({ ...form, preset: "mirror" }, { type: "role", disk: "A", role: "boot" });
  expect([form.roles.A, form.preset]).toEqual(["boot", ""]);
  expect(formReducer(form, { type: "role", disk: "A", role: "root" })).toBe(form);
  form = formReducer({ ...form, custom: true }, { type: "preset", preset: { preset: "stripe", roles: {}, layout: "stripe" } });
  expect([form.preset, form.custom]).toEqual(["stripe", false]);
});
