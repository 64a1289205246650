// The Services step: what installs on this host with the limits of its zones, and the update channel.
import type { PlanRecord } from "./review";
import { size, sizeMib, upperFirst } from "./review";
import { StepFooter, WizardFrame } from "./step-parts";
import { Choice, Mono, Section } from "./ui";
import { useWizard } from "./wizard";

type Zone = "fdb" | "corveld" | "clickhouse" | "dorvad";

function limits(plan: PlanRecord | undefined, zone: Zone): string {
  const sizes = plan?.zoneSizes?.[zone];
  return sizes ? `memory cap ${sizeMib(sizes.memory_mib)} · disk quota ${sizes.quota_gib} GiB` : "";
}

function Card(props: { name: string; gives: string; limits: string }) {
  return (
    <div className="card">
      <b>{props.name}</b>
      <div>{props.gives}</div>
      {props.limits && <small className="detail">{props.limits}</small>}
    </div>
  );
}

export function ServicesScreen() {
  const { form, draft, plan } = useWizard();
  const controlPlane = [
    ["Cluster database", limits(plan, "fdb")],
    ["API and sign-in", limits(plan, "corveld")],
  ]
    .filter(([, text]) => text)
    .map(([what, text]) => `${what}: ${text}`);
  const usable = plan?.storage?.usableBytes;
  return (
    <WizardFrame>
      <h1>Services</h1>
      <p>
        What installs on this host. All of it is required. Each part runs in its own zone, with a memory cap and a ZFS quota on
        its dataset. Both are upper limits. A quota reserves nothing: every zone, every image and every instance disk draws on
        the same free space in <Mono>zones</Mono>.
      </p>
      <Card
        name="Control plane and sign-in"
        gives="API, scheduler, the cluster database, and operator sign-in."
        limits={controlPlane.length > 0 ? `${controlPlane.join(". ")}.` : ""}
      />
      <Card
        name="Metrics"
        gives="Usage, capacity and health history. The console's charts and billing read from it."
        limits={upperFirst(limits(plan, "clickhouse"))}
      />
      <Card
        name="Object storage (S3)"
        gives="Holds images, update media and tenant S3 buckets. Instances cannot be created without it."
        limits={upperFirst(limits(plan, "dorvad"))}
      />
      {plan?.zoneSizes && usable ? (
        <p>
          The quotas total {plan.quotaGib} GiB. The pool has {size(usable)} usable.
        </p>
      ) : null}
      <Section title="Updates" note="where corveladm update looks for new releases">
        <Choice
          label="Updates"
          value={draft.channel}
          onChange={(channel) => form.set({ channel })}
          options={[
            { value: "stable", title: "Stable", text: "Tested releases. The choice for a cloud you depend on." },
            { value: "edge", title: "Edge", text: "Every build from the main branch. For test clouds." },
            { value: "none", title: "None", text: "No updates until you set a channel. For an air-gapped host." },
          ]}
        />
      </Section>
      <StepFooter step="services" next="Review the plan" />
    </WizardFrame>
  );
}
