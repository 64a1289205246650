// The Console access step: the name people open the console at, and how it resolves.
import { ipv4 } from "./addresses";
import { Note } from "./frame";
import { CONSOLE_EXAMPLE, CONSOLE_LABEL, consoleName } from "./form";
import { StepFooter, WizardFrame } from "./step-parts";
import { Choice, Mono, Section, TextField } from "./ui";
import { useWizard } from "./wizard";

/** How the console's name reaches a browser: a tag and what it means. */
function resolution(name: string): [string, string] {
  if (ipv4(name) !== null) return ["address", "No name. Sign-in is tied to this address, so the console cannot move to another one."];
  if (name.toLowerCase().endsWith(".local"))
    return [
      "mDNS",
      "The install publishes it over mDNS. It resolves only for machines on the same network segment as this host, and not through a VPN or a router.",
    ];
  if (name.includes(".")) return ["DNS", "Create an A record for it that points at the console's address. The install does not create it."];
  return ["short name", "Your DNS must resolve it for every machine that opens the console. Create the record yourself; the install does not."];
}

export function AccessScreen() {
  const { form, draft } = useWizard();
  const name = consoleName(draft);
  const [tag, how] = resolution(name);
  const fixed = draft.addrMode === "fixed";
  const address = fixed && draft.conAddr.trim() ? draft.conAddr.trim() : "the console's address";
  return (
    <WizardFrame>
      <h1>Console access</h1>
      <p>The name people open the console at. Single sign-on is issued under it, and it cannot be changed after the install.</p>
      <Choice
        label="Console access"
        value={draft.access}
        onChange={(access) => form.set({ access })}
        options={[
          {
            value: "local",
            title: "A .local name",
            text: "Nothing to set up. Resolves only for machines on the same network segment as this host. No trusted certificate: browsers warn.",
          },
          {
            value: "name",
            title: "A DNS name you manage",
            text: "You create one A record that points at the console. Reachable from anywhere your DNS is. No trusted certificate: browsers warn.",
          },
        ]}
      />
      {draft.access === "local" ? (
        <TextField
          label="Name"
          value={draft.localName}
          onChange={(localName) => form.set({ localName })}
          placeholder={CONSOLE_LABEL}
          hint={
            <>
              One label. The console answers at <Mono>{name}</Mono>.
            </>
          }
        />
      ) : (
        <>
          <TextField
            label="Console DNS name"
            value={draft.console}
            onChange={(console) => form.set({ console })}
            placeholder={CONSOLE_EXAMPLE}
            hint={
              <>
                For example <Mono>{CONSOLE_EXAMPLE}</Mono>. An IPv4 address also works; sign-in is then tied to that address.
              </>
            }
          />
          {name && ipv4(name) === null && (
            <Note>
              <b>Create this record before you open the console:</b>{" "}
              <Mono>
                {name}.{"  "}A{"  "}
                {address}
              </Mono>
              {!fixed && ". With DHCP the address is known after the install; reserve it on your DHCP server."}
            </Note>
          )}
        </>
      )}
      <Section title="Names this gives you">
        <table>
          <tbody>
            <tr>
              <td>Console and API</td>
              <td className="mono">https://{name}/</td>
            </tr>
            <tr>
              <td>Sign-in</td>
              <td>issued under {name}</td>
            </tr>
            <tr>
              <td>How it resolves</td>
              <td>
                <span className="tag">{tag}</span> {how}
              </td>
            </tr>
          </tbody>
        </table>
      </Section>
      <StepFooter step="access" />
    </WizardFrame>
  );
}
