import { describe, expect, it, vi } from "vitest";
import { ApiError, AuthError, EMPTY_REPLY, makeApi, messageOf, TokenStore } from "./client";

function memoryStorage(): Storage {
  const items = new Map<string, string>();
  return {
    get length() {
      return items.size;
    },
    clear: () => items.clear(),
    getItem: (key) => items.get(key) ?? null,
    key: (index) => [...items.keys()][index] ?? null,
    removeItem: (key) => void items.delete(key),
    setItem: (key, value) => void items.set(key, value),
  };
}

function serve(status: number, body: string, statusText = "") {
  const seen: Request[] = [];
  const fetcher = vi.fn(async (request: Request) => {
    seen.push(request);
    return new Response(status === 204 ? null : body, { status, statusText });
  });
  return { seen, fetcher: fetcher as unknown as typeof fetch };
}

function apiWith(status: number, body: string, statusText = "") {
  const storage = memoryStorage();
  storage.setItem("setupd-token", "held");
  const tokens = new TokenStore(storage);
  const server = serve(status, body, statusText);
  return { api: makeApi(tokens, "https://node.test", server.fetcher), tokens, storage, seen: server.seen };
}

describe("requests", () => {
  it("carry the content type and the held token", async () => {
    const { api, seen } = apiWith(200, '{"state":"applying","version":"1"}');
    expect(await api.status()).toEqual({ state: "applying", version: "1" });
    expect(seen[0]!.headers.get("content-type")).toBe("application/json");
    expect(seen[0]!.headers.get("authorization")).toBe("Bearer held");
  });

  it("send the offset of the log read as a query", async () => {
    const { api, seen } = apiWith(200, '{"events":[],"next_offset":7,"state":"applying"}');
    await api.events(7);
    expect(new URL(seen[0]!.url).search).toBe("?offset=7");
  });
});

describe("refused replies", () => {
  it.each([
    [500, '{"message":"disk full"}', "Internal", "disk full"],
    [503, "<html>not json</html>", "Service Unavailable", "Service Unavailable"],
    [409, '{"message":""}', "Conflict", "Conflict"],
    [400, "", "", "The request failed."],
  ])("status %i with body %s reads as %s", async (status, body, statusText, message) => {
    const { api } = apiWith(status, body, statusText);
    const error = await api.status().catch((caught: unknown) => caught);
    expect(error).toBeInstanceOf(ApiError);
    expect((error as ApiError).status).toBe(status);
    expect(messageOf(error)).toBe(message);
  });

  it("drop the token on a 401 from anything but the pairing", async () => {
    const { api, tokens, storage } = apiWith(401, '{"message":"session expired"}');
    await expect(api.facts()).rejects.toEqual(new AuthError("session expired"));
    expect(tokens.get()).toBeNull();
    expect(storage.getItem("setupd-token")).toBeNull();
  });

  it("keep the token when the PIN is refused", async () => {
    const { api, tokens } = apiWith(401, '{"message":"wrong PIN"}');
    await expect(api.pair("123456")).rejects.toBeInstanceOf(AuthError);
    expect(tokens.get()).toBe("held");
  });

  it.each([[200, ""], [200, "null"], [204, ""]])("a %i reply of %j is a failure", async (status, body) => {
    const { api } = apiWith(status, body);
    await expect(api.result()).rejects.toEqual(new ApiError(status, EMPTY_REPLY));
  });
});

describe("the token store", () => {
  it("mirrors the token to the tab's storage and tells subscribers once per change", () => {
    const storage = memoryStorage();
    const tokens = new TokenStore(storage);
    const told = vi.fn();
    tokens.subscribe(told);
    tokens.set("a");
    tokens.set("a");
    expect(storage.getItem("setupd-token")).toBe("a");
    tokens.drop();
    expect(storage.getItem("setupd-token")).toBeNull();
    expect(told).toHaveBeenCalledTimes(2);
  });

  it("works in memory without storage", () => {
    const tokens = new TokenStore(null);
    tokens.set("a");
    expect(tokens.get()).toBe("a");
  });
});
