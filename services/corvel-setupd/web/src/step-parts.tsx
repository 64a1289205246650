// What every wizard step shares: the frame with its summary, the notes with their actions and the
// footer that leads on.
import { Fragment, type ReactNode } from "react";
import { Frame, Note } from "./frame";
import { portByMac } from "./machine";
import { type Note as WizardNoteRecord, upperFirst } from "./review";
import { BACK, footerState, memoryBar, NEXT, stepLabel, summaryRows, type WizardStep } from "./steps";
import { usablePreset } from "./storage";
import { useWizard } from "./wizard";

const LEADS = { bad: "Blocks install", warn: "Warning", info: undefined } as const;

/** A note of the wizard, with the buttons that mend it where the form can. */
export function WizardNote({ note }: { note: WizardNoteRecord }) {
  const wizard = useWizard();
  const actions: ReactNode[] = [];
  if (note.severity === "bad" && !wizard.source) {
    if (note.code === "resolve/bootable-zones-shape") {
      if (usablePreset(wizard.machine.disks, wizard.draft.layout))
        actions.push(
          <button key="boot" type="button" onClick={() => wizard.applyPreset(wizard.draft.layout)}>
            Add a boot pool
          </button>,
        );
      actions.push(
        <button key="mirror" type="button" onClick={() => wizard.applyPreset("mirror")}>
          Use mirrors
        </button>,
      );
    }
    if (note.step !== wizard.step && note.step !== "review") {
      const step = note.step as WizardStep;
      actions.push(
        <button key="fix" type="button" onClick={() => wizard.go(step)}>
          Fix on {stepLabel(step)}
        </button>,
      );
    }
  }
  return (
    <Note
      tone={note.severity === "info" ? undefined : note.severity}
      lead={LEADS[note.severity]}
      actions={actions.length > 0 ? actions : undefined}
    >
      {upperFirst(note.message)}
      {note.code && note.severity !== "info" && <code className="code"> {note.code}</code>}
    </Note>
  );
}

/** The notes of this step that are not shown at their fields. */
export function StepNotes({ step }: { step: WizardStep }) {
  const { notes } = useWizard();
  return (
    <>
      {notes
        .filter((note) => note.step === step && !note.quiet)
        .map((note, index) => (
          <WizardNote key={index} note={note} />
        ))}
    </>
  );
}

/** Back, the button that leads on, and why it cannot yet. */
export function StepFooter(props: { step: WizardStep; next?: string; notes?: boolean }) {
  const wizard = useWizard();
  const back = BACK[props.step];
  const next = NEXT[props.step]!;
  const { disabled, reason } = footerState(props.step, wizard.draft, wizard.notes, wizard.problems, !wizard.source);
  return (
    <>
      {props.notes !== false && <StepNotes step={props.step} />}
      <div className="footer">
        {back && (
          <button type="button" onClick={() => wizard.go(back)}>
            Back
          </button>
        )}
        <button type="button" className="primary" disabled={disabled} onClick={() => wizard.go(next)}>
          {props.next ?? "Continue"}
        </button>
        <span className="reason">{reason}</span>
      </div>
    </>
  );
}

function Summary() {
  const wizard = useWizard();
  const { source, plan } = wizard;
  const rows: [string, string][] = source
    ? [
        ["Answers", source.name === "media" ? "install media" : source.name],
        ["Cloud", (source.document as { datacenter?: { name?: string } }).datacenter?.name ?? ""],
      ]
    : summaryRows(wizard.draft, wizard.storage, plan);
  const memory = memoryBar(wizard.machine, plan);
  return (
    <>
      <h2>Summary</h2>
      <dl>
        {rows.map(([term, value]) => (
          <Fragment key={term}>
            <dt>{term}</dt>
            <dd>{value}</dd>
          </Fragment>
        ))}
      </dl>
      {memory && (
        <div className="memory">
          <span className="detail">Memory</span>
          <div className="bar" role="img" aria-label={memory.text}>
            <span style={{ width: `${memory.share * 100}%` }} />
          </div>
          <small>{memory.text}</small>
        </div>
      )}
      {(wizard.planning || wizard.checks.running) && <p>Checking…</p>}
    </>
  );
}

/** The page frame around the current step: its rail, the chosen port's address and the summary. */
export function WizardFrame({ children }: { children: ReactNode }) {
  const wizard = useWizard();
  return (
    <Frame
      step={wizard.step}
      marks={wizard.marks}
      onGo={(step) => wizard.go(step as WizardStep)}
      address={portByMac(wizard.machine, wizard.draft.nic)?.address ?? ""}
      side={<Summary />}
    >
      {children}
    </Frame>
  );
}
