// The page's root: which screen shows follows from the held token and the machine's install state.
import { useQuery } from "@tanstack/react-query";
import { Component, type ErrorInfo, type ReactNode, useState } from "react";
import { messageOf } from "./client";
import { useInstaller, useToken } from "./context";
import { ErrorPanel, Frame } from "./frame";
import { InstallView } from "./install";
import { PairScreen } from "./pair";
import { type Machine, machineOf } from "./machine";
import { keys } from "./queries";
import { Review, type Source } from "./review-screen";
import { Start } from "./start";

const reading = <p>Reading this machine…</p>;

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
      <Frame step="pair">
        <ErrorPanel
          text={`Could not read this machine's state: ${messageOf(status.error)}`}
          onRetry={() => void status.refetch()}
        />
      </Frame>
    );
  if (status.isPending) return <Frame step="start">{reading}</Frame>;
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
  if (facts.isError)
    return (
      <Frame step="start">
        <ErrorPanel
          text={`Could not read this machine: ${messageOf(facts.error)}`}
          onRetry={() => void facts.refetch()}
        />
      </Frame>
    );
  if (facts.isPending || defaults.isPending) return <Frame step="start">{reading}</Frame>;
  return <Wizard machine={machineOf(facts.data)} media={defaults.data?.answers ?? undefined} />;
}

/** The steps while the machine awaits approval: Start and, for a whole document, Review. */
function Wizard(props: { machine: Machine; media?: Source["document"] }) {
  const [source, setSource] = useState<Source | undefined>(props.media && { name: "media", document: props.media });
  const [step, setStep] = useState<"start" | "review">(source ? "review" : "start");
  if (step === "review" && source)
    return <Review source={source} machine={props.machine} onBack={() => setStep("start")} />;
  return (
    <Start
      source={source}
      onLoad={(loaded) => {
        setSource(loaded);
        setStep("review");
      }}
      onNewCloud={() => setSource(undefined)}
      onReview={() => setStep("review")}
    />
  );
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
