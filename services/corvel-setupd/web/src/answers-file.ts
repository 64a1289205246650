import type { Schemas } from "./client";

/** A chosen answers file's document, or why it is not one. */
export function readAnswersFile(name: string, text: string): { document: Schemas["Answers"] } | { error: string } {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : "it could not be read";
    return { error: `${name} is not a JSON document: ${message}` };
  }
  if (value === null || typeof value !== "object" || Array.isArray(value))
    return { error: `${name} is not an answers document: it holds no JSON object.` };
  return { document: value as Schemas["Answers"] };
}
