// What the browser runs of the page share: Debian's Chromium through playwright-core, a tab that
// records what would be a console error, screenshots in both themes and widths, and the
// certificate that a listener serves.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { chromium } from "playwright-core";

export const shots = process.env.PAGE_SHOTS ?? "shots";

/** The browser that PATH or $CHROMIUM names, headless, with a new profile of its own. */
export function launch() {
  const path = process.env.CHROMIUM ?? execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  // Without the background-networking flags the browser keeps trying to reach its vendor's
  // services, which a closed network refuses many times at each start.
  return chromium.launch({
    executablePath: path,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
}

export async function until(what, check, seconds = 30) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const found = await check();
    if (found) return found;
    if (Date.now() > deadline) throw new Error(`no ${what} within ${seconds} s`);
    await new Promise((done) => setTimeout(done, 20));
  }
}

/** What the browser says of a request that a restarting machine refused, dropped or never answered. */
export const RESTART_FAILURE = /net::ERR_(CONNECTION_(REFUSED|RESET|CLOSED)|TIMED_OUT)\b/;

/** A tab that records console errors, page errors and content the page's policy refused. */
export async function open(browser, options = {}) {
  const context = await browser.newContext({ ignoreHTTPSErrors: true, ...options });
  const page = await context.newPage();
  const problems = [];
  page.on("console", (message) => {
    if (message.type() !== "error") return;
    // A failed load says only how it failed; where it went is in the message's location.
    const { url } = message.location();
    problems.push(url ? `${message.text()} (${url})` : message.text());
  });
  page.on("pageerror", (error) => problems.push(String(error)));
  await page.addInitScript(() =>
    document.addEventListener("securitypolicyviolation", (event) =>
      console.error(`refused by the page's policy: ${event.violatedDirective}`)),
  );
  return { context, page, problems };
}

/** `name`-{light,dark}-{1280,800}.png in the screenshots folder; the tab is left dark at 800 px. */
export async function shoot(page, name) {
  mkdirSync(shots, { recursive: true });
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    for (const width of [1280, 800]) {
      await page.setViewportSize({ width, height: 900 });
      await page.screenshot({ path: join(shots, `${name}-${scheme}-${width}.png`), fullPage: true });
    }
  }
}

/** The SHA-256 fingerprint of the certificate served at host:port, as openssl writes it. */
export function servedFingerprint(host, port) {
  const chain = execFileSync("openssl", ["s_client", "-connect", `${host}:${port}`], {
    input: "",
    stdio: ["pipe", "pipe", "ignore"],
  });
  const text = execFileSync("openssl", ["x509", "-noout", "-fingerprint", "-sha256"], { input: chain });
  return text.toString().trim().replace(/^sha256 Fingerprint=/i, "");
}

/** A file's text, or the empty text while it is not there. */
export function textOf(file) {
  try {
    return readFileSync(file, "utf8");
  } catch {
    return "";
  }
}

/** The console banner's latest PIN, without its space, and the certificate fingerprint it names. */
export function readBanner(text) {
  return {
    pin: [...text.matchAll(/(\d{3}) (\d{3})/g)].at(-1)?.slice(1).join(""),
    fingerprint: text.match(/It is this one:\n\s+(\S+)/)?.[1],
  };
}
