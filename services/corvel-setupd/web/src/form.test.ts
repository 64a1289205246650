import { describe, expect, it } from "vitest";
import {
  answersDocument,
  BUILT_IN,
  consoleName,
  consoleNameProblem,
  type Field,
  fieldProblem,
  formProblems,
  hostnameProblem,
  instanceNetwork,
  suggestedValues,
  type Values,
} from "./form";
import { machineOf } from "./machine";

const machine = machineOf({
  identity: { manufacturer: "QEMU", product: "Standard PC" },
  memory_mib: 65536,
  nics: [
    { name: "e1000g0", mac: "02:00:00:00:00:01", link_up: true, ip4addrs: ["0.0.0.0"] },
    { name: "e1000g1", mac: "02:00:00:00:00:02", link_up: true, ip4addrs: ["192.0.2.20"] },
  ],
  disks: [
    { device: "c1t0d0", serial: "S1", size_bytes: 1e12 },
    { device: "c2t0d0", removable: true, pool_member: true },
  ],
});
const storage = { spec: { zones: "mirror" }, problems: [] };
const form = (changes: Partial<Values>): Values => ({ ...BUILT_IN, resolvers: "192.0.2.1", ...changes });
const fixed = (changes: Partial<Values> = {}) =>
  form({ addrMode: "fixed", hostAddr: "192.0.2.20", prefix: "24", gateway: "192.0.2.1", conAddr: "192.0.2.21", ...changes });

describe("the machine", () => {
  it("reads the facts as the form needs them", () => {
    expect(machine.hardware).toBe("Virtual machine");
    expect(machine.ports.map((port) => port.address)).toEqual([undefined, "192.0.2.20"]);
    expect(machine.disks.map((disk) => disk.id)).toEqual(["S1"]);
    expect(machine.disksInPools).toBe(1);
  });
});

describe("suggested values", () => {
  const lease = (gateway: string, address = "192.0.2.20") => ({
    resolvers: ["192.0.2.53", "192.0.2.54"],
    network: { address, prefix_len: 24, gateway, fixed: false, mac: "02:00:00:00:00:09" },
  });

  it.each([
    ["192.0.2.1", "192.0.2.20", "192.0.2.21"],
    ["192.0.2.21", "192.0.2.20", ""],
    ["192.0.2.1", "192.0.2.255", ""],
  ])("with gateway %s and host %s suggest the console at %j", (gateway, address, console) => {
    expect(suggestedValues(machine, lease(gateway, address)).conAddr).toBe(console);
  });

  it("take the lease's port, addresses and resolvers, and the first port with an address without one", () => {
    const values = suggestedValues(machine, lease("192.0.2.1"));
    expect([values.nic, values.hostAddr, values.prefix, values.resolvers]).toEqual([
      "02:00:00:00:00:09", "192.0.2.20", "24", "192.0.2.53, 192.0.2.54",
    ]);
    expect(suggestedValues(machine, undefined).nic).toBe("02:00:00:00:00:02");
  });
});

describe("field rules", () => {
  it.each<[Field, Partial<Values>, string]>([
    ["cidr", { cidr: "10.250.99.7/24" }, "10.250.99.7/24 is an address inside 10.250.99.0/24. Enter the subnet itself."],
    ["cidr", { cidr: "10.250.99.0/31" }, "The prefix length is a number from 8 to 30."],
    ["cidr", { cidr: "10.250.99.0" }, '"10.250.99.0" is not a subnet. An IPv4 address and a prefix length, for example 10.250.99.0/24.'],
    ["resolvers", { resolvers: "192.0.2.1, 192.0.2.256" }, '"192.0.2.256" is not an IPv4 address. Four numbers from 0 to 255, for example 192.0.2.10.'],
    ["ntp", { ntp: "x.1" }, '"x.1" is not a host name or an IPv4 address.'],
    ["ntp", { ntp: "time.example.net. 192.0.2.9" }, ""],
    ["gateway", fixed({ gateway: "198.51.100.1" }), "198.51.100.1 is not in the host's subnet."],
    ["gateway", fixed({ gateway: "192.0.2.20" }), "The gateway is the host's own address."],
    ["conAddr", fixed({ conAddr: "192.0.2.20" }), "The console needs an address of its own, different from the host's."],
    ["conAddr", fixed({ conAddr: "192.0.2.1" }), "That is the gateway's address."],
    ["gateway", form({ gateway: "nonsense" }), ""],
    ["instVlan", form({ inst: "own", instVlan: "4095" }), "A VLAN ID is a number from 1 to 4094."],
    ["underMtu", form({ under: "vlan", underMtu: "1500" }), "The MTU is a number from 1570 to 9216."],
  ])("%s of %j", (field, changes, problem) => {
    expect(fieldProblem(field, form(changes))).toBe(problem);
  });

  it.each([
    ["", "Enter a host name."],
    ["node.example", "Enter the short host name, without a domain. The install sets the host's DNS domain to local."],
    ["Node-1", "Use lowercase letters in the host name."],
    ["-node", "A host name takes letters, digits and dashes, and does not start or end with a dash."],
    ["12", "A host name of digits alone reads as a number or an address. Add a letter."],
    ["localhost", "localhost is taken. Choose another host name."],
    ["node-1", ""],
  ])("the host name %j", (hostname, problem) => {
    expect(hostnameProblem(hostname)).toBe(problem);
  });

  it("names the console by its .local label or by the name given", () => {
    expect(consoleName(form({ localName: " " }))).toBe("corvel.local");
    expect(consoleNameProblem("a.b.local")).toMatch(/^A .local name has one label before it, for example /);
    expect(consoleNameProblem("192.0.2.300")).toBe("The console name looks like an address but is not a valid IPv4 address.");
    expect(consoleNameProblem("console.example.net")).toBe("");
  });
});

