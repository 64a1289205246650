// What the review reads off a plan: its record, the findings as notes on the steps, the disks that
// will be erased, and what stands between the operator and the install.
import type { Schemas } from "./client";
import type { StepId } from "./frame";

export type Severity = "bad" | "warn" | "info";

export interface Note {
  severity: Severity;
  step: StepId;
  message: string;
  quiet: boolean;
  production: boolean;
  code?: string;
}

export const upperFirst = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** Sizes in powers of two: "{x.y} TiB" from 2^40 bytes, else whole "{n} GiB". */
export function size(bytes: number): string {
  if (bytes >= 2 ** 40) return `${(bytes / 2 ** 40).toFixed(1)} TiB`;
  return `${Math.round(bytes / 2 ** 30)} GiB`;
}

/** A size in MiB as whole GiB. */
export const sizeMib = (mib: number) => `${Math.round(mib / 1024)} GiB`;

/** A port's speed: "{} Gb/s" from 1,000 Mb/s up, else "{} Mb/s"; "" when it reports none. */
export function speed(mbps: number | undefined): string {
  if (mbps === undefined) return "";
  return mbps >= 1000 ? `${mbps / 1000} Gb/s` : `${mbps} Mb/s`;
}

export interface PlanRecord {
  planHash: string;
  fingerprint: string;
  preview: string;
  findings: Schemas["Finding"][];
  storage?: {
    usableBytes?: number;
    toleratesDiskFailures?: number;
    zones: Schemas["PlannedVdev"][];
    boot: Schemas["PlannedVdev"][];
    spares: string[];
  };
  zoneSizes?: Schemas["ZoneSizes"];
  controlPlaneMib: number;
  quotaGib: number;
  swapMib?: number;
  dumpMib?: number;
  lan?: Schemas["LanPlan"];
  consoleName?: string;
  instances?: { cidr: string; vlan?: number; range: string[]; count: number; nameServers?: string[] };
  underlay?: { vlan?: number; mtu?: number };
  internal: Schemas["InfraAllocation"][];
}

const INTERNAL_NAMES: Record<string, string> = {
  "corvel-fdb0": "Cluster database",
  "corvel-corveld": "API, console and sign-in",
  "corvel-clickhouse": "Metrics",
  "corvel-dorvad0": "Object storage",
};

export const internalName = (alias: string) => INTERNAL_NAMES[alias] ?? alias;

export function planRecord(reply: Schemas["PlanResponse"]): PlanRecord {
  const storage = reply.plan.node?.storage;
  const zones = reply.plan.zone_sizes;
  const sizes = zones ? [zones.fdb, zones.corveld, zones.clickhouse, zones.dorvad] : [];
  const external = reply.plan.networks?.external;
  const under = reply.plan.networks?.underlay;
  return {
    planHash: reply.plan_hash,
    fingerprint: reply.answers_fingerprint,
    preview: reply.preview,
    findings: reply.findings,
    storage: storage
      ? {
          usableBytes: storage.usable_bytes ?? undefined,
          toleratesDiskFailures: storage.tolerates_disk_failures ?? undefined,
          zones: storage.vdevs ?? [],
          boot: storage.boot?.vdevs ?? [],
          spares: storage.spares ?? [],
        }
      : undefined,
    zoneSizes: zones ?? undefined,
    controlPlaneMib: sizes.reduce((sum, zone) => sum + zone.memory_mib, 0),
    quotaGib: sizes.reduce((sum, zone) => sum + zone.quota_gib, 0),
    swapMib: reply.system_volumes?.swap_mib,
    dumpMib: reply.system_volumes?.dump_mib,
    lan: reply.plan.lan ?? undefined,
    consoleName: reply.plan.console_name ?? undefined,
    instances: external && {
      cidr: external.cidr ?? "",
      vlan: external.vlan ?? undefined,
      range: external.provisionable ?? [],
      count: external.provisionable_count ?? 0,
      nameServers: external.infra_range ?? undefined,
    },
    underlay: under && { vlan: under.vlan ?? undefined, mtu: under.mtu ?? undefined },
    internal: reply.plan.control_plane?.genesis_allocations ?? [],
  };
}

/** The usable bytes less swap and the crash dump, when all three are known. */
export function freeBytes(plan: PlanRecord): number | undefined {
  const usable = plan.storage?.usableBytes;
  if (!usable || plan.swapMib === undefined || plan.dumpMib === undefined) return undefined;
  return Math.max(0, usable - (plan.swapMib + plan.dumpMib) * 2 ** 20);
}

