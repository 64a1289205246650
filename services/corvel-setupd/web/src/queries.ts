// The query cache's terms: what is read once, what is polled, and which failures are tried again.
import { QueryClient } from "@tanstack/react-query";
import { ApiError, AuthError } from "./client";

/** A refusal of the machine's own (401, or any status below 500) is final; other failures get two more tries. */
export function shouldRetry(failures: number, error: unknown): boolean {
  if (error instanceof AuthError) return false;
  if (error instanceof ApiError && error.status < 500) return false;
  return failures < 2;
}

/** 1 s before the second attempt, 2 s before the third, doubling up to 30 s. */
export const retryDelay = (attempt: number): number => Math.min(1000 * 2 ** attempt, 30_000);

export function makeQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: Infinity,
        retry: shouldRetry,
        retryDelay,
        refetchOnWindowFocus: false,
        refetchOnReconnect: false,
      },
      mutations: { retry: false },
    },
  });
}

export const keys = {
  status: (token: string | null) => ["session", "state", token] as const,
  facts: ["machine", "facts"] as const,
  defaults: ["machine", "defaults"] as const,
  log: ["install", "log"] as const,
  result: ["install", "result"] as const,
};
