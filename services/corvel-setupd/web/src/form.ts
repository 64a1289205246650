// The answers form's model: its values with their suggested starting points, the rule of every
// field, the problems that block a step, and the answers document built from the values.
import {
  addressMessage,
  formatIpv4,
  ipv4,
  isDnsName,
  isLabel,
  listOf,
  networkOf,
  parseSubnet,
  subnetProblem,
  wholeIn,
} from "./addresses";
import type { Schemas } from "./client";
import { defaultPort, type Machine } from "./machine";

export interface Values {
  use: "" | "lab" | "production";
  name: string;
  hostname: string;
  nic: string;
  addrMode: "dhcp" | "fixed";
  hostAddr: string;
  prefix: string;
  gateway: string;
  conAddr: string;
  resolvers: string;
  ntp: string;
  cidr: string;
  bond: boolean;
  bondMacs: Record<string, boolean>;
  lacp: "active" | "passive" | "off";
  inst: "none" | "lan" | "own";
  instCidr: string;
  instGw: string;
  instVlan: string;
  instLo: string;
  instHi: string;
  instNic: string;
  under: "host" | "vlan";
  underVlan: string;
  underMtu: string;
  access: "local" | "name";
  localName: string;
  console: string;
  roles: Record<string, string>;
  layout: "mirror" | "raidz1" | "raidz2" | "stripe";
  preset: string;
  custom: boolean;
  channel: "stable" | "edge" | "none";
}

/** The console's name on the local network when the operator names none. */
export const CONSOLE_LABEL = "corvel";

/** The example of a console DNS name the page gives. */
export const CONSOLE_EXAMPLE = "console.example.net";

/** The time server the installer asks when the answers name none: its build's default. */
export const DEFAULT_TIME_SERVER = "pool.ntp.example";

export const BUILT_IN: Values = {
  use: "",
  name: "homelab",
  hostname: "",
  nic: "",
  addrMode: "dhcp",
  hostAddr: "",
  prefix: "24",
  gateway: "",
  conAddr: "",
  resolvers: "",
  ntp: "",
  cidr: "10.250.99.0/24",
  bond: false,
  bondMacs: {},
  lacp: "active",
  inst: "none",
  instCidr: "",
  instGw: "",
  instVlan: "",
  instLo: "",
  instHi: "",
  instNic: "",
  under: "host",
  underVlan: "",
  underMtu: "1570",
  access: "local",
  localName: CONSOLE_LABEL,
  console: "",
  roles: {},
  layout: "mirror",
  preset: "",
  custom: false,
  channel: "stable",
};

/** The host address plus one, when that stays in the subnet and is not the gateway. */
export function suggestedConsole(host: string, prefix: number, gateway: string): string {
  const address = ipv4(host);
  if (address === null || prefix < 1 || prefix > 32) return "";
  const next = address + 1;
  if (next > 0xffffffff || networkOf(next, prefix) !== networkOf(address, prefix)) return "";
  const text = formatIpv4(next);
  return ipv4(gateway) === next ? "" : text;
}

export type StoragePreset = Pick<Values, "preset" | "roles" | "layout">;

/** The form's starting values for this machine, its lease and the layout recommended for its disks. */
export function suggestedValues(
  machine: Machine,
  defaults: Schemas["InstallDefaults"] | undefined,
  recommended?: StoragePreset,
): Values {
  const values: Values = { ...BUILT_IN, nic: defaultPort(machine)?.mac ?? "", ...recommended };
  if (!defaults) return values;
  values.resolvers = defaults.resolvers.join(", ");
  const lease = defaults.network;
  if (lease) {
    values.addrMode = lease.fixed ? "fixed" : "dhcp";
    values.hostAddr = lease.address;
    values.prefix = String(lease.prefix_len);
    values.gateway = lease.gateway ?? "";
    if (lease.mac) values.nic = lease.mac;
    values.conAddr = suggestedConsole(lease.address, lease.prefix_len, lease.gateway ?? "");
  }
  return values;
}

const hostPrefix = (values: Values) => wholeIn(values.prefix, 1, 30);

/** Whether `text` is an address in the host's subnet. */
function inHostSubnet(values: Values, text: string): boolean {
  const host = ipv4(values.hostAddr);
  const address = ipv4(text);
  const prefix = hostPrefix(values);
  return host !== null && address !== null && prefix !== null && networkOf(host, prefix) === networkOf(address, prefix);
}

const vlanProblem = (text: string) =>
  wholeIn(text, 1, 4094) === null ? "A VLAN ID is a number from 1 to 4094." : "";