/** The step a finding belongs to: the first rule that matches decides. */
export function findingStep(finding: Pick<Schemas["Finding"], "code" | "path">): StepId {
  const { code, path } = finding;
  const both = path + code;
  if (code === "installer/already-installed") return "machine";
  if (/storage|pool|disk/.test(code) || path.includes("/storage")) return "storage";
  if (both.startsWith("/datacenter/dns") || both.includes("/console") || both.includes("issuer") || code === "network/host-private-conflict")
    return "access";
  if (["/networks", "/nics", "/lan", "/resolvers", "/ntp"].some((part) => both.includes(part))) return "network";
  if (path.includes("/dorva") || path.includes("/clickhouse")) return "services";
  if (path.startsWith("/datacenter/name") || path.includes("hostname")) return "start";
  return "review";
}

const OWN_WORDS: Record<string, [Severity, string]> = {
  "dorva/nodes-below-policy": ["info", "Each object is stored once, on this host's zones pool. The pool layout is its only protection against a failed disk. Once the cloud has three hosts, object storage keeps three copies."],
  "control-plane/seats-below-policy": ["info", "The control plane runs on this machine alone, and stops when it does."],
  "network/host-private-conflict": ["bad", "This build cannot delegate a domain to a single-host cloud, or issue certificates for one. Choose another way to reach the console, or keep this to see the plan."],
  "resolve/nic-already-bound": ["bad", "The instance network and the underlay are on the same port, and both are untagged. Two networks share a port only on different VLANs: give one of them a VLAN ID, or put them on different ports."],
  "resolve/bootable-zones-shape": ["bad", "Nothing to boot from. The installer boots from zones only when zones is mirrors or a single disk; it does not yet boot from RAID-Z or a stripe of several disks. Add a boot pool of one or two disks, or use mirrors."],
  "resolve/bootable-zones-spares": ["bad", "A zones pool the machine boots from cannot have hot spares: the installer does not put a boot loader on a spare. Remove the spare, or add a boot pool."],
  "resolve/boot-pool-single-disk": ["warn", "The boot pool is one disk with no redundancy. If it fails, the machine does not boot until the disk is replaced and the boot pool rebuilt. The zones pool is not affected."],
};

/** A finding as a note: on its step, in the page's own words where it has them. */
export function findingNote(finding: Schemas["Finding"]): Note {
  const [severity, message] = OWN_WORDS[finding.code] ?? [
    finding.severity === "error" ? "bad" : finding.severity === "warning" ? "warn" : "info",
    finding.message,
  ];
  return { severity, step: findingStep(finding), message, quiet: false, production: false, code: finding.code };
}

export const planErrorNote = (message: string): Note => ({
  severity: "bad",
  step: "review",
  message: upperFirst(message),
  quiet: false,
  production: false,
});

/** The plan's error and findings as notes, for answers that came whole from a document. */
export function planNotes(plan: PlanRecord | undefined, planError: string | undefined): Note[] {
  return [...(planError ? [planErrorNote(planError)] : []), ...(plan?.findings ?? []).map(findingNote)];
}

export interface ErasedDisk {
  device: string;
  pool: "bpool" | "zones" | "zones, hot spare";
}

export function erasedDisks(plan: PlanRecord): ErasedDisk[] {
  const devices = (vdevs: Schemas["PlannedVdev"][]) => vdevs.flatMap((vdev) => vdev.devices ?? []);
  const storage = plan.storage;
  if (!storage) return [];
  return [
    ...devices(storage.boot).map((device) => ({ device, pool: "bpool" as const })),
    ...devices(storage.zones).map((device) => ({ device, pool: "zones" as const })),
    ...storage.spares.map((device) => ({ device, pool: "zones, hot spare" as const })),
  ];
}

export interface Readiness {
  blocking: number;
  planning: boolean;
  checks: "running" | "stale" | "blocked" | "passed";
  password: string;
  again: string;
  erase: boolean;
}

/** What is missing before the install may start, in the order the review lists it. */
export function missing(ready: Readiness): string[] {
  const items: string[] = [];
  if (ready.blocking === 1) items.push("fix the problem at the top of this page");
  else if (ready.blocking > 1) items.push(`fix the ${ready.blocking} problems at the top of this page`);
  if (ready.planning) items.push("wait for the plan to be checked");
  if (ready.checks === "running" || ready.checks === "stale") items.push("wait for the checks to finish");
  else if (ready.checks === "blocked") items.push("fix the failed check");
  if (ready.password === "") items.push("enter a root password");
  else if (ready.password !== ready.again) items.push("enter the same root password twice");
  if (!ready.erase) items.push("tick the box to erase the disks");
  return items;
}

/** The answers as the file the review offers: two-space JSON, members in the order they stand. */
export function answersFile(fingerprint: string, answers: unknown): { name: string; text: string } {
  return { name: `answers-${fingerprint}.json`, text: JSON.stringify(answers, null, 2) };
}
