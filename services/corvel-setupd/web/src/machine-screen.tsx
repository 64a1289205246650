// The This machine step: what the installer found, and how it measures against the install.
import { CheckRow } from "./frame";
import type { Status } from "./progress";
import { sizeMib, speed } from "./review";
import { StepFooter, WizardFrame } from "./step-parts";
import { Tile } from "./ui";
import { useWizard } from "./wizard";

interface Row {
  status: Status;
  label: string;
  text: string;
}

const NO_DISKS =
  "This machine shows no disks. If it has disks, check the firmware setup: a storage mode of RAID On or Intel VMD hides them. Change it to AHCI or NVMe, then start the installer again.";

export function MachineScreen() {
  const { machine, plan, notes, sizing, rereadMachine } = useWizard();
  const connected = machine.ports.filter((port) => port.linkUp);
  const controlPlane = plan?.controlPlaneMib ?? 0;
  const low = machine.memoryMib < 16384;
  const rows: Row[] = [
    {
      status: low ? "warn" : "ok",
      label: "Memory",
      text:
        sizeMib(machine.memoryMib) +
        (controlPlane > 0 ? `. The control plane takes about ${sizeMib(controlPlane)}; the rest runs instances.` : "") +
        (low ? " Less than 16 GiB leaves little room for instances." : ""),
    },
    {
      status: "ok",
      label: "Processor",
      text: (machine.threads ? `${machine.threads} threads` : "Thread count unknown") + (machine.cpuModel ? `, ${machine.cpuModel}` : ""),
    },
    {
      status: connected.some((port) => port.address) ? "ok" : "bad",
      label: "Network",
      text:
        connected.length === 0
          ? "No connected port."
          : connected
              .map((port) => `${port.name} up${port.speedMbps ? ` at ${speed(port.speedMbps)}` : ""}${port.address ? `, address ${port.address}` : ""}`)
              .join("; "),
    },
    machine.disks.length === 0
      ? { status: "bad", label: "Disks", text: notes.find((note) => note.code === "installer/no-disks")?.message ?? NO_DISKS }
      : machine.disks.some((disk) => disk.inPool)
        ? { status: "warn", label: "Disks", text: `${machine.disks.length} found, ${machine.disks.filter((disk) => disk.inPool).length} in a pool now` }
        : { status: "ok", label: "Disks", text: `${machine.disks.length} found, none in a pool` },
  ];
  if (machine.platform) rows.push({ status: "ok", label: "Platform", text: `Vesprix ${machine.platform}` });
  for (const note of notes)
    if (note.step === "machine" && !note.production)
      rows.push({ status: note.severity, label: "Install", text: note.message });
  // A production row that falls short turns its check row into a warning that says what production wants.
  for (const short of sizing.filter((entry) => entry.step === "machine" && entry.severity === "warn")) {
    const row = rows.find((entry) => entry.label === (short.label === "Network port" ? "Network" : short.label));
    if (!row) continue;
    if (row.status === "ok") row.status = "warn";
    row.text = `${row.text.split(" Less than 16 GiB")[0]!.replace(/\.$/, "")}. Production wants ${short.wants}.`;
  }
  return (
    <WizardFrame>
      <h1>This machine</h1>
      <p>What the installer found on this machine. Nothing on it has been changed.</p>
      <div className="tiles">
        <Tile value={sizeMib(machine.memoryMib)} label="memory" />
        <Tile value={machine.threads ? String(machine.threads) : "?"} label="threads" />
        <Tile value={String(machine.disks.length)} label="disks" />
        <Tile value={`${connected.length} of ${machine.ports.length}`} label="ports connected" />
      </div>
      <p className="detail">
        {machine.hardware}
        {machine.serverUuid && ` · ${machine.serverUuid}`}
      </p>
      {rows.map((row, index) => (
        <CheckRow key={index} status={row.status} title={row.label} detail={row.text} />
      ))}
      <button type="button" className="link" onClick={rereadMachine}>
        Read the machine again
      </button>
      <StepFooter step="machine" notes={false} />
    </WizardFrame>
  );
}