function addressProblem(text: string): string {
  return ipv4(text) === null ? addressMessage(text.trim()) : "";
}

function ntpItemProblem(item: string): string {
  if (/^[\d.]+$/.test(item)) return addressProblem(item);
  const name = item.replace(/\.$/, "").toLowerCase();
  const parts = name.split(".");
  if (name.length <= 253 && parts.every(isLabel) && !/^\d+$/.test(parts.at(-1)!)) return "";
  return `"${item}" is not a host name or an IPv4 address.`;
}

export const FIELDS = [
  "resolvers",
  "ntp",
  "cidr",
  "hostAddr",
  "prefix",
  "gateway",
  "conAddr",
  "instCidr",
  "instGw",
  "instLo",
  "instHi",
  "instVlan",
  "underVlan",
  "underMtu",
] as const;
export type Field = (typeof FIELDS)[number];

/** The problem of one field under the current values, or "". */
export function fieldProblem(field: Field, values: Values): string {
  const text = values[field].trim();
  if (text === "") return "";
  const fixed = values.addrMode === "fixed";
  const instanceAsked = values.inst === "own" || (values.inst === "lan" && !fixed);
  switch (field) {
    case "resolvers":
      return listOf(text).map(addressProblem).find((problem) => problem) ?? "";
    case "ntp":
      return listOf(text).map(ntpItemProblem).find((problem) => problem) ?? "";
    case "cidr":
      return subnetProblem(text, "10.250.99.0/24");
    case "hostAddr":
      return fixed ? addressProblem(text) : "";
    case "prefix":
      return fixed && wholeIn(text, 1, 30) === null ? "The prefix length is a number from 1 to 30." : "";
    case "gateway":
      if (!fixed) return "";
      if (ipv4(text) === null) return addressProblem(text);
      if (ipv4(values.hostAddr) !== null && !inHostSubnet(values, text)) return `${text} is not in the host's subnet.`;
      if (ipv4(text) === ipv4(values.hostAddr)) return "The gateway is the host's own address.";
      return "";
    case "conAddr":
      if (!fixed) return "";
      if (ipv4(text) === null) return addressProblem(text);
      if (ipv4(text) === ipv4(values.hostAddr)) return "The console needs an address of its own, different from the host's.";
      if (ipv4(values.hostAddr) !== null && !inHostSubnet(values, text)) return `${text} is not in the host's subnet.`;
      if (ipv4(text) === ipv4(values.gateway)) return "That is the gateway's address.";
      return "";
    case "instCidr":
      return instanceAsked ? subnetProblem(text, "192.0.2.0/24") : "";
    case "instGw":
      return instanceAsked ? addressProblem(text) : "";
    case "instLo":
    case "instHi":
      return values.inst !== "none" ? addressProblem(text) : "";
    case "instVlan":
      return values.inst === "own" ? vlanProblem(text) : "";
    case "underVlan":
      return values.under === "vlan" ? vlanProblem(text) : "";
    case "underMtu":
      return values.under === "vlan" && wholeIn(text, 1570, 9216) === null ? "The MTU is a number from 1570 to 9216." : "";
  }
}

export function hostnameProblem(hostname: string): string {
  const name = hostname.trim();
  if (name === "") return "Enter a host name.";
  if (name.includes(".")) return "Enter the short host name, without a domain. The install sets the host's DNS domain to local.";
  if (name.length > 63) return "A host name is at most 63 characters.";
  if (/[A-Z]/.test(name)) return "Use lowercase letters in the host name.";
  if (!isLabel(name)) return "A host name takes letters, digits and dashes, and does not start or end with a dash.";
  if (/^\d+$/.test(name)) return "A host name of digits alone reads as a number or an address. Add a letter.";
  if (name === "localhost") return "localhost is taken. Choose another host name.";
  return "";
}

export function consoleName(values: Values): string {
  if (values.access === "name") return values.console.trim();
  return `${values.localName.trim() || CONSOLE_LABEL}.local`;
}

export function consoleNameProblem(name: string): string {
  if (name === "" || ipv4(name) !== null) return "";
  if (/^[\d.]+$/.test(name)) return "The console name looks like an address but is not a valid IPv4 address.";
  if (!isDnsName(name))
    return `The console name is a DNS name such as ${CONSOLE_EXAMPLE}, a name ending in .local, or an IPv4 address.`;
  const parts = name.toLowerCase().split(".");
  if (parts.at(-1) === "local" && parts.length !== 2)
    return `A .local name has one label before it, for example ${CONSOLE_LABEL}.local.`;
  return "";
}

export interface Lan {
  cidr?: string;
  gateway?: string;
  host?: string;
  console?: string;
}

