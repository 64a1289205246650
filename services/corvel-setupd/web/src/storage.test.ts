import { describe, expect, it } from "vitest";
import type { Disk } from "./machine";
import { capacity, poolRows, presetCells, presets, storageLayout, usableBytes, zpoolCommands } from "./storage";

const TB = 2 ** 40;
const disk = (device: string, sizeBytes: number, more: Partial<Disk> = {}): Disk => ({
  id: `S-${device}`, device, sizeBytes, bus: "sata", model: "", serial: `S-${device}`, inPool: false, ...more,
});
const equal = (n: number) => Array.from({ length: n }, (_, index) => disk(`c${index}`, TB));

describe("presets", () => {
  // The layout table's rows: id, usable, disks it needs, boots from.
  const table = (disks: Disk[]) =>
    presets(disks).map((preset) => [preset.id, preset.ok, preset.needed, preset.ok ? presetCells(preset).bootsFrom : "", preset.recommended]);

  it.each([
    ["one disk", equal(1), [
      ["single", true, 1, "zones", true], ["mirror", false, 2, "", false],
      ["raidz1", false, 4, "", false], ["raidz2", false, 5, "", false],
    ]],
    ["two equal disks", equal(2), [
      ["mirror", true, 2, "zones", true], ["raidz1", false, 4, "", false],
      ["raidz2", false, 5, "", false], ["stripe", true, 2, "bpool, 1 disk", false],
    ]],
    ["two small and two large", [disk("s0", TB / 4), disk("l0", TB), disk("s1", TB / 4), disk("l1", TB)], [
      ["mirror", true, 4, "bpool, mirror of 2", true], ["raidz1", false, 5, "", false],
      ["raidz2", false, 6, "", false], ["stripe", true, 3, "bpool, mirror of 2", false],
    ]],
  ])("%s", (_, disks, rows) => {
    expect(table(disks)).toEqual(rows);
  });

  it("leave the smallest disk out of an odd mirror, and boot RAID-Z1 from a smaller disk", () => {
    const [mirror] = presets(equal(3)).filter((preset) => preset.id === "mirror");
    expect(mirror!.roles).toEqual({ "S-c0": "data", "S-c1": "data", "S-c2": "unused" });
    expect(presetCells(mirror!)).toMatchObject({ vdevs: "1 × 2-way mirror", leftOut: "1 disk not used" });
    const raidz1 = presets([...equal(3), disk("small", TB / 2)]).find((preset) => preset.id === "raidz1")!;
    expect([raidz1.ok, raidz1.roles["S-small"], raidz1.usableBytes]).toEqual([true, "boot", 2 * TB]);
  });
});

it.each([
  ["mirror", [4, 3, 2], 3],
  ["stripe", [4, 3], 7],
  ["raidz1", [4, 3, 2], 4],
  ["raidz2", [4, 4, 4, 4], 8],
  ["mirror", [], 0],
] as const)("%s over %j is %d usable", (layout, sizes, usable) => {
  expect(usableBytes(layout, [...sizes])).toBe(usable);
});

describe("the storage specification", () => {
  const disks = [disk("a", TB), disk("b", 2 * TB), disk("c", TB), disk("d", TB)];
  const roles = (...list: string[]) => Object.fromEntries(list.map((role, index) => [disks[index]!.id, role]));

  it("pairs a mirror largest first and boots from zones without a boot pool", () => {
    const layout = storageLayout(disks, roles("data", "data", "data", "data"), "mirror");
    expect(layout.spec).toEqual({
      vdevs: [{ kind: "mirror", disks: ["S-b", "S-a"] }, { kind: "mirror", disks: ["S-c", "S-d"] }],
      bootable: true,
    });
    expect(zpoolCommands(disks, layout.spec)).toEqual([
      "zpool create -f -B -O atime=off zones mirror b a",
      "zpool add -f zones mirror c d",
    ]);
  });

  it("gives a RAID-Z its boot pool and spares, and lists them in that order", () => {
    const layout = storageLayout(disks, roles("boot", "data", "spare", "boot"), "raidz1");
    expect(layout.spec).toEqual({
      vdevs: [{ kind: "raidz1", disks: ["S-b"] }],
      spare_disks: ["S-c"],
      boot: { vdevs: [{ kind: "mirror", disks: ["S-a", "S-d"] }] },
    });
    expect(layout.problems).toEqual(["raidz1 needs at least 3 disks in zones, and it has 1."]);
    expect(zpoolCommands(disks, layout.spec)).toEqual([
      "zpool create -f -B bpool mirror a d",
      "zpool create -f -O atime=off zones raidz1 b spare c",
    ]);
  });

  it.each([
    [roles("data", "data", "data"), "mirror", ["Mirrors take disks in pairs, and zones has 3. Set one to hot spare or not used."]],
    [roles("boot", "boot", "boot", "data"), "stripe", ["The boot pool takes one disk or a mirror of two, not 3."]],
    [roles("spare"), "mirror", ["The zones pool has no disk. Give at least one disk the zones role."]],
  ] as const)("finds the problems of %j under %s", (given, layout, problems) => {
    expect(storageLayout(disks, given, layout).problems).toEqual(problems);
  });

  it("names no spare in the commands of a pool that boots itself", () => {
    const layout = storageLayout(disks, roles("data", "data", "spare"), "mirror");
    expect(layout.spec).toMatchObject({ spare_disks: ["S-c"], bootable: true });
    expect(zpoolCommands(disks, layout.spec)).toEqual(["zpool create -f -B -O atime=off zones mirror b a"]);
  });

  it("is an empty list of vdevs without disks", () => {
    expect(storageLayout([], {}, "mirror")).toMatchObject({ spec: { vdevs: [] }, problems: [] });
  });
});

describe("the pools and the capacity", () => {
  const disks = [disk("a", TB), disk("b", TB), disk("c", TB, { serial: "" })];

  it("lists a RAID-Z without a boot pool as missing one, and the disks left alone", () => {
    const rows = poolRows(disks, storageLayout(disks, { "S-a": "data", "S-b": "data" }, "raidz1"));
    expect(rows.map((row) => [row.kind, row.name, row.indent, row.size, row.note])).toEqual([
      ["pool", "zones", 0, "1.0 TiB usable", "data pool · survives any 1 disk"],
      ["vdev", "raidz1-0", 1, "1.0 TiB", ""],
      ["disk", "a", 2, "1.0 TiB", "disk 1 · S-a"],
      ["disk", "b", 2, "1.0 TiB", "disk 2 · S-b"],
      ["missing", "bpool", 0, "", "Missing. This zones layout cannot boot the machine by itself."],
      ["pool", "not used", 0, "", "left as they are, not erased"],
      ["disk", "c", 1, "1.0 TiB", "disk 3"],
    ]);
  });

  it("shares the raw bytes out between free space, the volumes, the copies and what is not used", () => {
    const layout = storageLayout(disks, { "S-a": "data", "S-b": "data" }, "mirror");
    const planned = capacity(disks, layout, { usableBytes: TB, swapMib: 4096, dumpMib: 4096 })!;
    expect(planned.parts.map((part) => [part.kind, part.label, Math.round(part.share * 300)])).toEqual([
      ["use", "Free for the control plane, images and instances", 99],
      ["sys", "Swap 4 GiB, crash dump 4 GiB", 1],
      ["red", "Mirror copies", 100],
      ["off", "Not used", 100],
    ]);
    expect(capacity(disks, layout)!.parts.map((part) => part.kind)).toEqual(["use", "red", "off"]);
    expect(capacity([disk("x", 0)], layout)).toBeUndefined();
  });
});
