// The page's root: which screen shows follows from the held token and the machine's install state.
import { useQuery } from "@tanstack/react-query";
import { Component, type ErrorInfo, type ReactNode, useEffect } from "react";
import { AccessScreen } from "./access-screen";
import { messageOf } from "./client";
import { useInstaller, useToken } from "./context";
import { ErrorPanel, Frame } from "./frame";
import { InstallView } from "./install";
import { PairScreen } from "./pair";
import { MachineScreen } from "./machine-screen";
import { machineOf } from "./machine";
import { NetworkScreen } from "./network-screen";
import { keys } from "./queries";
import { ReviewScreen } from "./review-screen";
import { ServicesScreen } from "./services-screen";
import { Start } from "./start";
import { wizardMarks } from "./steps";
import { StorageScreen } from "./storage-screen";
import { useWizard, WizardProvider } from "./wizard";

const reading = <p>Reading this machine…</p>;

/** The rail of a paired page before the wizard shows: as a new cloud's, though nothing opens from it. */
const pairedMarks = (step: "pair" | "start") => wizardMarks(step, [], false);

export function App() {
  const { api } = useInstaller();
  const token = useToken();
  const status = useQuery({ queryKey: keys.status(token), queryFn: api.status, enabled: token !== null });
  if (token === null)
    return (
      <Frame step="pair">
        <PairScreen />
      </Frame>
    );
  if (status.isError)
    return (
      <Frame step="pair" marks={pairedMarks("pair")}>
        <ErrorPanel
          text={`Could not read this machine's state: ${messageOf(status.error)}`}
          onRetry={() => void status.refetch()}
        />
      </Frame>
    );
  if (status.isPending)
    return (
      <Frame step="start" marks={pairedMarks("start")}>
        {reading}
      </Frame>
    );
  if (status.data.state === "awaiting_approval") return <Awaiting />;
  return (
    <Frame step="install">
      <InstallView startState={status.data.state} />
    </Frame>
  );
}

function Awaiting() {
  const { api } = useInstaller();
  const facts = useQuery({ queryKey: keys.facts, queryFn: api.facts });
  const defaults = useQuery({ queryKey: keys.defaults, queryFn: api.defaults });
  // A machine read again keeps the wizard and its answers; only a first reading that fails stops it.
  if (facts.isError && !facts.data)
    return (
      <Frame step="start" marks={pairedMarks("start")}>
        <ErrorPanel
          text={`Could not read this machine: ${messageOf(facts.error)}`}
          onRetry={() => void facts.refetch()}
        />
      </Frame>
    );
  if (!facts.data || defaults.isPending)
    return (
      <Frame step="start" marks={pairedMarks("start")}>
        {reading}
      </Frame>
    );
  return (
    <WizardProvider
      machine={machineOf(facts.data)}
      defaults={defaults.data}
      rereadMachine={() => void facts.refetch()}
    >
      <WizardStep />
    </WizardProvider>
  );
}

const SCREENS = {
  start: Start,
  machine: MachineScreen,
  network: NetworkScreen,
  access: AccessScreen,
  storage: StorageScreen,
  services: ServicesScreen,
  review: ReviewScreen,
};

function WizardStep() {
  const { step } = useWizard();
  // Each step opens at its top.
  useEffect(() => {
    window.scrollTo(0, 0);
  }, [step]);
  const Screen = SCREENS[step];
  return <Screen />;
}

/** Draws the failure screen in place of a page that failed to draw. */
export class ErrorBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  override componentDidCatch(error: Error, info: ErrorInfo) {
    console.error(error, info.componentStack);
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="failed" role="alert">
        <h1>This page failed to draw</h1>
        <p>The install on the machine is not affected. Reload to continue where you were.</p>
        <button type="button" onClick={() => window.location.reload()}>
          Reload
        </button>
      </div>
    );
  }
}
