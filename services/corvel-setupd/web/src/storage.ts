// The Storage step's model: the layout presets this machine's disks allow, the node's storage
// specification with its problems, the pools as zpool status will list them, the capacity bar and
// the zpool commands of a layout.
import type { Disk } from "./machine";
import { size } from "./review";

export type Role = "data" | "boot" | "spare" | "unused";
export type Layout = "mirror" | "raidz1" | "raidz2" | "stripe";

export const ROLES: { id: Role; label: string }[] = [
  { id: "data", label: "zones" },
  { id: "boot", label: "bpool (boot)" },
  { id: "spare", label: "hot spare" },
  { id: "unused", label: "not used" },
];

export const roleLabel = (role: Role) => ROLES.find((entry) => entry.id === role)!.label;

export const LAYOUTS: { id: Layout; label: string; parity: number; survives: number }[] = [
  { id: "mirror", label: "Mirror", parity: 0, survives: 1 },
  { id: "raidz1", label: "RAID-Z1", parity: 1, survives: 1 },
  { id: "raidz2", label: "RAID-Z2", parity: 2, survives: 2 },
  { id: "stripe", label: "Stripe", parity: 0, survives: 0 },
];

const layoutOf = (id: Layout) => LAYOUTS.find((layout) => layout.id === id)!;

/** "{n} {noun}", with an "s" unless n is 1. */
export const count = (n: number, noun: string) => `${n} ${noun}${n === 1 ? "" : "s"}`;

/** Largest first; disks of one size keep their order. */
export const bySize = (disks: Disk[]) => [...disks].sort((a, b) => b.sizeBytes - a.sizeBytes);

const total = (disks: Disk[]) => disks.reduce((sum, disk) => sum + disk.sizeBytes, 0);

/** The usable bytes of a layout over disk sizes given largest first. */
export function usableBytes(layout: Layout, sizes: number[]): number {
  if (sizes.length === 0) return 0;
  if (layout === "stripe") return sizes.reduce((sum, bytes) => sum + bytes, 0);
  if (layout === "mirror") {
    let sum = 0;
    for (let index = 0; index + 1 < sizes.length; index += 2) sum += Math.min(sizes[index]!, sizes[index + 1]!);
    return sum;
  }
  return Math.max(0, sizes.length - layoutOf(layout).parity) * Math.min(...sizes);
}

const usableOf = (layout: Layout, disks: Disk[]) => usableBytes(layout, bySize(disks).map((disk) => disk.sizeBytes));

export interface Preset {
  id: string;
  title: string;
  layout: Layout;
  pitch: string;
  boot: Disk[];
  /** Data disks needed. */
  need: number;
  /** zones itself is what the machine boots from. */
  shared: boolean;
  roles: Record<string, Role>;
  ok: boolean;
  /** The disks it needs in all, as the layout table says. */
  needed: number;
  usableBytes: number;
  survives: number;
  leftOut: number;
  data: number;
  recommended: boolean;
}

