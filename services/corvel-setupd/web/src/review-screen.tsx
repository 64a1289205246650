// The review of a whole answers document, such as the one that came with the install media: its
// plan, the network checks, the last confirmations and the install request.
import { keepPreviousData, useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { messageOf, nextAddress, type Schemas } from "./client";
import { useInstaller, useToken } from "./context";
import { CheckRow, download, Frame, Note } from "./frame";
import type { Machine } from "./machine";
import { keys } from "./queries";
import { answersFile, erasedDisks, freeBytes, internalName, missing, type Note as PlanNote, planNotes, planRecord, size, upperFirst } from "./review";

export interface Source {
  name: string;
  document: Schemas["Answers"];
}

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

const LEADS = { bad: "Blocks install", warn: "Warning", info: undefined } as const;

function PlanNoteBox({ note }: { note: PlanNote }) {
  return (
    <Note tone={note.severity === "info" ? undefined : note.severity} lead={LEADS[note.severity]}>
      {upperFirst(note.message)}
      {note.code && note.severity !== "info" && <code className="code"> {note.code}</code>}
    </Note>
  );
}

function useChecks(text: string, answers: Schemas["Answers"]) {
  const { api } = useInstaller();
  return useQuery({
    queryKey: ["checks", text, null],
    queryFn: (): Promise<Schemas["PreflightResponse"]> =>
      api.preflight({ answers, admin_nic_mac: null }).catch((error: unknown) => ({
        blocked: false,
        checks: [{ id: "unreachable", title: "The checks could not run", status: "warn", detail: messageOf(error) }],
      })),
    retry: false,
    gcTime: 5 * 60_000,
  });
}

export function Review({ source, machine, onBack }: { source: Source; machine: Machine; onBack: () => void }) {
  const { api } = useInstaller();
  const token = useToken();
  const cache = useQueryClient();
  const text = JSON.stringify(source.document);
  const planned = useQuery({
    queryKey: ["plan", text],
    queryFn: () => api.plan(source.document).then(planRecord),
    retry: false,
    staleTime: 0,
    gcTime: 0,
    placeholderData: keepPreviousData,
  });
  const checks = useChecks(text, source.document);
  const [password, setPassword] = useState("");
  const [again, setAgain] = useState("");
  const [erase, setErase] = useState(false);
  const plan = planned.data;
  const install = useMutation({
    mutationFn: () =>
      api.apply({ answers: source.document, plan_hash: plan!.planHash, admin_nic_mac: null, root_password: password }),
    onSuccess: (reply) => {
      nextAddress.write(plan?.lan?.host ?? "");
      cache.setQueryData(keys.status(token), (status: Schemas["StatusResponse"] | undefined) => ({
        version: status?.version ?? "",
        state: reply.state,
      }));
    },
  });

  const notes = planNotes(plan, planned.isError ? messageOf(planned.error) : undefined);
  const blocking = notes.filter((note) => note.severity === "bad");
  const planning = planned.isFetching;
  const result = checks.data;
  const running = checks.isFetching;
  const erased = plan ? erasedDisks(plan) : [];
  const short = missing({
    blocking: blocking.length,
    planning,
    checks: running || !result ? (running ? "running" : "stale") : result.blocked ? "blocked" : "passed",
    password,
    again,
    erase,
  });
  const cloud = (source.document as { datacenter?: { name?: string } }).datacenter?.name ?? "";
  const side = (
    <>
      <h2>Summary</h2>
      <dl>
        <dt>Answers</dt>
        <dd>{source.name === "media" ? "install media" : source.name}</dd>
        <dt>Cloud</dt>
        <dd>{cloud}</dd>
      </dl>
      {(planning || running) && <p>Checking…</p>}
    </>
  );

  if (!plan)
    return (
      <Frame step="review" side={side}>
        <h1>Review</h1>
        {planning && <p>Checking the plan against this machine…</p>}
        {[...blocking, ...notes.filter((note) => note.severity !== "bad")].map((note, index) => (
          <PlanNoteBox key={index} note={note} />
        ))}
      </Frame>
    );

  const free = freeBytes(plan);
  const byDevice = new Map(machine.disks.map((disk) => [disk.device, disk]));
  return (
    <Frame step="review" side={side}>
      <h1>Review</h1>
      <p>The plan for this machine. Nothing is written until you press Erase disks and install.</p>
      {blocking.map((note, index) => (
        <PlanNoteBox key={index} note={note} />
      ))}
      <div className="tiles">
        <Tile value={plan.storage?.usableBytes ? size(plan.storage.usableBytes) : "?"} label="usable storage" />
        <Tile value={String(plan.storage?.toleratesDiskFailures ?? "?")} label="disk failures survived" />
        <Tile value={size(plan.controlPlaneMib * 2 ** 20)} label="control plane memory" />
        <Tile value={size(Math.max(0, machine.memoryMib - plan.controlPlaneMib) * 2 ** 20)} label="memory for instances" />
      </div>
      <h2>Disks that will be erased</h2>
      <table>
        <thead>
          <tr><th>Disk</th><th>Serial</th><th>Size</th><th>Pool</th></tr>
        </thead>
        <tbody>
          {erased.map((disk) => (
            <tr key={disk.device + disk.pool}>
              <td className="mono">{disk.device}</td>
              <td className="mono">{byDevice.get(disk.device)?.serial}</td>
              <td>{size(byDevice.get(disk.device)?.sizeBytes ?? 0)}</td>
              <td>{disk.pool}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {free !== undefined && (
        <p>
          Of {size(plan.storage!.usableBytes!)} usable, swap reserves {size(plan.swapMib! * 2 ** 20)} and the crash dump{" "}
          {size(plan.dumpMib! * 2 ** 20)}. <b>{size(free)}</b> is left for the control plane, images and instances.
        </p>
      )}
      <h2>Addresses</h2>
      <table>
        <thead>
          <tr><th>What</th><th>Address</th></tr>
        </thead>
        <tbody>
          <tr><td>Host</td><td className="mono">{plan.lan ? `${plan.lan.host}/${plan.lan.prefix_len}` : "DHCP"}</td></tr>
          <tr>
            <td>Console</td>
            <td className="mono">
              {plan.lan?.console ?? "DHCP, a second lease"}
              {plan.consoleName && plan.consoleName !== plan.lan?.console && <small> as {plan.consoleName}</small>}
            </td>
          </tr>
          {plan.lan && <tr><td>Gateway</td><td className="mono">{plan.lan.gateway ?? "none"}</td></tr>}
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
            <tr><td>Name servers</td><td className="mono">{plan.instances.nameServers.join(", ")}</td></tr>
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
          {plan.internal.map((allocation) => (
            <tr key={allocation.alias}>
              <td>{internalName(allocation.alias)} <small>internal</small></td>
              <td className="mono">{allocation.address}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <h2>Network checks</h2>
      {running ? (
        <CheckRow status="run" title="Checking the network" detail="Up to half a minute." />
      ) : !result ? (
        <CheckRow status="wait" title="Not checked yet" detail="The answers changed since the last check." />
      ) : (
        <>
          {result.checks.filter((check) => check.status === "fail" || check.status === "warn").map((check) => (
            <Note key={check.id} tone={check.status === "fail" ? "bad" : "warn"} lead={check.status === "fail" ? "Blocks install" : "Warning"}>
              <b>{CHECK_TITLES[check.id] ?? check.title}.</b> {check.detail}
            </Note>
          ))}
          {result.checks.filter((check) => check.status === "pass" || check.status === "info").map((check) => (
            <CheckRow key={check.id} status={check.status === "pass" ? "ok" : "info"} title={check.title} detail={check.detail} />
          ))}
        </>
      )}
      {!running && (
        <button type="button" className="link" onClick={() => void checks.refetch()}>
          Check again
        </button>
      )}
      {notes.filter((note) => note.severity !== "bad").map((note, index) => (
        <PlanNoteBox key={index} note={note} />
      ))}
      <label className="field">
        <span>Root password</span>
        <input type="password" autoComplete="new-password" value={password} onChange={(event) => setPassword(event.target.value)} />
      </label>
      <label className="field">
        <span>Root password again</span>
        <input type="password" autoComplete="new-password" value={again} onChange={(event) => setAgain(event.target.value)} />
      </label>
      <label>
        <input type="checkbox" checked={erase} onChange={(event) => setErase(event.target.checked)} /> Erase the {erased.length} disks
        listed above.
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
        <button type="button" onClick={onBack}>
          Back
        </button>
        <button
          type="button"
          onClick={() => {
            const file = answersFile(plan.fingerprint, source.document);
            download(file.name, file.text);
          }}
        >
          Download answers
        </button>
        <button type="button" className="danger" disabled={short.length > 0 || install.isPending} onClick={() => install.mutate()}>
          Erase disks and install
        </button>
      </div>
    </Frame>
  );
}

function Tile({ value, label }: { value: string; label: string }) {
  return (
    <div className="tile">
      <div className="value mono">{value}</div>
      <small>{label}</small>
    </div>
  );
}
