// The Storage step: the zones layout from a preset or by hand, the pools it makes, the capacity
// and the zpool commands.
import { Note } from "./frame";
import { size } from "./review";
import { lowSpace } from "./sizing";
import { StepFooter, StepNotes, WizardFrame } from "./step-parts";
import {
  type Capacity,
  capacity,
  count,
  LAYOUTS,
  poolRows,
  type Preset,
  presetCells,
  type Role,
  ROLES,
  roleLabel,
  zpoolCommands,
} from "./storage";
import { Mono, Section, SelectField } from "./ui";
import { useWizard } from "./wizard";

function LayoutTable() {
  const wizard = useWizard();
  const { draft, machine } = wizard;
  const row = (preset: Preset) => {
    const chosen = !draft.custom && draft.preset === preset.id;
    const cells = preset.ok ? presetCells(preset) : undefined;
    return (
      <tr
        key={preset.id}
        className={`${preset.ok ? "pickable" : "muted"}${chosen ? " chosen" : ""}`}
        onClick={() => preset.ok && wizard.applyPreset(preset.id)}
      >
        <td>
          <input
            type="radio"
            name="layout-preset"
            aria-label={preset.title}
            checked={chosen}
            disabled={!preset.ok}
            onChange={() => wizard.applyPreset(preset.id)}
          />
        </td>
        <td>
          <b>{preset.title}</b>
          {preset.recommended && <span className="tag">Recommended</span>}
          <div className="detail">{preset.pitch}</div>
        </td>
        {cells ? (
          <>
            <td>
              {cells.vdevs}
              {cells.leftOut && <div className="detail">{cells.leftOut}</div>}
            </td>
            <td>
              <b>{size(preset.usableBytes)}</b>
            </td>
            <td>{cells.survives}</td>
            <td>
              {cells.bootsFrom}
              {cells.bootNote && <div className="detail">{cells.bootNote}</div>}
            </td>
          </>
        ) : (
          <td colSpan={4} className="detail">
            Needs {preset.needed} disks. This machine has {machine.disks.length}.
          </td>
        )}
      </tr>
    );
  };
  return (
    <table className="layouts">
      <thead>
        <tr>
          <th />
          <th>zones layout</th>
          <th>Vdevs</th>
          <th>Usable</th>
          <th>Survives</th>
          <th>Boots from</th>
        </tr>
      </thead>
      <tbody>{wizard.presets.map(row)}</tbody>
    </table>
  );
}

