// The Network step: the host's and the console's addresses, the port and its bond, the DNS and
// time servers, the instance network and where tenant networks run.
import type { ReactNode } from "react";
import { bondMembers, DEFAULT_TIME_SERVER, type Field, fieldProblem, instanceNetwork, type Values } from "./form";
import { type Machine, type Port, portByMac } from "./machine";
import { speed } from "./review";
import { StepFooter, WizardFrame } from "./step-parts";
import { Choice, Section, SelectField, TextField } from "./ui";
import { useWizard } from "./wizard";

function portLabel(port: Port): string {
  if (!port.linkUp) return `${port.name} · no link`;
  const rate = speed(port.speedMbps);
  return `${port.name} · ${rate ? `${rate} · ` : ""}${port.address ?? "connected"}`;
}

/** A text field of the form, with the problem its rule gives. */
function FormField(props: {
  field: Field;
  label: string;
  placeholder?: string;
  hint?: ReactNode;
  status?: ReactNode;
  onLeave?: () => void;
}) {
  const { form, draft } = useWizard();
  return (
    <TextField
      label={props.label}
      value={draft[props.field]}
      onChange={(value) => form.set({ [props.field]: value } as Partial<Values>)}
      placeholder={props.placeholder}
      hint={props.hint}
      problem={fieldProblem(props.field, draft)}
      status={props.status}
      onLeave={props.onLeave}
    />
  );
}

/** What the network checks found of one kind, under the field it speaks about. */
function CheckStatus({ id }: { id: "dns" | "time" }) {
  const { checks } = useWizard();
  if (checks.running) return <small className="status">Asking from this machine…</small>;
  const check = checks.result?.checks.find((entry) => entry.id === id);
  // The line keeps its place while empty, so that nothing below it moves when the checks start.
  if (!check) return <small className="status" />;
  const status = check.status === "pass" ? "ok" : check.status === "fail" ? "bad" : check.status;
  return (
    <small className={`status ${status}`}>
      <span className={`icon ${status}`} aria-hidden="true">
        {status === "ok" ? "✓" : status === "bad" ? "×" : status === "warn" ? "!" : "i"}
      </span>{" "}
      {check.detail}
    </small>
  );
}

function AddressTable({ machine, values }: { machine: Machine; values: Values }) {
  const port = portByMac(machine, values.nic);
  const fixed = values.addrMode === "fixed";
  const now = port?.address;
  return (
    <table>
      <thead>
        <tr>
          <th>Address</th>
          <th>Now</th>
          <th>After the install</th>
        </tr>
      </thead>
      <tbody>
        <tr>
          <td>
            Host <small className="detail">SSH, hypervisor</small>
          </td>
          <td className="mono">{now ? `${now} on ${port!.name}` : "none"}</td>
          <td className="mono">{fixed ? values.hostAddr.trim() || "not set" : `DHCP${now ? ` (${now} now)` : ""}`}</td>
        </tr>
        <tr>
          <td>
            Console <small className="detail">web UI, API</small>
          </td>
          <td>not installed</td>
          <td className="mono">{fixed ? values.conAddr.trim() || "not set" : "DHCP, a second lease"}</td>
        </tr>
        <tr>
          <td>
            Control plane <small className="detail">internal</small>
          </td>
          <td>not installed</td>
          <td>
            <span className="mono">{values.cidr.trim()}</span> <small className="detail">not routed, never on your network</small>
          </td>
        </tr>
      </tbody>
    </table>
  );
}

