import { expect, it } from "vitest";
import { answersFile, findingStep, freeBytes, internalName, missing, planNotes, planRecord, size } from "./review";

it.each([
  ["installer/already-installed", "/", "machine"],
  ["resolve/pool-too-small", "/nodes/0", "storage"],
  ["x", "/nodes/0/storage/zones", "storage"],
  ["x", "/datacenter/console/name", "access"],
  ["network/host-private-conflict", "/datacenter", "access"],
  ["x", "/datacenter/networks/external/cidr", "network"],
  ["x", "/datacenter/dorva/cluster_name", "services"],
  ["x", "/datacenter/name", "start"],
  ["x", "/config_version", "review"],
] as const)("a finding %s at %s belongs to %s", (code, path, step) => {
  expect(findingStep({ code, path })).toBe(step);
});

const reply = {
  answers_fingerprint: "amber-otter-seven",
  blocked: false,
  plan_hash: "h",
  preview: "plan",
  findings: [
    { code: "resolve/boot-pool-single-disk", severity: "warning" as const, path: "/nodes/0/storage", message: "raw" },
    { code: "dns/other", severity: "error" as const, path: "/datacenter/resolvers/0", message: "no answer" },
  ],
  plan: {
    networks: { external: { cidr: "192.0.2.0/24", provisionable: ["192.0.2.100", "192.0.2.199"], provisionable_count: 100 } },
    control_plane: { genesis_allocations: [{ alias: "corvel-fdb0", address: "10.250.99.10" }] },
    node: { storage: { usable_bytes: 2 ** 40, vdevs: [{ kind: "mirror", devices: ["c1", "c2"] }] } } },
  system_volumes: { swap_mib: 4096, dump_mib: 4096 },
};

it("reads the plan's findings in its own words where it has them", () => {
  const notes = planNotes(planRecord(reply), "plan refused");
  expect(notes.map((note) => [note.severity, note.step, note.message.slice(0, 20)])).toEqual([
    ["bad", "review", "Plan refused"],
    ["warn", "storage", "The boot pool is one"],
    ["bad", "network", "no answer"],
  ]);
});

it("reads the plan's networks and internal addresses", () => {
  const plan = planRecord(reply);
  expect(plan.instances).toEqual({ cidr: "192.0.2.0/24", range: ["192.0.2.100", "192.0.2.199"], count: 100, vlan: undefined, nameServers: undefined });
  expect(plan.underlay).toBeUndefined();
  expect(plan.internal.map((allocation) => internalName(allocation.alias))).toEqual(["Cluster database"]);
});

it("works out the free space and the sizes", () => {
  expect(freeBytes(planRecord(reply))).toBe(2 ** 40 - 8 * 2 ** 30);
  expect([size(2 ** 40), size(8.4 * 2 ** 30)]).toEqual(["1.0 TiB", "8 GiB"]);
});

it.each([
  [{ blocking: 2, planning: true, checks: "stale", password: "", again: "", erase: false }, [
    "fix the 2 problems at the top of this page", "wait for the plan to be checked", "wait for the checks to finish",
    "enter a root password", "tick the box to erase the disks",
  ]],
  [{ blocking: 0, planning: false, checks: "blocked", password: "a", again: "b", erase: true }, [
    "fix the failed check", "enter the same root password twice",
  ]],
  [{ blocking: 0, planning: false, checks: "passed", password: "a", again: "a", erase: true }, []],
] as const)("lists what is missing: %j", (ready, items) => {
  expect(missing(ready)).toEqual(items);
});

it("names the answers file by the plan's fingerprint", () => {
  expect(answersFile("amber-otter-seven", { b: 1, a: 2 })).toEqual({ name: "answers-amber-otter-seven.json", text: '{\n  "b": 1,\n  "a": 2\n}' });
});
