// The Review step: the plan for this machine, the production checks, the network checks, the last
// confirmations and the install request.
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { type ReactNode, useState } from "react";
import { messageOf, nextAddress, type Schemas } from "./client";
import { useInstaller, useToken } from "./context";
import { CheckRow, download, Note } from "./frame";
import { bondMembers } from "./form";
import { keys } from "./queries";
import {
  answersFile,
  erasedDisks,
  freeBytes,
  internalName,
  missing,
  type PlanRecord,
  size,
  sizeMib,
  upperFirst,
} from "./review";
import { lowSpace } from "./sizing";
import { WizardFrame, WizardNote } from "./step-parts";
import { TextField, Tile } from "./ui";
import { useWizard } from "./wizard";

const CHECK_TITLES: Record<string, string> = {
  "machine-address": "This machine's address is in use",
  "console-address": "The console's address is in use",
  "console-lease": "The network gave the console no address",
  gateway: "The gateway does not answer",
  dns: "A DNS server does not answer",
  time: "No time server answers",
  images: "The control plane cannot be downloaded",
  "port-mtu": "A port cannot carry a network's frames",
};

function NetworkChecks() {
  const { checks, source, go } = useWizard();
  const { result, running } = checks;
  return (
    <>
      <h2>Network checks</h2>
      {running ? (
        <CheckRow status="run" title="Checking the network" detail="Up to half a minute." />
      ) : !result ? (
        <CheckRow status="wait" title="Not checked yet" detail="The answers changed since the last check." />
      ) : (
        <>
          {result.checks
            .filter((check) => check.status === "fail" || check.status === "warn")
            .map((check) => (
              <Note
                key={check.id}
                tone={check.status === "fail" ? "bad" : "warn"}
                lead={check.status === "fail" ? "Blocks install" : "Warning"}
                actions={
                  !source && (
                    <button type="button" onClick={() => go("network")}>
                      Fix on Network
                    </button>
                  )
                }
              >
                <b>{CHECK_TITLES[check.id] ?? check.title}.</b> {check.detail}
              </Note>
            ))}
          {result.checks
            .filter((check) => check.status === "pass" || check.status === "info")
            .map((check) => (
              <CheckRow key={check.id} status={check.status === "pass" ? "ok" : "info"} title={check.title} detail={check.detail} />
            ))}
        </>
      )}
      {!running && (
        <button type="button" className="link" onClick={checks.run}>
          Check again
        </button>
      )}
    </>
  );
}

