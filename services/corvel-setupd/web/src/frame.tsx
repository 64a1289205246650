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

/** A step as the rail shows it. */
export interface Mark {
  id: StepId;
  label: string;
  badge: string;
  enabled: boolean;
  current: boolean;
}

/** The rail of a screen outside the wizard: only its own step is marked, and nothing opens. */
function ownMarks(step: StepId): Mark[] {
  const current = STEPS.findIndex((entry) => entry.id === step);
  return STEPS.map((entry, index) => ({
    id: entry.id,
    label: entry.label,
    badge: badge(index + 1, index < current, false),
    enabled: index === current,
    current: index === current,
  }));
}

export function Frame(props: {
  step: StepId;
  marks?: Mark[];
  onGo?: (step: StepId) => void;
  address?: string;
  side?: ReactNode;
  children: ReactNode;
}) {
  const marks = props.marks ?? ownMarks(props.step);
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
            {marks.map((mark) => (
              <li key={mark.id}>
                <button
                  type="button"
                  className="step"
                  aria-current={mark.current ? "step" : undefined}
                  disabled={!mark.enabled}
                  onClick={() => !mark.current && props.onGo?.(mark.id)}
                >
                  <span className={`badge${mark.badge === "!" ? " flagged" : ""}`}>{mark.badge}</span>
                  {mark.label}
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