describe("the instance network", () => {
  it("on this host's network takes the host's subnet, and asks for it first", () => {
    expect(instanceNetwork(fixed({ inst: "lan", instLo: "192.0.2.100", instHi: "192.0.2.200" }))!.network).toEqual({
      cidr: "192.0.2.0/24",
      gateway: "192.0.2.1",
      provisionable: ["192.0.2.100", "192.0.2.200"],
    });
    expect(instanceNetwork(fixed({ inst: "lan", hostAddr: "", instLo: "192.0.2.100", instHi: "192.0.2.200" }))!.problems).toEqual([
      "Set the host's static address first; the instance network takes its subnet.",
    ]);
  });

  it("names each address that its range takes, in order", () => {
    const network = instanceNetwork(fixed({ inst: "lan", instLo: "192.0.2.1", instHi: "192.0.2.30" }))!;
    expect(network.problems).toEqual([
      "The instance range includes the gateway, 192.0.2.1.",
      "The instance range includes the host's address, 192.0.2.20.",
      "The instance range includes the console's address, 192.0.2.21.",
    ]);
    expect(network.count).toBe(30);
  });

  it("refuses a range that ends before it starts or leaves its subnet", () => {
    const own = { inst: "own" as const, instCidr: "198.51.100.0/24", instGw: "198.51.100.1" };
    expect(instanceNetwork(form({ ...own, instLo: "198.51.100.9", instHi: "198.51.100.8" }))!.problems).toEqual([
      "The instance range ends before it starts.",
    ]);
    expect(instanceNetwork(form({ ...own, instLo: "198.51.100.9", instHi: "198.51.101.8" }))!.problems).toEqual([
      "The instance range is outside 198.51.100.0/24.",
    ]);
  });
});

describe("form problems", () => {
  it("hold back the networks' own problems while a field has one", () => {
    const problems = formProblems(form({ inst: "own", instVlan: "0" }), machine, storage);
    expect(problems.filter((problem) => problem.area === "network").map((problem) => problem.field ?? problem.message)).toEqual([
      "instVlan",
    ]);
  });

  it("refuse a bond of one port, whose networks then bind to the chosen port", () => {
    const values = form({ bond: true, bondMacs: { "02:00:00:00:00:01": true }, under: "vlan", nic: "02:00:00:00:00:01" });
    expect(formProblems(values, machine, storage).map((problem) => problem.message)).toContain("A bond needs two ports or more.");
    expect((answersDocument(values, machine, storage) as any).nodes[0].nics).toEqual({ underlay: { mac: "02:00:00:00:00:01" } });
  });

  it("block the start quietly until a host name is typed, and ask for a DNS server", () => {
    const problems = formProblems({ ...BUILT_IN }, machine, storage);
    expect(problems).toContainEqual({ area: "start", message: "Enter a host name.", quiet: true });
    expect(problems.at(-1)!.message).toBe("Object storage needs at least one DNS server.");
  });
});

it("builds the document of the built-in values", () => {
  expect(answersDocument(form({ hostname: "node-1" }), machine, storage)).toEqual({
    config_version: "0.12",
    datacenter: {
      name: "homelab",
      networks: { admin: { cidr: "10.250.99.0/24", host_private: true, infra_range: ["10.250.99.10", "10.250.99.49"] } },
      control_plane: { seats: 1, fault_tolerance: "none" },
      resolvers: ["192.0.2.1"],
      dorva: { enabled: true, cluster_name: "homelab" },
      clickhouse: { enabled: true },
      console: { name: "corvel.local" },
    },
    nodes: [{ id: "node-a", eligibility: ["control-plane", "compute", "storage"], storage: { zones: "mirror" }, hostname: "node-1" }],
  });
});