/** The host's fixed addresses, for static addressing. */
export function hostSubnet(values: Values): Lan {
  const lan: Lan = {};
  const host = ipv4(values.hostAddr);
  const prefix = hostPrefix(values);
  if (host !== null && prefix !== null) lan.cidr = `${formatIpv4(networkOf(host, prefix))}/${prefix}`;
  if (values.gateway.trim()) lan.gateway = values.gateway.trim();
  if (values.hostAddr.trim()) lan.host = values.hostAddr.trim();
  if (values.conAddr.trim()) lan.console = values.conAddr.trim();
  return lan;
}

export interface InstanceNetwork {
  network: { cidr?: string; gateway?: string; vlan?: number; provisionable?: [string, string] };
  problems: string[];
  /** How many addresses instances may take. */
  count: number;
}

export function instanceNetwork(values: Values): InstanceNetwork | undefined {
  if (values.inst === "none") return undefined;
  const fromHost = values.inst === "lan" && values.addrMode === "fixed";
  const lan = hostSubnet(values);
  const cidr = fromHost ? (lan.cidr ?? "") : values.instCidr.trim();
  const gateway = fromHost ? (lan.gateway ?? "") : values.instGw.trim();
  const first = values.instLo.trim();
  const last = values.instHi.trim();
  const network: InstanceNetwork["network"] = {};
  if (cidr) network.cidr = cidr;
  if (gateway) network.gateway = gateway;
  const vlan = wholeIn(values.instVlan, 1, 4094);
  if (values.inst === "own" && vlan !== null) network.vlan = vlan;
  if (first && last) network.provisionable = [first, last];

  const problems: string[] = [];
  if (!cidr)
    problems.push(
      fromHost
        ? "Set the host's static address first; the instance network takes its subnet."
        : "Enter the instance network's subnet, for example 192.0.2.0/24.",
    );
  let count = 0;
  const low = ipv4(first);
  const high = ipv4(last);
  if (!first || !last) {
    problems.push("Enter the first and last address instances may take.");
  } else if (low !== null && high !== null) {
    if (low > high) {
      problems.push("The instance range ends before it starts.");
    } else {
      count = high - low + 1;
      const subnet = parseSubnet(cidr);
      if (subnet && (networkOf(low, subnet.prefix) !== subnet.network || networkOf(high, subnet.prefix) !== subnet.network))
        problems.push(`The instance range is outside ${cidr}.`);
      const within = (text: string) => {
        const address = ipv4(text);
        return address !== null && address >= low && address <= high;
      };
      if (within(gateway)) problems.push(`The instance range includes the gateway, ${gateway}.`);
      if (values.addrMode === "fixed") {
        if (within(values.hostAddr)) problems.push(`The instance range includes the host's address, ${values.hostAddr.trim()}.`);
        if (within(values.conAddr)) problems.push(`The instance range includes the console's address, ${values.conAddr.trim()}.`);
      }
    }
  }
  return { network, problems, count };
}

export interface Underlay {
  network: { vlan?: number; mtu?: number };
  problems: string[];
}

export function underlay(values: Values): Underlay | undefined {
  if (values.under === "host") return undefined;
  const network: Underlay["network"] = {};
  const vlan = wholeIn(values.underVlan, 1, 4094);
  const mtu = wholeIn(values.underMtu, 1570, 9216);
  if (vlan !== null) network.vlan = vlan;
  if (mtu !== null) network.mtu = mtu;
  return { network, problems: values.underMtu.trim() === "" ? ["Enter the underlay's MTU, 1570 or more."] : [] };
}

export function bondMembers(values: Values, machine: Machine): string[] {
  if (!values.bond) return [];
  return machine.ports.map((port) => port.mac).filter((mac) => mac !== "" && values.bondMacs[mac]);
}

export type Binding = { aggregate: { members: string[]; lacp: Values["lacp"] } } | { mac: string };

export function binding(values: Values, machine: Machine, network: "external" | "underlay"): Binding {
  const members = bondMembers(values, machine);
  if (members.length >= 2) return { aggregate: { members, lacp: values.lacp } };
  const separate = network === "external" && values.inst === "own" && values.instNic !== "";
  return { mac: separate ? values.instNic : values.nic };
}

/** The node's storage specification and its problems, from the Storage step. */
export interface Storage {
  spec: unknown;
  problems: string[];
}