function Addresses({ plan }: { plan: PlanRecord }) {
  const { source, draft, machine } = useWizard();
  const bonded = bondMembers(draft, machine).length;
  const showName = plan.consoleName && (!plan.lan || plan.lan.console !== plan.consoleName);
  return (
    <>
      <h2>Addresses</h2>
      <table>
        <thead>
          <tr>
            <th>What</th>
            <th>Address</th>
          </tr>
        </thead>
        <tbody>
          <tr>
            <td>Host</td>
            <td className="mono">{plan.lan ? `${plan.lan.host}/${plan.lan.prefix_len}` : "DHCP"}</td>
          </tr>
          <tr>
            <td>Console</td>
            <td className="mono">
              {plan.lan?.console ?? "DHCP, a second lease"}
              {showName && <small> as {plan.consoleName}</small>}
            </td>
          </tr>
          {plan.lan && (
            <tr>
              <td>Gateway</td>
              <td className="mono">{plan.lan.gateway ?? "none"}</td>
            </tr>
          )}
          <tr>
            <td>Instances</td>
            {plan.instances ? (
              <td className="mono">
                {plan.instances.range.join(" to ")}{" "}
                <small>
                  {plan.instances.count} addresses on {plan.instances.cidr}
                  {plan.instances.vlan !== undefined && `, VLAN ${plan.instances.vlan}`}
                </small>
              </td>
            ) : (
              <td className="detail">no instance network</td>
            )}
          </tr>
          {plan.instances?.nameServers && (
            <tr>
              <td>Name servers</td>
              <td className="mono">{plan.instances.nameServers.join(", ")}</td>
            </tr>
          )}
          {plan.underlay && (
            <tr>
              <td>Underlay</td>
              <td>
                {plan.underlay.vlan !== undefined ? `VLAN ${plan.underlay.vlan}` : "untagged"}
                {plan.underlay.mtu !== undefined && `, MTU ${plan.underlay.mtu}`}
              </td>
            </tr>
          )}
          {!source && bonded >= 2 && (
            <tr>
              <td>Bond</td>
              <td>
                {bonded} ports, LACP {draft.lacp}
              </td>
            </tr>
          )}
          {!source && (
            <tr>
              <td>Updates</td>
              <td>{draft.channel === "none" ? "no channel" : draft.channel}</td>
            </tr>
          )}
          {plan.internal.map((allocation) => (
            <tr key={allocation.alias}>
              <td>
                {internalName(allocation.alias)} <small>internal</small>
              </td>
              <td className="mono">{allocation.address}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </>
  );
}

function ProductionChecks() {
  const { sizing } = useWizard();
  if (sizing.length === 0) return null;
  const short = sizing.filter((row) => row.severity === "warn").length;
  const icons = { ok: "✓", warn: "!", info: "i" } as const;
  return (
    <>
      <h2>Production checks</h2>
      <p>{short > 0 ? `${short} of ${sizing.length} fall short. None of them stops the install.` : "This host meets them."}</p>
      <table>
        <thead>
          <tr>
            <th aria-label="Status" />
            <th>Check</th>
            <th>This host</th>
            <th>Production wants</th>
          </tr>
        </thead>
        <tbody>
          {sizing.map((row) => (
            <tr key={row.label}>
              <td>
                <span className={`icon ${row.severity}`} aria-hidden="true">
                  {icons[row.severity]}
                </span>
              </td>
              <td>{row.label}</td>
              <td>{row.found}</td>
              <td>{upperFirst(row.wants)}.</td>
            </tr>
          ))}
        </tbody>
      </table>
    </>
  );
}

/** What a new cloud's answers ask for that this build records and does not act on. */
function notApplied(draft: ReturnType<typeof useWizard>["draft"], checks: Schemas["PreflightResponse"] | undefined) {
  const items: ReactNode[] = [];
  if (draft.channel === "edge" && checks?.checks.some((check) => check.id === "images" && check.status === "pass"))
    items.push("The edge channel: the install uses the images on its media and records no channel. Set it afterwards with corveladm.");
  if (draft.under === "host")
    items.push(
      <>
        Private networks on this host only: on current platform images an instance cannot create its NIC without an underlay
        (zephrun#165). Choose "On the switch" until that is fixed.
      </>,
    );
  if (draft.channel === "none")
    items.push("No update channel: the install still downloads from its default channel when the media carries no images, and records it.");
  return items;
}

export function ReviewScreen() {
  const wizard = useWizard();
  const { api } = useInstaller();
  const token = useToken();
  const cache = useQueryClient();
  const { plan, notes, source, machine, draft, checks, answers } = wizard;
  const [password, setPassword] = useState("");
  const [again, setAgain] = useState("");
  const [erase, setErase] = useState(false);
  const install = useMutation({
    mutationFn: (shown: PlanRecord) => {
      const channel = !source && (draft.channel === "stable" || draft.channel === "edge") ? { channel: draft.channel } : {};
      return api.apply({ answers, plan_hash: shown.planHash, admin_nic_mac: wizard.nicMac, root_password: password, ...channel });
    },
    onSuccess: (reply, shown) => {
      nextAddress.write(shown.lan?.host ?? "");
      cache.setQueryData(keys.status(token), (status: Schemas["StatusResponse"] | undefined) => ({
        version: status?.version ?? "",
        state: reply.state,
      }));
    },
  });

  const blocking = notes.filter((note) => note.severity === "bad");
  const back = () => wizard.go(source ? "start" : "services");
  if (!plan)
    return (
      <WizardFrame>
        <h1>Review</h1>
        <p>{wizard.planning ? "Checking the plan against this machine…" : ""}</p>
        {[...blocking, ...notes.filter((note) => note.severity !== "bad")].map((note, index) => (
          <WizardNote key={index} note={note} />
        ))}
        {!source && (
          <div className="footer">
            <button type="button" onClick={back}>
              Back
            </button>
          </div>
        )}
      </WizardFrame>
    );

  const erased = erasedDisks(plan);
  const short = missing({
    blocking: blocking.length,
    planning: wizard.planning,
    checks: checks.running || !checks.current ? (checks.running ? "running" : "stale") : checks.result?.blocked ? "blocked" : "passed",
    password,
    again,
    erase,
  });
  const free = freeBytes(plan);
  const warning = free !== undefined ? lowSpace(free, plan.quotaGib, wizard.sizing) : undefined;
  const byDevice = new Map(machine.disks.map((disk) => [disk.device, disk]));
  const unapplied = source ? [] : notApplied(draft, checks.result);
  return (
    <WizardFrame>
      <h1>Review</h1>
      <p>The plan for this machine. Nothing is written until you press Erase disks and install.</p>
      {blocking.map((note, index) => (
        <WizardNote key={index} note={note} />
      ))}
      <div className="tiles">
        <Tile value={plan.storage?.usableBytes ? size(plan.storage.usableBytes) : "?"} label="usable storage" />
        <Tile value={String(plan.storage?.toleratesDiskFailures ?? "?")} label="disk failures survived" />
        <Tile value={sizeMib(plan.controlPlaneMib)} label="control plane memory" />
        <Tile value={sizeMib(Math.max(0, machine.memoryMib - plan.controlPlaneMib))} label="memory for instances" />
      </div>
      <ProductionChecks />
      <h2>Disks that will be erased</h2>
      <table>
        <thead>
          <tr>
            <th>Disk</th>
            <th>Serial</th>
            <th>Size</th>
            <th>Pool</th>
          </tr>
        </thead>
        <tbody>
          {erased.map((disk) => {
            const found = byDevice.get(disk.device);
            return (
              <tr key={disk.device + disk.pool}>
                <td className="mono">{disk.device}</td>
                <td className="mono">{found?.serial ?? ""}</td>
                <td>{found ? size(found.sizeBytes) : ""}</td>
                <td>{disk.pool}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {free !== undefined && (
        <p>
          Of {size(plan.storage!.usableBytes!)} usable, swap reserves {size(plan.swapMib! * 2 ** 20)} and the crash dump{" "}
          {size(plan.dumpMib! * 2 ** 20)}. <b>{size(free)}</b> is left for the control plane, images and instances.
        </p>
      )}
      {warning && (
        <Note tone="warn" lead="Warning">
          <b>{warning.headline}</b> {warning.rest}
        </Note>
      )}
      <Addresses plan={plan} />
      <NetworkChecks />
      {notes
        .filter((note) => note.severity !== "bad" && !note.production)
        .map((note, index) => (
          <WizardNote key={index} note={note} />
        ))}
      {unapplied.length > 0 && (
        <Note tone="warn" lead="Not applied">
          <b>This build of the installer records these answers and does not act on them.</b>
          <ul>
            {unapplied.map((item, index) => (
              <li key={index}>{item}</li>
            ))}
          </ul>
        </Note>
      )}
      <TextField label="Root password" type="password" autoComplete="new-password" value={password} onChange={setPassword} />
      <TextField label="Root password again" type="password" autoComplete="new-password" value={again} onChange={setAgain} />
      <label className="tick">
        <input type="checkbox" checked={erase} onChange={(event) => setErase(event.target.checked)} /> Erase the {erased.length}{" "}
        disks listed above.
      </label>
      <p>
        Answers fingerprint <span className="accent mono">{plan.fingerprint}</span>
      </p>
      <details>
        <summary>Full plan</summary>
        <pre className="mono preview">{plan.preview}</pre>
      </details>
      <div className="alert" role="alert">
        {install.isError ? messageOf(install.error) : ""}
      </div>
      {short.length > 0 && <p className="reason">Before you can install: {short.join("; ")}.</p>}
      <div className="footer">
        <button type="button" onClick={back}>
          Back
        </button>
        <button
          type="button"
          onClick={() => {
            const file = answersFile(plan.fingerprint, answers);
            download(file.name, file.text);
          }}
        >
          Download answers
        </button>
        <button
          type="button"
          className="danger"
          disabled={short.length > 0 || install.isPending}
          onClick={() => install.mutate(plan)}
        >
          Erase disks and install
        </button>
      </div>
    </WizardFrame>
  );
}
