// The machine as the answers form sees it, from the installer's facts.
import type { Schemas } from "./client";

export interface Port {
  name: string;
  mac: string;
  linkUp: boolean;
  speedMbps?: number;
  address?: string;
}

export interface Disk {
  id: string;
  device: string;
  sizeBytes: number;
  ssd?: boolean;
  bus: string;
  model: string;
  serial: string;
  inPool: boolean;
}

export interface Machine {
  serverUuid?: string;
  hardware: string;
  memoryMib: number;
  threads?: number;
  cpuModel?: string;
  platform?: string;
  ports: Port[];
  disks: Disk[];
  disksInPools: number;
}

const VIRTUAL = ["jarnvik hvm", "bhyve", "qemu", "kvm", "vmware", "virtualbox", "virtual machine", "xen", "parallels"];

function hardwareOf(identity: Schemas["Identity"] | null | undefined): string {
  const text = [identity?.manufacturer, identity?.product].filter((part) => part).join(" ");
  if (text === "") return "Unknown hardware";
  const lower = text.toLowerCase();
  return VIRTUAL.some((word) => lower.includes(word)) ? "Virtual machine" : text;
}

export function machineOf(facts: Schemas["Facts"]): Machine {
  const disks = facts.disks ?? [];
  return {
    serverUuid: facts.identity?.server_uuid ?? undefined,
    hardware: hardwareOf(facts.identity),
    memoryMib: facts.memory_mib ?? 0,
    threads: facts.cpu?.online || undefined,
    cpuModel: facts.cpu?.model && facts.cpu.model !== "Unknown" ? facts.cpu.model : undefined,
    platform: facts.platform?.live_image ?? undefined,
    ports: (facts.nics ?? []).map((nic) => ({
      name: nic.name,
      mac: nic.mac ?? "",
      linkUp: nic.link_up === true,
      speedMbps: nic.speed_mbps ?? undefined,
      address: (nic.ip4addrs ?? []).find((address) => address !== "" && address !== "0.0.0.0"),
    })),
    disks: disks
      .filter((disk) => !disk.removable && !disk.boot_media)
      .map((disk) => ({
        id: [disk.serial, disk.wwn, disk.device].find((part) => part) ?? disk.device,
        device: disk.device,
        sizeBytes: disk.size_bytes ?? 0,
        ssd: disk.ssd ?? undefined,
        bus: disk.bus ?? "",
        model: [disk.vendor, disk.product].filter((part) => part).join(" "),
        serial: disk.serial ?? "",
        inPool: disk.pool_member === true,
      })),
    disksInPools: disks.filter((disk) => disk.pool_member).length,
  };
}

/** The first port with an address, else the first connected one. */
export function defaultPort(machine: Machine): Port | undefined {
  return machine.ports.find((port) => port.address) ?? machine.ports.find((port) => port.linkUp);
}

export const portByMac = (machine: Machine, mac: string) => machine.ports.find((port) => port.mac === mac);