/** The layout presets for these disks, in the order the layout table lists them. */
export function presets(disks: Disk[]): Preset[] {
  const sorted = bySize(disks);
  const smallest = sorted.at(-1)?.sizeBytes;
  const ofSmallest = sorted.filter((disk) => disk.sizeBytes === smallest);
  const small = ofSmallest.length < sorted.length && ofSmallest.length <= 2 ? ofSmallest : [];
  const bootDisks = small.length > 0 ? small : sorted.length > 1 ? [sorted.at(-1)!] : [];
  const mirrorBoots = small.length > 0 && sorted.length - small.length >= 2;
  const shapes: Omit<Preset, "roles" | "ok" | "needed" | "usableBytes" | "survives" | "leftOut" | "data" | "recommended">[] = [];
  if (sorted.length === 1)
    shapes.push({ id: "single", title: "Single disk", layout: "stripe", boot: [], need: 1, shared: true,
      pitch: "No redundancy. A failed disk loses the pool." });
  shapes.push(
    { id: "mirror", title: "Mirror", layout: "mirror", boot: mirrorBoots ? small : [], need: 2, shared: !mirrorBoots,
      pitch: "Disks in pairs, two copies of everything. Best random I/O for instance disks and the shortest resilver." },
    { id: "raidz1", title: "RAID-Z1", layout: "raidz1", boot: bootDisks, need: 3, shared: false,
      pitch: "Single parity across one group. More space than mirrors, slower random writes, longer resilver." },
    { id: "raidz2", title: "RAID-Z2", layout: "raidz2", boot: bootDisks, need: 4, shared: false,
      pitch: "Double parity across one group. Any two disks in it can fail." },
  );
  if (sorted.length > 1)
    shapes.push({ id: "stripe", title: "Stripe", layout: "stripe", boot: bootDisks, need: 1, shared: false,
      pitch: "No redundancy. One failed disk loses the pool. For machines you can reinstall." });

  let recommended = false;
  return shapes.map((shape) => {
    const pool = sorted.filter((disk) => !shape.boot.includes(disk));
    const left = shape.layout === "mirror" && pool.length % 2 === 1 ? pool.slice(-1) : [];
    const data = pool.filter((disk) => !left.includes(disk));
    const roles: Record<string, Role> = {};
    for (const disk of sorted) roles[disk.id] = shape.boot.includes(disk) ? "boot" : left.includes(disk) ? "unused" : "data";
    const ok = data.length >= shape.need;
    const preset: Preset = {
      ...shape,
      roles,
      ok,
      needed: shape.need + (shape.shared ? 0 : Math.max(1, shape.boot.length)),
      usableBytes: usableOf(shape.layout, data),
      survives: layoutOf(shape.layout).survives,
      leftOut: left.length,
      data: data.length,
      recommended: ok && !recommended,
    };
    recommended ||= ok;
    return preset;
  });
}

/** The preset of that id, when this machine's disks allow it. */
export const usablePreset = (disks: Disk[], id: string) => presets(disks).find((preset) => preset.id === id && preset.ok);

export interface Vdev {
  kind: Layout;
  disks: string[];
}

export interface StorageSpec {
  vdevs: Vdev[];
  spare_disks?: string[];
  boot?: { vdevs: [Vdev] };
  bootable?: true;
}

export interface StorageLayout {
  spec: StorageSpec;
  problems: string[];
  data: Disk[];
  boot: Disk[];
  spares: Disk[];
  /** The disks no pool takes: left as they are. */
  unused: Disk[];
  layout: Layout;
  /** zones is what the machine boots from. */
  bootable: boolean;
}

/** The node's storage specification from the disks' roles and the zones layout. */
export function storageLayout(disks: Disk[], roles: Record<string, string>, layout: Layout): StorageLayout {
  const withRole = (role: Role) => disks.filter((disk) => roles[disk.id] === role);
  const data = withRole("data");
  const boot = withRole("boot");
  const spares = withRole("spare");
  const unused = disks.filter((disk) => !["data", "boot", "spare"].includes(roles[disk.id] ?? ""));
  const bootable = boot.length === 0 && (layout === "mirror" || (layout === "stripe" && data.length === 1));
  const result: StorageLayout = { spec: { vdevs: [] }, problems: [], data, boot, spares, unused, layout, bootable };
  if (disks.length === 0) return result;
  const ids = (list: Disk[]) => list.map((disk) => disk.id);
  const { spec, problems } = result;
  if (data.length === 0) problems.push("The zones pool has no disk. Give at least one disk the zones role.");
  if (layout === "mirror") {
    const sorted = bySize(data);
    if (sorted.length % 2 === 1)
      problems.push(`Mirrors take disks in pairs, and zones has ${sorted.length}. Set one to hot spare or not used.`);
    for (let index = 0; index + 1 < sorted.length; index += 2)
      spec.vdevs.push({ kind: "mirror", disks: ids(sorted.slice(index, index + 2)) });
  } else if (layout === "stripe") {
    for (const disk of data) spec.vdevs.push({ kind: "stripe", disks: [disk.id] });
  } else {
    const least = layout === "raidz1" ? 3 : 4;
    if (data.length < least) problems.push(`${layout} needs at least ${least} disks in zones, and it has ${data.length}.`);
    spec.vdevs.push({ kind: layout, disks: ids(data) });
  }
  if (spares.length > 0) spec.spare_disks = ids(spares);
  if (boot.length > 2) problems.push(`The boot pool takes one disk or a mirror of two, not ${boot.length}.`);
  if (boot.length > 0) spec.boot = { vdevs: [{ kind: boot.length === 2 ? "mirror" : "stripe", disks: ids(boot.slice(0, 2)) }] };
  else spec.bootable = true;
  return result;
}

