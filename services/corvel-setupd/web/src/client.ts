// The page's one way to the installer's API: a typed client over the installer's own OpenAPI
// description, the bearer token it carries, and the errors every failed call becomes.
import createClient, { type Middleware } from "openapi-fetch";
import type { components, paths } from "./schema";

export type Schemas = components["schemas"];
export type InstallState = Schemas["InstallState"];

export class AuthError extends Error {
  override name = "AuthError";
  constructor(message = "This browser is not paired with the machine.") {
    super(message);
  }
}

export class ApiError extends Error {
  override name = "ApiError";
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

export const EMPTY_REPLY = "The machine answered with nothing. Try again in a moment.";
const NO_MESSAGE = "The request failed.";

/** What the page shows for any error. */
export function messageOf(error: unknown): string {
  const message = error instanceof Error ? error.message : "";
  return message || NO_MESSAGE;
}

// The token lives in memory and is mirrored to this tab's storage, so a reload keeps the pairing.
const TOKEN_KEY = "setupd-token";
const NEXT_KEY = "setupd-next";

const warned = new Set<string>();

/** This tab's storage, or null (with the warning, once) when the browser refuses it. */
function tabStorage(warning: string): Storage | null {
  try {
    const storage = window.sessionStorage;
    storage.getItem(TOKEN_KEY);
    return storage;
  } catch {
    if (!warned.has(warning)) console.warn(warning);
    warned.add(warning);
    return null;
  }
}

export class TokenStore {
  private token: string | null;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly storage: Storage | null) {
    this.token = storage?.getItem(TOKEN_KEY) ?? null;
  }

  get = (): string | null => this.token;

  set(token: string | null): void {
    if (token === this.token) return;
    this.token = token;
    try {
      if (token === null) this.storage?.removeItem(TOKEN_KEY);
      else this.storage?.setItem(TOKEN_KEY, token);
    } catch {
      // The tab's storage went away: the token still holds for this page's life.
    }
    for (const listener of this.listeners) listener();
  }

  drop(): void {
    this.set(null);
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
}

/** The token store of this tab, after taking a "#t=" token out of the address. */
export function startTokens(): TokenStore {
  const tokens = new TokenStore(
    tabStorage("session storage is unavailable; the pairing will not survive a reload"),
  );
  const fragment = window.location.hash;
  if (fragment.startsWith("#t=")) {
    let token = fragment.slice(3);
    try {
      token = decodeURIComponent(token);
    } catch {
      // Not percent-encoded: taken as it stands.
    }
    tokens.set(token || null);
    window.history.replaceState(window.history.state, "", window.location.pathname);
  }
  return tokens;
}

const NEXT_WARNING = "session storage is unavailable; the page cannot say where the machine restarts";

/** Where the approved plan restarts the machine: its fixed host address, or "" for none. */
export const nextAddress = {
  read(): string {
    return tabStorage(NEXT_WARNING)?.getItem(NEXT_KEY) ?? "";
  },
  write(address: string): void {
    try {
      tabStorage(NEXT_WARNING)?.setItem(NEXT_KEY, address);
    } catch {
      // Refused on writing alone: the page then cannot say where the machine restarts.
    }
  },
};

/** The error that a refused reply becomes, from its status, status text and body. */
export async function refusal(reply: Response): Promise<AuthError | ApiError> {
  let body: unknown = null;
  const text = await reply.text().catch(() => "");
  if (text) {
    try {
      body = JSON.parse(text);
    } catch {
      body = null;
    }
  }
  const stated =
    body && typeof body === "object" && typeof (body as { message?: unknown }).message === "string"
      ? (body as { message: string }).message
      : "";
  const message = stated || reply.statusText || NO_MESSAGE;
  return reply.status === 401 ? new AuthError(message) : new ApiError(reply.status, message);
}

export function isEmptyBody(text: string): boolean {
  return text.trim() === "" || text.trim() === "null";
}

export function replyMiddleware(tokens: TokenStore): Middleware {
  return {
    onRequest({ request }) {
      request.headers.set("content-type", "application/json");
      const token = tokens.get();
      if (token !== null) request.headers.set("authorization", `Bearer ${token}`);
      return request;
    },
    async onResponse({ request, response }) {
      if (!response.ok) {
        const error = await refusal(response);
        if (error instanceof AuthError && new URL(request.url).pathname !== "/v1/pair") tokens.drop();
        throw error;
      }
      const text = await response.clone().text();
      if (isEmptyBody(text)) throw new ApiError(response.status, EMPTY_REPLY);
      return response;
    },
  };
}

export type Api = ReturnType<typeof makeApi>;

/** One call per request that the page makes; each yields the reply's document or throws. */
export function makeApi(tokens: TokenStore, baseUrl = window.location.origin, fetcher?: typeof fetch) {
  const client = createClient<paths>({ baseUrl, ...(fetcher ? { fetch: fetcher } : {}) });
  client.use(replyMiddleware(tokens));
  const data = async <T,>(call: Promise<{ data?: T }>): Promise<T> => (await call).data as T;
  return {
    status: () => data(client.GET("/v1/status")),
    pair: (pin: string) => data(client.POST("/v1/pair", { body: { pin } })),
    facts: () => data(client.GET("/v1/facts")),
    defaults: () => data(client.GET("/v1/defaults")),
    plan: (answers: Schemas["Answers"]) => data(client.POST("/v1/plan", { body: { answers } })),
    preflight: (body: Schemas["PreflightRequest"]) => data(client.POST("/v1/preflight", { body })),
    // Without a channel the installer takes its own default; the description lists it as nullable.
    apply: (body: Omit<Schemas["ApplyRequest"], "channel"> & { channel?: "stable" | "edge" }) =>
      data(client.POST("/v1/apply", { body: body as Schemas["ApplyRequest"] })),
    retry: () => data(client.POST("/v1/apply/retry")),
    events: (offset: number) =>
      data(client.GET("/v1/apply/events", { params: { query: { offset } } })),
    result: () => data(client.GET("/v1/result")),
  };
}