function Pools() {
  const { machine, storage } = useWizard();
  return (
    <table className="pools">
      <tbody>
        {poolRows(machine.disks, storage).map((row, index) => (
          <tr key={index} className={`pool-${row.kind}`}>
            <td className={`mono indent-${row.indent}`}>{row.name}</td>
            <td className="mono">{row.size}</td>
            <td className="detail">{row.note}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function CapacityView({ found }: { found: Capacity }) {
  const { machine, plan, sizing } = useWizard();
  const warning = found.planned ? lowSpace(found.free, plan?.quotaGib ?? 0, sizing) : undefined;
  return (
    <>
      <div className="capacity" role="img" aria-label="Capacity">
        {found.parts.map((part, index) => (
          <span key={index} className={`part ${part.kind}`} style={{ width: `${part.share * 100}%` }} />
        ))}
      </div>
      <ul className="legend">
        {found.parts.map((part, index) => (
          <li key={index}>
            <span className={`swatch ${part.kind}`} aria-hidden="true" /> <b>{size(part.bytes)}</b> {part.label}
          </li>
        ))}
      </ul>
      {found.planned && found.swap < machine.memoryMib * 2 ** 20 && (
        <p className="detail">
          Swap is {size(found.swap)}, less than this machine's {size(machine.memoryMib * 2 ** 20)} of memory, so that it does not
          take the pool. Both volumes are reserved in full.
        </p>
      )}
      {warning && (
        <Note tone="warn" lead="Warning">
          <b>{warning.headline}</b> {warning.rest}
        </Note>
      )}
    </>
  );
}

function DisksTable() {
  const { machine, draft, form } = useWizard();
  return (
    <table>
      <thead>
        <tr>
          {["#", "Device", "Model", "Type", "Serial", "Size", "In a pool now", "Role"].map((title) => (
            <th key={title}>{title}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {machine.disks.map((disk, index) => {
          const role = (draft.roles[disk.id] ?? "unused") as Role;
          return (
            <tr key={disk.id}>
              <td>{index + 1}</td>
              <td className="mono">{disk.device}</td>
              <td>{disk.model}</td>
              <td>{[disk.bus, disk.ssd === undefined ? "" : disk.ssd ? "SSD" : "HDD"].filter(Boolean).join(" ")}</td>
              <td className="mono">{disk.serial}</td>
              <td>{disk.sizeBytes ? size(disk.sizeBytes) : "?"}</td>
              <td>{disk.inPool ? "yes" : <span className="detail">no</span>}</td>
              <td>
                {draft.custom ? (
                  <select
                    aria-label={`Role of disk ${index + 1}`}
                    value={role}
                    onChange={(event) => form.dispatch({ type: "role", disk: disk.id, role: event.target.value })}
                  >
                    {ROLES.map((entry) => (
                      <option key={entry.id} value={entry.id}>
                        {entry.label}
                      </option>
                    ))}
                  </select>
                ) : (
                  <span className="mono">{roleLabel(role)}</span>
                )}
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

export function StorageScreen() {
  const wizard = useWizard();
  const { machine, storage, draft, form, plan, notes } = wizard;
  if (machine.disks.length === 0)
    return (
      <WizardFrame>
        <h1>Storage</h1>
        <p>This machine has no disk to install on.</p>
        <StepFooter step="storage" />
      </WizardFrame>
    );
  const raw = machine.disks.reduce((sum, disk) => sum + disk.sizeBytes, 0);
  const found = capacity(machine.disks, storage, {
    usableBytes: plan?.storage?.usableBytes,
    swapMib: plan?.swapMib,
    dumpMib: plan?.dumpMib,
  });
  const blocked = notes.some((note) => note.step === "storage" && note.severity === "bad");
  const commands = blocked ? [] : zpoolCommands(machine.disks, storage.spec);
  return (
    <WizardFrame>
      <h1>Storage</h1>
      <p>
        The layout of <Mono>zones</Mono>, the ZFS pool that holds the control plane, images and instance disks. This machine has{" "}
        {count(machine.disks.length, "disk")}, {size(raw)} raw. Every disk given a role is erased.
      </p>
      <Section title="Layout">
        <LayoutTable />
      </Section>
      <Section title="Pools" note="as zpool status will list them">
        <Pools />
      </Section>
      <StepNotes step="storage" />
      {found && (
        <Section title="Capacity">
          <CapacityView found={found} />
        </Section>
      )}
      <Section title="Disks">
        <DisksTable />
      </Section>
      {draft.custom ? (
        <SelectField
          label="zones layout"
          value={draft.layout}
          options={LAYOUTS.map((layout) => ({ value: layout.id, label: layout.label }))}
          onChange={(layout) => form.set({ layout })}
          hint="The machine boots from zones when zones is mirrors or a single disk. Any other layout needs one or two disks in bpool. A hot spare needs a boot pool as well."
        />
      ) : (
        <p>
          <button type="button" className="link" onClick={() => form.dispatch({ type: "custom" })}>
            Assign each disk's role by hand
          </button>{" "}
          <small className="detail">for a boot pool, hot spares, or disks to leave alone</small>
        </p>
      )}
      {commands.length > 0 && (
        <details open>
          <summary>zpool commands for this layout</summary>
          <pre className="mono commands">{commands.join("\n")}</pre>
        </details>
      )}
      <StepFooter step="storage" notes={false} />
    </WizardFrame>
  );
}
