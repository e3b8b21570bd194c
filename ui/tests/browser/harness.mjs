// Serves the built page on a loopback port and drives Debian's Chromium
// through playwright-core (no downloaded browser).
import { createReadStream, existsSync, mkdirSync, mkdtempSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { after, afterEach, before, beforeEach } from "node:test";
import { chromium } from "playwright-core";

const contentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

// The policy the desktop host sends with the page (less its own schemes), so
// the tests see what the window would refuse.
export const contentSecurityPolicy = [
  "default-src 'self'",
  "script-src 'self'",
  "style-src 'self' 'unsafe-inline'",
  "img-src 'self' data:",
  "font-src 'self' data:",
  "connect-src 'self'",
].join("; ");

export const distDir = resolve(import.meta.dirname, "../../dist");

export const chromiumPath = process.env.CHROMIUM_PATH || "/usr/bin/chromium";

export const chromiumArgs = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// A static server for dist/ that records every path it is asked for;
// `extra` maps further paths to [content type, body].
export async function serveDist(root = distDir, extra = {}) {
  if (!existsSync(join(root, "index.html"))) throw new Error(`no built page in ${root}: run npm run build first`);
  const requests = [];
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    requests.push(path);
    if (Object.hasOwn(extra, path)) {
      const [type, body] = extra[path];
      res.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" }).end(body);
      return;
    }
    const file = normalize(join(root, path === "/" ? "index.html" : path));
    if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      "Content-Type": contentTypes[extname(file)] ?? "application/octet-stream",
      "Cache-Control": "no-store",
      "Content-Security-Policy": contentSecurityPolicy,
    });
    createReadStream(file).pipe(res);
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    close: () => new Promise((done) => server.close(done)),
  };
}

export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), "chiplore-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: chromiumArgs,
    // A machine busy with other builds can take long to start a browser.
    timeout: 120_000,
    viewport: { width: 1320, height: 860 },
    locale: "en-US",
    timezoneId: "UTC",
  });
  context.setDefaultTimeout(60_000);
  context.setDefaultNavigationTimeout(60_000);
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Where the browser tests keep their screenshots.
export const screenshotDir = resolve(process.env.SCREENSHOT_DIR || join(import.meta.dirname, "../../test-results/screenshots"));

// One server of dist/ and one browser for the tests of a file: started
// before the first test, closed after the last.
export function useServedPage() {
  const served = { server: undefined, browser: undefined };
  before(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    served.server = await serveDist();
    served.browser = await launchBrowser();
  });
  after(async () => {
    await served.browser?.close();
    await served.server?.close();
  });
  return served;
}

// A new page of the served browser for each test, closed after it, with the
// page's uncaught errors in `errors`.
export function useFreshPage(served) {
  const fresh = { served, page: undefined, errors: [] };
  beforeEach(async () => {
    fresh.errors = [];
    fresh.page = await served.browser.context.newPage();
    fresh.page.on("pageerror", (error) => fresh.errors.push(error.message));
  });
  afterEach(async () => {
    await fresh.page?.close();
  });
  return fresh;
}

// The browser preview (its sample back end) for the tests of a file: a new
// page for each test, `open(view)` to show one of its views and wait for it,
// `shot(name)` for a screenshot of the page.
export function usePreview() {
  const fresh = useFreshPage(useServedPage());
  const served = fresh.served;
  return {
    get page() {
      return fresh.page;
    },
    get errors() {
      return fresh.errors;
    },
    async open(view) {
      await fresh.page.goto(`${served.server.origin}/?view=${view}`);
      await fresh.page.locator(`.page-${view}`).waitFor({ timeout: 60_000 });
    },
    shot: (name) => fresh.page.screenshot({ path: join(screenshotDir, `${name}.png`) }),
  };
}
