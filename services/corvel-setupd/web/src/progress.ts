// What the progress view shows, read off the install's event log: the heading, the six phases with
// their durations, the failure text and the downloadable log.
import type { InstallState, Schemas } from "./client";

export type Event = Pick<Schemas["ApplyEvent"], "at" | "line">;
export type Status = "ok" | "warn" | "bad" | "run" | "wait" | "info";

const MEDIA_WAIT = ["Detach the install media", "If it cannot be detached", "Or, from a shell"];

export function waitingForMedia(state: InstallState, log: readonly Event[]): boolean {
  const last = log.at(-1);
  if (state === "complete" || state === "failed" || !last) return false;
  return MEDIA_WAIT.some((lead) => last.line.startsWith(lead));
}

export function heading(state: InstallState, log: readonly Event[]): string {
  if (state === "complete") return "Installed";
  if (state === "failed") return "The install stopped";
  if (waitingForMedia(state, log)) return "Detach the install media";
  if (state === "rebooting") return "Restarting from the new disks";
  return "Installing";
}

const step = (...leads: string[]) => (line: string) =>
  leads.some((lead) => line.startsWith(`==> ${lead}`));

export const PHASES: readonly { label: string; starts: (line: string) => boolean }[] = [
  { label: "Save the approved plan", starts: (line) => line.startsWith("Approved answers saved") },
  {
    label: "Prepare the disks",
    starts: (line) =>
      step("Create the", "Enable the dump", "Mount the node", "Keep the SSH", "Record this machine")(line) ||
      line.startsWith("Root password set"),
  },
  {
    label: "Copy the system onto the disks",
    starts: (line) =>
      step("Copy ", "Mount the install", "Unmount the install", "Make the pool")(line) ||
      line.startsWith("Copying the control-plane"),
  },
  {
    label: "Restart from the disks",
    starts: (line) =>
      line.startsWith("The machine will boot from its disks") || line.includes("Detach the install media"),
  },
  { label: "Install the control plane", starts: step("Install the control plane") },
  {
    label: "Finish",
    starts: (line) => line.startsWith("Installation complete") || line.startsWith("Corvel is installed"),
  },
];

export interface PhaseRow {
  label: string;
  status: Status;
  detail: string;
}

/** "{s} s" under a minute, else "{m} min {s} s"; empty for a missing, negative or unknown span. */
export function duration(fromMs: number | undefined, toMs: number | undefined): string {
  if (fromMs === undefined || toMs === undefined) return "";
  const span = toMs - fromMs;
  if (!Number.isFinite(span) || span < 0) return "";
  const seconds = Math.round(span / 1000);
  if (seconds < 60) return `${seconds} s`;
  return `${Math.floor(seconds / 60)} min ${seconds % 60} s`;
}

/** `lastReadMs`: when the log was last read, by this browser's clock (the end of a running phase). */
export function phases(state: InstallState, log: readonly Event[], lastReadMs?: number): PhaseRow[] {
  const starts = PHASES.map((phase) => log.find((event) => phase.starts(event.line)));
  let current = starts.findLastIndex((start) => start !== undefined);
  if (state === "rebooting") current = Math.max(current, 3);
  const time = (event: Event | undefined) => (event ? Date.parse(event.at) : undefined);
  return PHASES.map((phase, index) => {
    const status: Status =
      state === "complete" || index < current
        ? "ok"
        : index === current
          ? state === "failed"
            ? "bad"
            : "run"
          : "wait";
    if (status === "wait") return { label: phase.label, status, detail: "" };
    const later = starts.slice(index + 1).find((start) => start !== undefined);
    const end =
      later !== undefined
        ? time(later)
        : status === "ok"
          ? time(log.at(-1))
          : status === "run"
            ? lastReadMs
            : undefined;
    return { label: phase.label, status, detail: duration(time(starts[index]), end) };
  });
}

export function failureText(log: readonly Event[]): string {
  const line = log.findLast((event) => event.line.startsWith("error: "));
  return line ? line.line.slice("error: ".length) : "The install failed.";
}

export function latestLine(log: readonly Event[]): string {
  return Array.from(log.at(-1)?.line ?? "").slice(0, 200).join("");
}

export function logFile(log: readonly Event[]): string {
  return log.map((event) => `${event.at} ${event.line}`).join("\n");
}
