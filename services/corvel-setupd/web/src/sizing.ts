// The production checks: how this host measures against what a production cloud wants, and the
// warning when the pool leaves little free space.
import { bondMembers, consoleName, instanceNetwork, type Values } from "./form";
import { type Machine, portByMac } from "./machine";
import { freeBytes, type PlanRecord, size, sizeMib, speed } from "./review";
import { LAYOUTS, type StorageLayout } from "./storage";
import type { StepId } from "./frame";

export interface SizingRow {
  severity: "ok" | "warn" | "info";
  step: StepId;
  label: string;
  /** What this host has. */
  found: string;
  /** What production wants. */
  wants: string;
}

const GIB = 2 ** 30;

/** The production rows, for a production cloud whose answers come from the form. */
export function sizingRows(values: Values, machine: Machine, storage: StorageLayout, plan: PlanRecord | undefined): SizingRow[] {
  const rows: SizingRow[] = [];
  const row = (ok: boolean, step: StepId, label: string, found: string, wants: string) =>
    rows.push({ severity: ok ? "ok" : "warn", step, label, found, wants });

  const controlPlane = plan?.controlPlaneMib ?? 0;
  const forInstances = controlPlane > 0 ? `, ${sizeMib(Math.max(0, machine.memoryMib - controlPlane))} of it for instances` : "";
  row(machine.memoryMib >= 65536, "machine", "Memory", sizeMib(machine.memoryMib) + forInstances, "64 GiB or more");
  if (machine.threads !== undefined)
    row(machine.threads >= 16, "machine", "Processor", `${machine.threads} threads`, "16 threads or more");
  const port = portByMac(machine, values.nic);
  if (port?.speedMbps !== undefined)
    row(port.speedMbps >= 10000, "machine", "Network port", `${port.name} at ${speed(port.speedMbps)}`, "10 Gb/s or faster");

  const layoutSurvives = LAYOUTS.find((layout) => layout.id === storage.layout)!.survives;
  const survived = plan?.storage?.toleratesDiskFailures ?? (storage.data.length > 1 ? layoutSurvives : 0);
  row(
    survived >= 1,
    "storage",
    "zones redundancy",
    survived > 0 ? `Survives ${survived} failed disk${survived > 1 ? "s" : ""}` : "None. One failed disk loses the pool",
    "survives a failed disk",
  );
  const boot = storage.boot.length;
  if (boot > 0) row(boot > 1, "storage", "Boot pool", `${boot} disk${boot >= 2 ? "s, mirrored" : ", no mirror"}`, "two mirrored disks");
  const spinning = storage.data.filter((disk) => disk.ssd === false).length;
  row(
    spinning === 0,
    "storage",
    "Disk type",
    spinning > 0 ? `${spinning} of ${storage.data.length} zones disks spin` : "SSD or NVMe",
    "SSD or NVMe for zones",
  );
  const free = plan && freeBytes(plan);
  if (free !== undefined) {
    const quota = plan!.quotaGib;
    const target = Math.max(500, quota);
    const quotas = quota > 0 ? `. The control plane's quotas take up to ${quota} GiB of it` : "";
    row(free >= target * GIB, "storage", "Free space", `${size(free)} after swap and crash dump`, `${target} GiB or more${quotas}`);
  }

  const instances = instanceNetwork(values);
  row(
    instances !== undefined,
    "network",
    "Instance network",
    instances ? `${instances.count} addresses` : "None",
    "a network instances take addresses on; without one they have no way in or out",
  );
  if (machine.ports.length > 1) {
    const bonded = bondMembers(values, machine).length;
    row(bonded > 1, "network", "Port redundancy", bonded > 1 ? `${bonded} ports bonded` : "One port", "two bonded ports");
  }
  const fixed = values.addrMode === "fixed";
  row(fixed, "network", "Addresses", fixed ? "Static" : "DHCP", "static addresses. A changed lease moves the host and the console");
  const name = consoleName(values);
  row(
    /[a-z]/i.test(name) && name.includes(".") && !name.endsWith(".local"),
    "access",
    "Console name",
    name,
    "a DNS name you control. Sign-in works only under it, and it is fixed at install",
  );
  rows.push({ severity: "info", step: "review", label: "Hosts", found: "1", wants: "3; one host cannot survive its own failure" });
  return rows;
}

export interface Warning {
  headline: string;
  rest: string;
}

/** The warning when the pool leaves little room, from its free bytes and the zones' quotas in GiB. */
export function lowSpace(free: number, quotaGib: number, sizing: SizingRow[]): Warning | undefined {
  if (free >= Math.max(64, quotaGib) * GIB) {
    const short = sizing.find((row) => row.label === "Free space" && row.severity === "warn");
    return short && { headline: `${size(free)} of the pool is free.`, rest: `Production wants ${short.wants}.` };
  }
  const quotas =
    quotaGib > 0
      ? `The control plane's zones have quotas of ${quotaGib} GiB in total${quotaGib * GIB >= free ? ", more than that" : ""}. `
      : "The control plane grows over time. ";
  return {
    headline: `Only ${size(free)} of the pool is free.`,
    rest: `${quotas}Images and instance disks share the same space. Use larger disks, or a layout with more usable space.`,
  };
}