export interface PoolRow {
  kind: "pool" | "vdev" | "disk" | "missing";
  name: string;
  indent: 0 | 1 | 2;
  size: string;
  note: string;
}

const SURVIVAL: Record<Layout, string> = {
  mirror: "survives 1 disk per mirror",
  raidz1: "survives any 1 disk",
  raidz2: "survives any 2 disks",
  stripe: "no redundancy",
};

/** The pools as zpool status will list them. */
export function poolRows(disks: Disk[], storage: StorageLayout): PoolRow[] {
  const byId = new Map(disks.map((disk, index) => [disk.id, { disk, position: index + 1 }]));
  const diskRow = (id: string, indent: 1 | 2): PoolRow => {
    const { disk, position } = byId.get(id)!;
    return {
      kind: "disk",
      name: disk.device || disk.id,
      indent,
      size: disk.sizeBytes ? size(disk.sizeBytes) : "?",
      note: `disk ${position}${disk.serial ? ` · ${disk.serial}` : ""}`,
    };
  };
  const { spec } = storage;
  const rows: PoolRow[] = [];
  rows.push(
    spec.vdevs.length === 0
      ? { kind: "pool", name: "zones", indent: 0, size: "", note: "no disks" }
      : {
          kind: "pool",
          name: "zones",
          indent: 0,
          size: `${size(usableOf(storage.layout, storage.data))} usable`,
          note: `data pool${storage.bootable ? ", and what the machine boots from" : ""} · ${SURVIVAL[storage.layout]}`,
        },
  );
  spec.vdevs.forEach((vdev, index) => {
    if (vdev.kind === "stripe") return rows.push(...vdev.disks.map((id) => diskRow(id, 1)));
    const members = vdev.disks.map((id) => byId.get(id)!.disk);
    rows.push({ kind: "vdev", name: `${vdev.kind}-${index}`, indent: 1, size: size(usableOf(vdev.kind, members)), note: "" });
    rows.push(...vdev.disks.map((id) => diskRow(id, 2)));
  });
  if (storage.spares.length > 0) {
    rows.push({ kind: "vdev", name: "spares", indent: 1, size: "", note: "takes over when a disk in zones fails" });
    rows.push(...storage.spares.map((disk) => diskRow(disk.id, 2)));
  }
  const boot = storage.boot;
  if (boot.length > 0) {
    const survival = boot.length === 2 ? "survives 1 disk" : boot.length === 1 ? "no redundancy" : "too many disks";
    rows.push({
      kind: "pool",
      name: "bpool",
      indent: 0,
      size: size(Math.min(...boot.map((disk) => disk.sizeBytes))),
      note: `boot pool: boot loader and platform image only · ${survival}`,
    });
    if (boot.length === 2) rows.push({ kind: "vdev", name: "mirror-0", indent: 1, size: "", note: "" });
    rows.push(...boot.map((disk) => diskRow(disk.id, boot.length === 2 ? 2 : 1)));
  } else if (!storage.bootable && spec.vdevs.length > 0) {
    rows.push({ kind: "missing", name: "bpool", indent: 0, size: "", note: "Missing. This zones layout cannot boot the machine by itself." });
  }
  if (storage.unused.length > 0) {
    rows.push({ kind: "pool", name: "not used", indent: 0, size: "", note: "left as they are, not erased" });
    rows.push(...storage.unused.map((disk) => diskRow(disk.id, 1)));
  }
  return rows;
}

export interface CapacityPart {
  kind: "use" | "sys" | "red" | "off" | "boot";
  bytes: number;
  /** Its share of all the disks' raw bytes, from 0 to 1. */
  share: number;
  label: string;
}