function InstanceTable({ machine, values }: { machine: Machine; values: Values }) {
  const instances = instanceNetwork(values)!;
  const { network, count } = instances;
  const members = bondMembers(values, machine);
  const separate = values.inst === "own";
  const tag = network.vlan !== undefined ? ` · VLAN ${network.vlan}` : separate ? " · untagged" : " · the host's network";
  const port = portByMac(machine, separate && values.instNic ? values.instNic : values.nic);
  return (
    <table>
      <thead>
        <tr>
          <th colSpan={2}>Instance network</th>
        </tr>
      </thead>
      <tbody>
        <tr>
          <td>Subnet</td>
          <td className="mono">{(network.cidr ?? "not set") + tag}</td>
        </tr>
        <tr>
          <td>Gateway</td>
          <td className="mono">{network.gateway ?? "none"}</td>
        </tr>
        <tr>
          <td>Instance addresses</td>
          <td>
            {count > 0 ? (
              <>
                <span className="mono">
                  {values.instLo.trim()} to {values.instHi.trim()}
                </span>{" "}
                <small className="detail">{count} addresses, for instances, NAT gateways and load balancers</small>
              </>
            ) : (
              "not set"
            )}
          </td>
        </tr>
        <tr>
          <td>Port</td>
          <td className="mono">
            {members.length >= 2 ? `bond of ${members.length} ports, LACP ${values.lacp}` : (port?.name ?? "")}
          </td>
        </tr>
      </tbody>
    </table>
  );
}

