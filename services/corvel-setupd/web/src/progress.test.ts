import { describe, expect, it } from "vitest";
import { duration, type Event, failureText, heading, latestLine, logFile, phases, waitingForMedia } from "./progress";

const at = (seconds: number) => new Date(Date.UTC(2026, 0, 1, 0, 0, seconds)).toISOString();
const log = (...lines: [number, string][]): Event[] => lines.map(([s, line]) => ({ at: at(s), line }));

const THROUGH_COPY = log(
  [0, "Approved answers saved (answers 3f2a)"],
  [10, "==> Create the system pool"],
  [70, "==> Copy the system image"],
  [195, "==> Make the pool bootable"],
);

describe("phases", () => {
  it("run the latest phase and close the earlier ones with their spans", () => {
    const rows = phases("applying", THROUGH_COPY, Date.parse(at(200)));
    expect(rows.map((row) => [row.status, row.detail])).toEqual([
      ["ok", "10 s"],
      ["ok", "1 min 0 s"],
      ["run", "2 min 10 s"],
      ["wait", ""],
      ["wait", ""],
      ["wait", ""],
    ]);
  });

  it("mark the current phase bad on a failure, with no end to its span", () => {
    expect(phases("failed", THROUGH_COPY).map((row) => row.status)).toEqual(["ok", "ok", "bad", "wait", "wait", "wait"]);
    expect(phases("failed", THROUGH_COPY)[2]!.detail).toBe("");
  });

  it("show the restart running while the machine is away", () => {
    expect(phases("rebooting", THROUGH_COPY, Date.parse(at(200)))[3]).toEqual({
      label: "Restart from the disks",
      status: "run",
      detail: "",
    });
  });

  it("are all done when the install is complete", () => {
    expect(phases("complete", THROUGH_COPY).every((row) => row.status === "ok")).toBe(true);
  });

  it("show no span for a running phase that starts after the browser's clock", () => {
    expect(phases("applying", THROUGH_COPY, Date.parse(at(60)))[2]!.detail).toBe("");
  });
});

it.each([
  [59_600, "1 min 0 s"],
  [125_000, "2 min 5 s"],
  [400, "0 s"],
  [-1, ""],
  [NaN, ""],
])("a span of %d ms reads %j", (ms, text) => {
  expect(duration(0, ms)).toBe(text);
});

describe("the heading", () => {
  it.each([
    ["complete", [], "Installed"],
    ["failed", [], "The install stopped"],
    ["rebooting", [], "Restarting from the new disks"],
    ["unknown", [], "Installing"],
    ["applying", ["If it cannot be detached, press Enter"], "Detach the install media"],
    ["applying", ["If it cannot be detached, press Enter", "==> Install the control plane"], "Installing"],
    ["failed", ["Detach the install media now"], "The install stopped"],
  ] as const)("%s after %j reads %s", (state, lines, text) => {
    const events = lines.map((line, index) => ({ at: at(index), line }));
    expect(heading(state, events)).toBe(text);
    expect(waitingForMedia(state, events)).toBe(text === "Detach the install media");
  });
});

it("takes the failure from the last error line", () => {
  expect(failureText(log([0, "error: first"], [1, "error: disk c1t0d0 is busy"], [2, "rolled back"]))).toBe(
    "disk c1t0d0 is busy",
  );
  expect(failureText(log([0, "rolled back"]))).toBe("The install failed.");
});

it("cuts the latest line to 200 characters and writes the log file without a final line feed", () => {
  expect(latestLine(log([0, "x".repeat(500)]))).toHaveLength(200);
  expect(logFile(log([0, "a"], [1, "b"]))).toBe(`${at(0)} a\n${at(1)} b`);
});