export interface Capacity {
  raw: number;
  usable: number;
  swap: number;
  dump: number;
  free: number;
  /** The plan gives both swap and dump. */
  planned: boolean;
  parts: CapacityPart[];
}

/** What the pools make of the disks' raw bytes; none when the disks have no bytes at all. */
export function capacity(
  disks: Disk[],
  storage: StorageLayout,
  plan: { usableBytes?: number; swapMib?: number; dumpMib?: number } = {},
): Capacity | undefined {
  const raw = total(disks);
  if (raw === 0) return undefined;
  const usable = plan.usableBytes || usableOf(storage.layout, storage.data);
  const swap = (plan.swapMib ?? 0) * 2 ** 20;
  const dump = (plan.dumpMib ?? 0) * 2 ** 20;
  const free = Math.max(0, usable - swap - dump);
  const planned = plan.swapMib !== undefined && plan.dumpMib !== undefined;
  const [data, spares, boot] = [total(storage.data), total(storage.spares), total(storage.boot)];
  const parts: Omit<CapacityPart, "share">[] = [
    { kind: "use", bytes: free, label: "Free for the control plane, images and instances" },
    { kind: "sys", bytes: swap + dump, label: planned ? `Swap ${size(swap)}, crash dump ${size(dump)}` : "" },
    { kind: "red", bytes: Math.max(0, data - usable), label: storage.layout === "mirror" ? "Mirror copies" : "Parity" },
    { kind: "off", bytes: spares, label: "Hot spares" },
    { kind: "boot", bytes: boot, label: "Boot pool" },
    { kind: "off", bytes: Math.max(0, raw - data - spares - boot), label: "Not used" },
  ];
  return {
    raw,
    usable,
    swap,
    dump,
    free,
    planned,
    parts: parts.filter((part) => part.bytes > 0 && part.label).map((part) => ({ ...part, share: part.bytes / raw })),
  };
}

/** The zpool commands that make this layout, with the disks by device name. */
export function zpoolCommands(disks: Disk[], spec: StorageSpec): string[] {
  if (spec.vdevs.length === 0) return [];
  const device = new Map(disks.map((disk) => [disk.id, disk.device]));
  const names = (ids: string[]) => ids.map((id) => device.get(id) ?? id).join(" ");
  const vdev = (entry: Vdev) => `${entry.kind === "stripe" ? "" : `${entry.kind} `}${names(entry.disks)}`;
  const commands: string[] = [];
  if (spec.boot) commands.push(`zpool create -f -B bpool ${vdev(spec.boot.vdevs[0])}`);
  if (spec.bootable) {
    const [first, ...rest] = spec.vdevs;
    commands.push(`zpool create -f -B -O atime=off zones ${vdev(first!)}`, ...rest.map((entry) => `zpool add -f zones ${vdev(entry)}`));
  } else {
    const spares = spec.spare_disks ? ` spare ${names(spec.spare_disks)}` : "";
    commands.push(`zpool create -f -O atime=off zones ${spec.vdevs.map(vdev).join(" ")}${spares}`);
  }
  return commands;
}

/** The layout table's cells of a usable preset. */
export function presetCells(preset: Preset): { vdevs: string; leftOut?: string; survives: string; bootsFrom: string; bootNote?: string } {
  const vdevs =
    preset.layout === "mirror"
      ? `${Math.floor(preset.data / 2)} × 2-way mirror`
      : preset.layout === "stripe"
        ? preset.data === 1
          ? "1 disk"
          : `${preset.data} disks, striped`
        : `1 × ${preset.layout}, ${preset.data} wide`;
  const survives =
    preset.layout === "mirror" ? "1 disk per mirror" : preset.survives > 0 ? `any ${count(preset.survives, "disk")}` : "none";
  const cells: ReturnType<typeof presetCells> = {
    vdevs,
    survives,
    bootsFrom: preset.shared ? "zones" : preset.boot.length >= 2 ? "bpool, mirror of 2" : "bpool, 1 disk",
  };
  if (preset.leftOut > 0) cells.leftOut = `${count(preset.leftOut, "disk")} not used`;
  if (!preset.shared && preset.boot.length < 2) cells.bootNote = "no redundancy";
  return cells;
}