export function answersDocument(values: Values, machine: Machine, storage: Storage): Schemas["Answers"] {
  const name = values.name.trim();
  const cidr = values.cidr.trim();
  const base = cidr.split("/")[0]!.split(".").slice(0, 3).join(".");
  const instance = instanceNetwork(values);
  const under = underlay(values);
  const networks: Record<string, unknown> = {
    admin: { cidr, host_private: true, infra_range: [`${base}.10`, `${base}.49`] },
  };
  if (instance) networks.external = instance.network;
  if (under) networks.underlay = under.network;
  const ntp = listOf(values.ntp);
  const console = consoleName(values);
  const datacenter: Record<string, unknown> = {
    name,
    networks,
    control_plane: { seats: 1, fault_tolerance: "none" },
    resolvers: listOf(values.resolvers),
    dorva: { enabled: true, cluster_name: name },
    clickhouse: { enabled: true },
  };
  if (ntp.length > 0) datacenter.ntp = ntp;
  if (console) datacenter.console = { name: console };
  if (values.addrMode === "fixed") datacenter.lan = hostSubnet(values);
  const node: Record<string, unknown> = {
    id: "node-a",
    eligibility: ["control-plane", "compute", "storage"],
    storage: storage.spec,
  };
  if (values.hostname.trim()) node.hostname = values.hostname.trim();
  const nics: Record<string, Binding> = {};
  if (instance) nics.external = binding(values, machine, "external");
  if (under) nics.underlay = binding(values, machine, "underlay");
  if (Object.keys(nics).length > 0) node.nics = nics;
  return { config_version: "0.12", datacenter, nodes: [node] } as unknown as Schemas["Answers"];
}

export type Area = "start" | "access" | "network" | "storage";

export interface Problem {
  area: Area;
  message: string;
  /** Blocks its step without being listed under it: it shows at its field. */
  quiet: boolean;
  field?: Field;
}

export function formProblems(values: Values, machine: Machine, storage: Storage): Problem[] {
  const problems: Problem[] = [];
  const add = (area: Area, message: string, quiet = false, field?: Field) =>
    message && problems.push({ area, message, quiet, ...(field ? { field } : {}) });
  if (!isLabel(values.name.trim()))
    add("start", "The cloud name takes lowercase letters, digits and dashes, up to 63 characters, and does not start or end with a dash.");
  add("start", hostnameProblem(values.hostname), values.hostname.trim() === "");
  if (values.access === "name" && values.console.trim() === "") add("access", "Enter the console's DNS name.", true);
  else add("access", consoleNameProblem(consoleName(values)));
  const fields = FIELDS.map((field) => [field, fieldProblem(field, values)] as const).filter(([, problem]) => problem);
  for (const [field, problem] of fields) add("network", problem, true, field);
  if (fields.length === 0) {
    for (const problem of instanceNetwork(values)?.problems ?? []) add("network", problem);
    for (const problem of underlay(values)?.problems ?? []) add("network", problem);
  }
  if (values.bond && bondMembers(values, machine).length < 2) add("network", "A bond needs two ports or more.");
  else if (values.bond && !instanceNetwork(values) && !underlay(values))
    add("network", "A bond needs a network on it. Add an instance network or put private networks on the switch, or clear Bond.");
  for (const problem of storage.problems) add("storage", problem);
  if (listOf(values.resolvers).length === 0) add("network", "Object storage needs at least one DNS server.");
  return problems;
}

/** Every change the screens make to the form's values. */
export type FormAction =
  | { type: "set"; values: Partial<Values> }
  /** A layout preset: its roles and layout, and roles no longer set by hand. */
  | { type: "preset"; preset: StoragePreset }
  | { type: "custom" }
  | { type: "role"; disk: string; role: string }
  | { type: "bond"; on: boolean }
  | { type: "member"; mac: string; on: boolean };

const ROLE_IDS = ["data", "boot", "spare", "unused"];

export function formReducer(values: Values, action: FormAction): Values {
  switch (action.type) {
    case "set":
      return { ...values, ...action.values };
    case "preset":
      return { ...values, ...action.preset, custom: false };
    case "custom":
      return { ...values, custom: true };
    case "role":
      if (!ROLE_IDS.includes(action.role)) return values;
      return { ...values, roles: { ...values.roles, [action.disk]: action.role }, preset: "" };
    case "bond": {
      // Turning the bond on starts it with the chosen port; removing it keeps the ticks.
      const none = !Object.values(values.bondMacs).some(Boolean);
      const bondMacs = action.on && none && values.nic ? { ...values.bondMacs, [values.nic]: true } : values.bondMacs;
      return { ...values, bond: action.on, bondMacs };
    }
    case "member":
      return { ...values, bondMacs: { ...values.bondMacs, [action.mac]: action.on } };
  }
}
