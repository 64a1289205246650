import { expect, it } from "vitest";
import { readAnswersFile } from "./answers-file";

it.each([
  ["[1]", { error: "a.json is not an answers document: it holds no JSON object." }],
  ["null", { error: "a.json is not an answers document: it holds no JSON object." }],
  ['{"datacenter":{}}', { document: { datacenter: {} } }],
])("the file %s reads as %j", (text, read) => {
  expect(readAnswersFile("a.json", text)).toEqual(read);
});

it("names the parser's complaint about text that is not JSON", () => {
  expect(readAnswersFile("a.json", "{")).toMatchObject({ error: expect.stringMatching(/^a\.json is not a JSON document: \S/) });
});
