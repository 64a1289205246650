// The wizard's steps: the notes that stand on them, when a step may be left or opened, the step
// rail's marks and the side panel's summary.
import { ipv4, wholeIn } from "./addresses";
import { consoleName, instanceNetwork, type Problem, type Values } from "./form";
import { type Mark, STEPS, type StepId } from "./frame";
import type { Machine } from "./machine";
import { findingNote, type Note, planErrorNote, type PlanRecord, size, sizeMib } from "./review";
import type { SizingRow } from "./sizing";
import type { StorageLayout } from "./storage";

export type WizardStep = "start" | "machine" | "network" | "access" | "storage" | "services" | "review";

export const ORDER: WizardStep[] = ["start", "machine", "network", "access", "storage", "services", "review"];

export const stepLabel = (step: StepId) => STEPS.find((entry) => entry.id === step)!.label;

export interface NoteInput {
  /** The answers come from the form, not a whole document. */
  newCloud: boolean;
  values: Values;
  problems: Problem[];
  sizing: SizingRow[];
  plan?: PlanRecord;
  planError?: string;
}

/** The first letter in lower case, unless the first word is written in capitals ("DHCP", "SSD"). */
function lowerFirst(text: string): string {
  const word = text.split(" ")[0]!;
  if (word.length > 1 && word === word.toUpperCase() && /[A-Z]/.test(word)) return text;
  return text.charAt(0).toLowerCase() + text.slice(1);
}

/** Every note of the wizard, worked out afresh from the form, the production rows and the plan. */
export function wizardNotes(input: NoteInput): Note[] {
  const { newCloud, values } = input;
  const notes: Note[] = [];
  if (newCloud)
    for (const problem of input.problems)
      notes.push({ severity: "bad", step: problem.area, message: problem.message, quiet: problem.quiet, production: false });
  for (const row of input.sizing)
    if (row.severity === "warn" && row.label !== "Free space")
      notes.push({
        severity: "warn",
        step: row.step,
        message: `${row.label}: ${lowerFirst(row.found)}. Production wants ${row.wants}.`,
        quiet: false,
        production: true,
      });
  if (input.planError) notes.push(planErrorNote(input.planError));
  const noSubnet = ipv4(values.hostAddr) === null || wholeIn(values.prefix, 1, 30) === null;
  for (const finding of input.plan?.findings ?? []) {
    if (newCloud && finding.path === "/datacenter/lan/cidr" && noSubnet) continue;
    const note = findingNote(finding);
    if (newCloud && input.problems.some((problem) => problem.field && problem.area === note.step)) continue;
    notes.push(note);
  }
  return notes;
}

const blocks = (notes: Note[], step: StepId) => notes.some((note) => note.step === step && note.severity === "bad");

/** Why Next is refused on a step before any note speaks: the step's own gate. */
export function stepGate(step: WizardStep, values: Values): string {
  if (step === "start") {
    if (values.use === "") return "Choose what this install is for.";
    if (values.hostname.trim() === "") return "Enter a host name.";
  }
  if (step === "access" && values.access === "name" && values.console.trim() === "") return "Enter the console's DNS name.";
  return "";
}

/** Whether Next may be pressed, and the red text beside it when not. */
export function footerState(step: WizardStep, values: Values, notes: Note[], problems: Problem[], newCloud: boolean) {
  const gate = stepGate(step, values);
  if (gate) return { disabled: true, reason: gate };
  if (!blocks(notes, step)) return { disabled: false, reason: "" };
  const fieldHere = newCloud && problems.some((problem) => problem.field && problem.area === step);
  return {
    disabled: true,
    reason: fieldHere ? "Fix the fields marked in red to continue." : "Fix the problem marked above to continue.",
  };
}

/** The step rail while the wizard shows: what may be opened, what is flagged, what is done. */
export function wizardMarks(step: StepId, notes: Note[], fromDocument: boolean): Mark[] {
  const current = STEPS.findIndex((entry) => entry.id === step);
  return STEPS.map((entry, index) => {
    const flagged = blocks(notes, entry.id);
    const opens =
      entry.id !== "pair" && entry.id !== "install" && (!fromDocument || entry.id === "start" || entry.id === "review");
    return {
      id: entry.id,
      label: entry.label,
      badge: flagged ? "!" : index < current ? "✓" : String(index + 1),
      enabled: index === current || opens,
      current: index === current,
    };
  });
}

export const BACK: Record<WizardStep, WizardStep | undefined> = {
  start: undefined,
  machine: "start",
  network: "machine",
  access: "network",
  storage: "access",
  services: "storage",
  review: "services",
};

export const NEXT: Record<WizardStep, WizardStep | undefined> = {
  start: "machine",
  machine: "network",
  network: "access",
  access: "storage",
  storage: "services",
  services: "review",
  review: undefined,
};

/** The side panel's lines for a new cloud. */
export function summaryRows(values: Values, storage: StorageLayout, plan: PlanRecord | undefined): [string, string][] {
  const instances = instanceNetwork(values);
  const boot = storage.boot.length;
  return [
    ["Cloud", values.name.trim()],
    ["Use", values.use === "production" ? "production" : values.use ? "lab" : ""],
    ["Host", values.hostname.trim()],
    ["Addresses", values.addrMode === "fixed" ? "static" : "DHCP"],
    ["Console", consoleName(values)],
    ["Instances", instances ? `${instances.count} addresses` : "no network"],
    ["zones", `${storage.data.length} × ${storage.layout}`],
    ["Boots from", boot > 0 ? `bpool, ${boot} disk${boot > 1 ? "s" : ""}` : "zones"],
    ["Usable", plan?.storage?.usableBytes ? size(plan.storage.usableBytes) : "…"],
  ];
}

/** The memory bar under the summary: the control plane's share of this machine's memory. */
export function memoryBar(machine: Machine, plan: PlanRecord | undefined) {
  const controlPlane = plan?.controlPlaneMib ?? 0;
  if (controlPlane <= 0 || machine.memoryMib <= 0) return undefined;
  return {
    share: Math.min(1, controlPlane / machine.memoryMib),
    text: `${sizeMib(controlPlane)} control plane of ${sizeMib(machine.memoryMib)}`,
  };
}
