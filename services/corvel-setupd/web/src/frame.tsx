// The frame every screen sits in, and the small pieces the screens share.
import type { ReactNode } from "react";
import type { Status } from "./progress";

export const STEPS = [
  { id: "pair", label: "Pair" },
  { id: "start", label: "Start" },
  { id: "machine", label: "This machine" },
  { id: "network", label: "Network" },
  { id: "access", label: "Console access" },
  { id: "storage", label: "Storage" },
  { id: "services", label: "Services" },
  { id: "review", label: "Review" },
  { id: "install", label: "Install" },
] as const;

export type StepId = (typeof STEPS)[number]["id"];

export function badge(number: number, done: boolean, flagged: boolean): string {
  return flagged ? "!" : done ? "✓" : String(number);
}

export function Frame(props: { step: StepId; address?: string; side?: ReactNode; children: ReactNode }) {
  const current = STEPS.findIndex((step) => step.id === props.step);
  return (
    <div className="page">
      <header className="topbar">
        <span className="brand">
          Corvel <span className="accent">Cloud</span> installer
        </span>
        <span className="address mono">{props.address ?? ""}</span>
      </header>
      <div className="grid">
        <nav className="rail" aria-label="Install steps">
          <ol>
            {STEPS.map((step, index) => (
              <li key={step.id}>
                <button
                  type="button"
                  className="step"
                  aria-current={index === current ? "step" : undefined}
                  disabled={index !== current}
                >
                  <span className="badge">{badge(index + 1, index < current, false)}</span>
                  {step.label}
                </button>
              </li>
            ))}
          </ol>
        </nav>
        <main className="screen">{props.children}</main>
        <aside className="side">{props.side}</aside>
      </div>
    </div>
  );
}

const ICONS: Record<Status, string> = { ok: "✓", warn: "!", bad: "×", run: "›", wait: "·", info: "i" };

export function CheckRow(props: { status: Status; title: string; detail?: string }) {
  return (
    <div className="check">
      <span className={`icon ${props.status}`} aria-hidden="true">
        {ICONS[props.status]}
      </span>
      <div>
        <b>{props.title}</b>
        <div className="detail">{props.detail}</div>
      </div>
    </div>
  );
}

export function Note(props: { tone?: "ok" | "warn" | "bad"; lead?: string; children: ReactNode; actions?: ReactNode }) {
  return (
    <div className={`note ${props.tone ?? ""}`}>
      {props.lead && <span className="lead">{props.lead}</span>}
      <div>{props.children}</div>
      {props.actions && <div className="actions">{props.actions}</div>}
    </div>
  );
}

export function ErrorPanel(props: { text: string; onRetry: () => void }) {
  return (
    <Note tone="bad" actions={<button type="button" onClick={props.onRetry}>Try again</button>}>
      {props.text}
    </Note>
  );
}

/** Offers `content` as a file named `name`. */
export function download(name: string, content: string): void {
  const url = URL.createObjectURL(new Blob([content], { type: "application/octet-stream" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
