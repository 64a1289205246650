// The Start step: a new cloud with what it is for and its names, or an answers file.
import { type ChangeEvent, useRef, useState } from "react";
import { readAnswersFile } from "./answers-file";
import { Note } from "./frame";
import { StepFooter, WizardFrame } from "./step-parts";
import { Choice, Mono, TextField } from "./ui";
import { useWizard } from "./wizard";

export function Start() {
  const wizard = useWizard();
  const { source, form, draft } = wizard;
  const chooser = useRef<HTMLInputElement>(null);
  const [error, setError] = useState("");
  const chosen = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    const read = readAnswersFile(file.name, await file.text());
    if ("error" in read) return setError(read.error);
    setError("");
    wizard.loadAnswers({ name: file.name, document: read.document });
  };
  const origin = source ? (source.name === "media" ? "media" : "file") : "new";
  const cloud = draft.name.trim();
  const hostname = draft.hostname.trim();
  return (
    <WizardFrame>
      <h1>Set up this machine</h1>
      <p>Corvel Cloud is installed on this one machine. It runs the control plane, the storage and your instances.</p>
      <Choice
        label="What to install"
        value={origin}
        onChange={(value) => (value === "file" ? chooser.current?.click() : wizard.startNewCloud())}
        options={[
          { value: "new", title: "New cloud", text: "Answer the questions on the next pages. This machine becomes the cloud's first host." },
          { value: "join", title: "Join an existing cloud", text: "Not available from the install media yet.", disabled: true },
          {
            value: "file",
            title: "Answers file",
            text: "Load a JSON answers file written ahead of time. The questions are skipped and you go straight to the review.",
          },
        ]}
      />
      <input ref={chooser} type="file" hidden aria-label="Answers file" accept=".json,application/json" onChange={chosen} />
      {source ? (
        <>
          <Note tone="ok">
            <b>{source.name === "media" ? "These answers came with the install media." : `Loaded ${source.name}.`}</b> They were
            checked against this machine. Review them, then install.
          </Note>
          <div className="alert" role="alert">
            {error}
          </div>
          <button type="button" className="primary" onClick={() => wizard.go("review")}>
            Review
          </button>
        </>
      ) : (
        <>
          <h2>What is this install for?</h2>
          <p>Either way this is a full install. The choice only changes what the installer checks.</p>
          <Choice
            label="What is this install for?"
            value={draft.use || undefined}
            onChange={(use) => form.set({ use })}
            options={[
              { value: "lab", title: "Lab or evaluation", text: "Trying Corvel Cloud, or development. The installer checks only that the install can work." },
              {
                value: "production",
                title: "Production",
                text: "Workloads you depend on. The installer also checks memory, processor, disk redundancy, free space and addressing against production minimums, and lists what falls short.",
              },
            ]}
          />
          <h2>Names</h2>
          <TextField
            label="Cloud name"
            prose
            value={draft.name}
            onChange={(name) => form.set({ name })}
            hint={
              <>
                Names this datacenter, for example <Mono>lab</Mono> or <Mono>pgh-01</Mono>. It is a label, not a DNS name.
              </>
            }
          />
          <TextField
            label="Host name"
            value={draft.hostname}
            onChange={(value) => form.set({ hostname: value })}
            placeholder={`for example ${cloud || "host"}-1`}
            hint="Required. The short name, without a domain: lowercase letters, digits and dashes, up to 63 characters."
          />
          <table>
            <thead>
              <tr>
                <th>Name</th>
                <th>Value</th>
                <th>What it sets</th>
              </tr>
            </thead>
            <tbody>
              <tr>
                <td>Host</td>
                <td className="mono">{hostname || "not set"}</td>
                <td>
                  This host's hostname: its shell prompt, its logs, and the name the cloud lists it under. Its DNS domain is{" "}
                  <Mono>local</Mono>. The install creates no DNS record for the host; reach it by address.
                  {draft.addrMode === "dhcp" && " With DHCP addresses, a host name your DHCP server assigns takes the place of this one."}
                </td>
              </tr>
              <tr>
                <td>Cloud</td>
                <td className="mono">{cloud}</td>
                <td>The datacenter's name, and the cluster name of object storage. Not used in any DNS name.</td>
              </tr>
            </tbody>
          </table>
          <div className="alert" role="alert">
            {error}
          </div>
          <StepFooter step="start" />
        </>
      )}
    </WizardFrame>
  );
}