export function NetworkScreen() {
  const wizard = useWizard();
  const { machine, form, draft, checks } = wizard;
  const fixed = draft.addrMode === "fixed";
  const ports = machine.ports.map((port) => ({ value: port.mac, label: portLabel(port) }));
  const leave = () => {
    if (!wizard.blocked && !checks.current) checks.run();
  };
  const asked = draft.inst === "own" || (draft.inst === "lan" && !fixed);
  // Problems of the DNS and time fields hide the checks' word on them.
  const statusOf = (field: "resolvers" | "ntp", id: "dns" | "time") =>
    fieldProblem(field, draft) ? undefined : <CheckStatus id={id} />;
  return (
    <WizardFrame>
      <h1>Network</h1>
      <p>
        The install takes two addresses on your network. One is this host's, for SSH and the hypervisor. The other is the
        console's, for the web UI and the API. The control plane's services reach each other on an internal network that
        never leaves this host.
      </p>
      <Choice
        label="Addressing"
        value={draft.addrMode}
        onChange={(addrMode) => form.set({ addrMode })}
        options={[
          { value: "dhcp", title: "DHCP", text: "Both addresses come from your DHCP server. Reserve them there, or they can change after a restart." },
          { value: "fixed", title: "Static", text: "You set both addresses. Required without DHCP, and the better choice for a host you keep." },
        ]}
      />
      {fixed && (
        <div className="fields">
          <FormField field="hostAddr" label="Host address" placeholder="192.168.1.20" />
          <FormField field="prefix" label="Prefix length" placeholder="24" hint="24 is the netmask 255.255.255.0." />
          <FormField field="gateway" label="Gateway" placeholder="192.168.1.1" hint="Empty on a network without a router." />
          <FormField field="conAddr" label="Console address" placeholder="192.168.1.21" hint="A second free address in the same subnet." />
        </div>
      )}
      <AddressTable machine={machine} values={draft} />

      <SelectField
        label="Port"
        value={draft.nic}
        options={ports}
        onChange={(nic) => form.set({ nic })}
        hint={
          <>
            The port that carries both addresses. This page reached the machine through the one selected.
            {machine.ports.length > 1 && !draft.bond && (
              <>
                {" "}
                <button type="button" className="link" onClick={() => form.dispatch({ type: "bond", on: true })}>
                  Bond ports
                </button>
              </>
            )}
          </>
        }
      />
      <FormField
        field="resolvers"
        label="DNS servers"
        hint="Taken from DHCP or the console prompt. Comma separated."
        status={statusOf("resolvers", "dns")}
        onLeave={leave}
      />
      <FormField
        field="ntp"
        label="NTP servers"
        placeholder={DEFAULT_TIME_SERVER}
        hint={`Comma separated. Empty means ${DEFAULT_TIME_SERVER}.`}
        status={statusOf("ntp", "time")}
        onLeave={leave}
      />
      {draft.bond && (
        <div className="box">
          <h3>
            Bond{" "}
            <button type="button" className="link" onClick={() => form.dispatch({ type: "bond", on: false })}>
              Remove
            </button>
          </h3>
          {machine.ports.map((port) => (
            <label key={port.mac || port.name} className="tick">
              <input
                type="checkbox"
                checked={!!draft.bondMacs[port.mac]}
                onChange={(event) => form.dispatch({ type: "member", mac: port.mac, on: event.target.checked })}
              />{" "}
              {portLabel(port)}
            </label>
          ))}
          <SelectField
            label="LACP"
            value={draft.lacp}
            onChange={(lacp) => form.set({ lacp })}
            options={[
              { value: "active", label: "Active" },
              { value: "passive", label: "Passive" },
              { value: "off", label: "Off (static bond)" },
            ]}
            hint="Set the switch ports to the same mode in one port channel before the install. A mismatch leaves the host unreachable after it restarts."
          />
        </div>
      )}

      <Section title="Instance network" note="where instances take addresses on your network">
        <Choice
          label="Instance network"
          value={draft.inst}
          onChange={(inst) => form.set({ inst })}
          options={[
            {
              value: "none",
              title: "None for now",
              text: "Instances get no address on your network: no way in, and no NAT gateway, so no way out. Add a network later in the console.",
            },
            {
              value: "lan",
              title: "This host's network",
              text: "Instances take addresses from a range you set aside in the same subnet as the host. No VLAN, nothing to change on the switch.",
            },
            { value: "own", title: "A separate network", text: "Its own subnet, usually on a VLAN. The switch port must carry that VLAN." },
          ]}
        />
        {draft.inst !== "none" && (
          <>
            {asked && (
              <>
                <FormField
                  field="instCidr"
                  label="Subnet"
                  placeholder="192.0.2.0/24"
                  hint={draft.inst === "lan" ? "The subnet this host is on. With DHCP the installer cannot read it for you." : undefined}
                />
                <FormField field="instGw" label="Gateway" placeholder="192.0.2.1" />
              </>
            )}
            {draft.inst === "own" && <FormField field="instVlan" label="VLAN ID" hint="Empty for an untagged network." />}
            {draft.inst === "own" && machine.ports.length > 1 && !draft.bond && (
              <SelectField label="Port" value={draft.instNic || draft.nic} options={ports} onChange={(instNic) => form.set({ instNic })} />
            )}
            <FormField field="instLo" label="First instance address" placeholder="192.0.2.100" />
            <FormField field="instHi" label="Last instance address" placeholder="192.0.2.200" />
            <InstanceTable machine={machine} values={draft} />
          </>
        )}
      </Section>

      <Section title="Private networks" note="traffic between instances on the networks tenants create">
        <Choice
          label="Private networks"
          value={draft.under}
          onChange={(under) => form.set({ under })}
          options={[
            { value: "host", title: "This host only", text: "Tenant networks stay inside this host. Nothing to configure on the switch." },
            {
              value: "vlan",
              title: "On the switch",
              text: "Tenant networks cross the switch. The port and the switch must pass frames of 1570 bytes or more.",
            },
          ]}
        />
        {draft.under === "vlan" && (
          <>
            <FormField field="underVlan" label="Underlay VLAN ID" hint="Empty for an untagged underlay." />
            <FormField
              field="underMtu"
              label="MTU"
              placeholder="1570"
              hint="1570 or more: 1500 for the instance's frame and 70 for the encapsulation. The install raises this port to it; the switch port must allow it."
            />
          </>
        )}
        <details>
          <summary>Advanced: internal range</summary>
          <FormField
            field="cidr"
            label="Internal range"
            hint="The control plane's internal network. Change it only if it overlaps a network this host must reach."
          />
        </details>
      </Section>
      <StepFooter step="network" />
    </WizardFrame>
  );
}
