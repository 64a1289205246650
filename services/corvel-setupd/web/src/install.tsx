// The progress view: the install's phases, read off its event log every 2 s, across the restart,
// up to the result with the first administrator's credentials.
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { type InstallState, messageOf, nextAddress } from "./client";
import { useInstaller, useToken } from "./context";
import { CheckRow, download, Note } from "./frame";
import {
  type Event,
  failureText,
  heading,
  latestLine,
  logFile,
  phases,
  waitingForMedia,
} from "./progress";
import { keys } from "./queries";

interface Log {
  events: Event[];
  next_offset: number;
  state: InstallState;
  readAt: number;
}

const final = (state: InstallState) => state === "complete" || state === "failed";

function useLog(startState: InstallState) {
  const { api } = useInstaller();
  const cache = useQueryClient();
  return useQuery({
    queryKey: keys.log,
    queryFn: async (): Promise<Log> => {
      const held = cache.getQueryData<Log>(keys.log);
      const reply = await api.events(held?.next_offset ?? 0);
      return {
        events: [...(held?.events ?? []), ...reply.events.map(({ at, line }) => ({ at, line }))],
        next_offset: reply.next_offset,
        state: reply.state,
        readAt: Date.now(),
      };
    },
    retry: false,
    refetchInterval: (query) => (final(query.state.data?.state ?? startState) ? false : 2000),
    refetchIntervalInBackground: true,
  });
}

export function InstallView({ startState }: { startState: InstallState }) {
  const { api } = useInstaller();
  const token = useToken();
  const cache = useQueryClient();
  const log = useLog(startState);
  const events = log.data?.events ?? [];
  const read = log.data?.state ?? startState;
  const state: InstallState = log.isError && read === "applying" ? "rebooting" : read;
  const retry = useMutation({
    mutationFn: api.retry,
    onSuccess: () => cache.refetchQueries({ queryKey: keys.log }),
  });
  const media = waitingForMedia(state, events);
  return (
    <section className="install">
      <h1>{heading(state, events)}</h1>
      {media ? (
        <Note tone="warn">
          <b>The disks are ready. Remove the install media to continue.</b> Eject the USB stick, or disconnect the
          virtual CD in your server's remote console. The machine then restarts from its disks by itself. If the
          media cannot be removed, press Enter on the machine's console; the restart may then start the installer
          again from the media.
        </Note>
      ) : state === "complete" ? (
        <>
          <p>Corvel Cloud is running on this machine.</p>
          <ResultView />
        </>
      ) : state === "failed" ? (
        <Note
          tone="bad"
          actions={
            <>
              <button type="button" disabled={retry.isPending} onClick={() => retry.mutate()}>
                Try again
              </button>
              {retry.isError && <span className="reason">{messageOf(retry.error)}</span>}
            </>
          }
        >
          <b>{failureText(events)}</b>
          <p>Fix what the log names, then try again. The install picks up where it stopped; nothing already done is repeated.</p>
        </Note>
      ) : (
        <Running state={state} token={token} />
      )}
      <div className="phases">
        {phases(state, events, log.data?.readAt).map((phase) => (
          <CheckRow key={phase.label} status={phase.status} title={phase.label} detail={phase.detail} />
        ))}
      </div>
      {!final(state) && events.length > 0 && <p className="latest mono">{latestLine(events)}</p>}
      <LogBox key={String(state === "failed")} open={state === "failed"} text={events.map((e) => e.line).join("\n")} />
      <button type="button" onClick={() => download("install-log.txt", logFile(events))}>
        Download the log
      </button>
    </section>
  );
}

function Running({ state, token }: { state: InstallState; token: string | null }) {
  const next = state === "rebooting" ? nextAddress.read() : "";
  const moves = next !== "" && next !== window.location.hostname;
  return (
    <>
      <p>
        You can close this page and come back; progress is kept on the machine.
        {state === "rebooting" && !moves && " The machine is restarting. This page reconnects by itself when it is back."}
      </p>
      {moves && (
        <Note tone="warn">
          <b>The machine restarts at its fixed address, {next}.</b> This page cannot follow it there. When the
          machine is back,{" "}
          <a href={`https://${next}/#t=${encodeURIComponent(token ?? "")}`}>continue at https://{next}/</a>. Your
          browser will warn about the certificate once more.
        </Note>
      )}
    </>
  );
}

function LogBox({ open, text }: { open: boolean; text: string }) {
  const box = useRef<HTMLPreElement>(null);
  useEffect(() => {
    if (box.current) box.current.scrollTop = box.current.scrollHeight;
  }, [text]);
  return (
    <details className="log" open={open}>
      <summary>Install log</summary>
      <pre ref={box} className="mono">
        {text}
      </pre>
    </details>
  );
}

function ResultView() {
  const { api } = useInstaller();
  const result = useQuery({ queryKey: keys.result, queryFn: api.result });
  if (result.isPending) return <p>Reading the result…</p>;
  if (result.isError) return <Note tone="bad">Could not read the result: {messageOf(result.error)}</Note>;
  const { console_url, console_address_url, credentials } = result.data;
  return (
    <div className="result">
      <div className="console">
        {console_url ? (
          <a className="button primary" href={console_url} target="_blank" rel="noopener noreferrer">
            Open the console
          </a>
        ) : (
          <span className="button inert">Open the console (address not reported)</span>
        )}
        <small className="mono">{console_url}</small>
      </div>
      {console_address_url && (
        <Note>
          If that name does not open, the console is also at <a href={console_address_url}>{console_address_url}</a>.
          DHCP gave it that address; reserve it on your router so that it stays. Sign-in with SSO works under the
          name only.
        </Note>
      )}
      <p>
        Sign in with the first administrator's credentials below.
        {(credentials.length > 1 || credentials.some((credential) => credential.service === "sso")) &&
          " The sign-in (SSO) password is one-time: its first use asks you to choose your own."}
        {credentials.length > 1 ? " Both are" : " It is"} also kept on the machine, readable by root only.
      </p>
      {credentials.map((credential, index) => (
        <Credential key={index} {...credential} />
      ))}
    </div>
  );
}

function Credential(props: { service: string; endpoint: string; username: string; password: string }) {
  const [shown, setShown] = useState(false);
  const [copy, setCopy] = useState<"Copy" | "Copied" | "Copy failed">("Copy");
  const copyPassword = async () => {
    try {
      await navigator.clipboard.writeText(props.password);
      setCopy("Copied");
    } catch {
      console.warn("the clipboard refused the password");
      setCopy("Copy failed");
    }
  };
  return (
    <div className="card">
      <b>{props.service}</b>
      <div className="mono">{props.endpoint}</div>
      <div>
        user <span className="mono">{props.username}</span> · password{" "}
        <span className="mono">{shown ? props.password : "••••••••••"}</span>
        <button type="button" onClick={() => setShown(!shown)}>
          {shown ? "Hide" : "Show"}
        </button>
        <button type="button" onClick={copyPassword}>
          {copy}
        </button>
      </div>
    </div>
  );
}
