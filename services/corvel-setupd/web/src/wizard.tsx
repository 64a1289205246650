// The install wizard's shared state: the machine, the form and where the answers come from, the
// plan the installer resolves from them, the network checks, the production rows and the notes.
import { keepPreviousData, useQuery } from "@tanstack/react-query";
import { createContext, type ReactNode, useContext, useEffect, useMemo, useReducer, useState } from "react";
import { messageOf, type Schemas } from "./client";
import { useInstaller } from "./context";
import { answersDocument, type FormAction, formProblems, formReducer, type Problem, suggestedValues, type Values } from "./form";
import type { Machine } from "./machine";
import { type Note, type PlanRecord, planRecord } from "./review";
import { type SizingRow, sizingRows } from "./sizing";
import type { Mark } from "./frame";
import { wizardMarks, wizardNotes, type WizardStep } from "./steps";
import { type Preset, presets, type StorageLayout, storageLayout, usablePreset } from "./storage";

/** Whole answers: the install media's ("media") or a loaded file's, by its name. */
export interface Source {
  name: string;
  document: Schemas["Answers"];
}

export interface Form {
  values: Values;
  dispatch: (action: FormAction) => void;
  set: (values: Partial<Values>) => void;
}

interface CheckInput {
  answers: Schemas["Answers"];
  mac: string | null;
}

export interface Checks {
  /** The result for the current answers, once its call has ended. */
  result?: Schemas["PreflightResponse"];
  running: boolean;
  /** The checks were asked for the answers as they are now. */
  current: boolean;
  run: () => void;
}

export interface Wizard {
  machine: Machine;
  rereadMachine: () => void;
  form: Form;
  draft: Values;
  source?: Source;
  loadAnswers: (source: Source) => void;
  startNewCloud: () => void;
  answers: Schemas["Answers"];
  nicMac: string | null;
  storage: StorageLayout;
  presets: Preset[];
  problems: Problem[];
  plan?: PlanRecord;
  planError?: string;
  planning: boolean;
  sizing: SizingRow[];
  notes: Note[];
  blocked: boolean;
  checks: Checks;
  applyPreset: (id: string) => void;
  step: WizardStep;
  marks: Mark[];
  go: (step: WizardStep) => void;
}

const WizardContext = createContext<Wizard | null>(null);

export function useWizard(): Wizard {
  const wizard = useContext(WizardContext);
  if (!wizard) throw new Error("useWizard is called outside WizardProvider");
  return wizard;
}

/** The text that tells two inputs of the network checks apart. */
const checkKey = (input: CheckInput) => JSON.stringify([input.answers, input.mac]);

/** The plan follows the answers once they have rested this long. */
const PLAN_PAUSE_MS = 250;

function usePlan(answers: Schemas["Answers"]) {
  const { api } = useInstaller();
  const text = JSON.stringify(answers);
  const [input, setInput] = useState({ text, answers });
  useEffect(() => {
    if (text === input.text) return;
    const timer = setTimeout(() => setInput({ text, answers }), PLAN_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [text, input.text, answers]);
  const planned = useQuery({
    queryKey: ["plan", input.text],
    queryFn: () => api.plan(input.answers).then(planRecord),
    retry: false,
    staleTime: 0,
    gcTime: 0,
    placeholderData: keepPreviousData,
  });
  return {
    plan: planned.isError ? undefined : planned.data,
    planError: planned.isError ? messageOf(planned.error) : undefined,
    planning: planned.isFetching || text !== input.text,
  };
}

function useChecks(current: CheckInput, first: CheckInput | undefined) {
  const { api } = useInstaller();
  const [requested, setRequested] = useState(first);
  const requestedKey = requested && checkKey(requested);
  const query = useQuery({
    queryKey: ["checks", requestedKey],
    queryFn: (): Promise<Schemas["PreflightResponse"]> =>
      api.preflight({ answers: requested!.answers, admin_nic_mac: requested!.mac }).catch((error: unknown) => ({
        blocked: false,
        checks: [{ id: "", title: "The checks could not run", status: "warn", detail: messageOf(error) }],
      })),
    enabled: requested !== undefined,
    retry: false,
  });
  const isCurrent = requestedKey === checkKey(current);
  const running = query.isFetching;
  return {
    result: isCurrent && !running ? query.data : undefined,
    running,
    current: isCurrent,
    run: () => {
      if (!isCurrent) setRequested(current);
      else if (!running) void query.refetch();
    },
    runFor: setRequested,
  };
}

export function WizardProvider(props: {
  machine: Machine;
  defaults?: Schemas["InstallDefaults"];
  rereadMachine: () => void;
  children: ReactNode;
}) {
  const { machine, defaults } = props;
  const media = defaults?.answers ?? undefined;
  const [values, dispatch] = useReducer(formReducer, undefined, () => {
    const recommended = presets(machine.disks).find((preset) => preset.recommended);
    return suggestedValues(
      machine,
      defaults,
      recommended && { preset: recommended.id, roles: recommended.roles, layout: recommended.layout },
    );
  });
  const [source, setSource] = useState<Source | undefined>(media && { name: "media", document: media });
  const [step, setStep] = useState<WizardStep>(source ? "review" : "start");

  const storage = useMemo(() => storageLayout(machine.disks, values.roles, values.layout), [machine, values.roles, values.layout]);
  const built = useMemo(() => answersDocument(values, machine, storage), [values, machine, storage]);
  const answers = source?.document ?? built;
  const nicMac = source ? null : values.nic;
  const { plan, planError, planning } = usePlan(answers);
  const checks = useChecks({ answers, mac: nicMac }, media && { answers: media, mac: null });

  const newCloud = source === undefined;
  const problems = useMemo(() => formProblems(values, machine, storage), [values, machine, storage]);
  const sizing = newCloud && values.use === "production" ? sizingRows(values, machine, storage, plan) : [];
  const notes = wizardNotes({ newCloud, values, problems, sizing, plan, planError });
  const blocked = notes.some((note) => note.severity === "bad");

  const go = (next: WizardStep) => {
    setStep(next);
    if (next === "network" && newCloud && !checks.current && !blocked) checks.run();
    if (next === "review" && !checks.current) checks.run();
  };
  const wizard: Wizard = {
    machine,
    rereadMachine: props.rereadMachine,
    form: { values, dispatch, set: (changes) => dispatch({ type: "set", values: changes }) },
    draft: values,
    source,
    loadAnswers: (loaded) => {
      setSource(loaded);
      setStep("review");
      checks.runFor({ answers: loaded.document, mac: null });
    },
    startNewCloud: () => setSource(undefined),
    answers,
    nicMac,
    storage,
    presets: presets(machine.disks),
    problems,
    plan,
    planError,
    planning,
    sizing,
    notes,
    blocked,
    checks,
    applyPreset: (id) => {
      const preset = usablePreset(machine.disks, id);
      if (!preset) return;
      const action: FormAction = { type: "preset", preset: { preset: preset.id, roles: preset.roles, layout: preset.layout } };
      dispatch(action);
      if (step !== "review") return;
      const changed = formReducer(values, action);
      const layout = storageLayout(machine.disks, changed.roles, changed.layout);
      checks.runFor({ answers: answersDocument(changed, machine, layout), mac: changed.nic });
    },
    step,
    marks: wizardMarks(step, notes, !newCloud),
    go,
  };
  return <WizardContext.Provider value={wizard}>{props.children}</WizardContext.Provider>;
}
