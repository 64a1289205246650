import { expect, it } from "vitest";
import { ApiError, AuthError } from "./client";
import { retryDelay, shouldRetry } from "./queries";

it.each([
  [new ApiError(503, "busy"), [true, true, false]],
  [new TypeError("Failed to fetch"), [true, true, false]],
  [new ApiError(404, "gone"), [false, false, false]],
  [new ApiError(200, "empty"), [false, false, false]],
  [new AuthError(), [false, false, false]],
])("%s is tried again %j after one, two and three failures", (error, expected) => {
  expect([0, 1, 2].map((failures) => shouldRetry(failures, error))).toEqual(expected);
});

it("waits 1 s, then 2 s, never over 30 s", () => {
  expect([0, 1, 10].map(retryDelay)).toEqual([1000, 2000, 30_000]);
});
