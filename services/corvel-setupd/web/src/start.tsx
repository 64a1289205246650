// The Start step: what the install is for, or an answers document loaded from a file.
import { type ChangeEvent, useRef, useState } from "react";
import { readAnswersFile } from "./answers-file";
import { Frame, Note } from "./frame";
import type { Source } from "./review-screen";

function Choice(props: { title: string; text: string; pressed: boolean; disabled?: boolean; onPress?: () => void }) {
  return (
    <button type="button" className="option" aria-pressed={props.pressed} disabled={props.disabled} onClick={props.onPress}>
      <b>{props.title}</b>
      <span>{props.text}</span>
    </button>
  );
}

export function Start(props: { source?: Source; onLoad: (source: Source) => void; onNewCloud: () => void; onReview: () => void }) {
  const chooser = useRef<HTMLInputElement>(null);
  const [error, setError] = useState("");
  const chosen = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    const read = readAnswersFile(file.name, await file.text());
    if ("error" in read) return setError(read.error);
    setError("");
    props.onLoad({ name: file.name, document: read.document });
  };
  const source = props.source;
  return (
    <Frame step="start">
      <h1>Set up this machine</h1>
      <p>Corvel Cloud is installed on this one machine. It runs the control plane, the storage and your instances.</p>
      <div className="choice">
        <Choice
          title="New cloud"
          text="Answer the questions on the next pages. This machine becomes the cloud's first host."
          pressed={!source}
          onPress={props.onNewCloud}
        />
        <Choice title="Join an existing cloud" text="Not available from the install media yet." pressed={false} disabled />
        <Choice
          title="Answers file"
          text="Load a JSON answers file written ahead of time. The questions are skipped and you go straight to the review."
          pressed={!!source && source.name !== "media"}
          onPress={() => chooser.current?.click()}
        />
      </div>
      <input ref={chooser} type="file" hidden aria-label="Answers file" accept=".json,application/json" onChange={chosen} />
      {source ? (
        <Note tone="ok">
          <b>{source.name === "media" ? "These answers came with the install media." : `Loaded ${source.name}.`}</b> They were
          checked against this machine. Review them, then install.
        </Note>
      ) : (
        <Note tone="warn">This page cannot ask the questions yet. Load an answers file to review and install it.</Note>
      )}
      <div className="alert" role="alert">
        {error}
      </div>
      {source && (
        <button type="button" className="primary" onClick={props.onReview}>
          Review
        </button>
      )}
    </Frame>
  );
}
