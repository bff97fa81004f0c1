// Loading and drawing figures of the web build in Debian's chromium (not a
// test: it prints what it measured). For each network (Chromium's network
// emulation) the first visit's time to the game's first frame, served as the
// site is built (compressed copies) and with every file sent as it is; then a
// reload and an offline start; the bytes on the wire; and the frames dropped
// while a finger holds the aim at 3x with the render cap and without it.
//
//   node tests/web/load_figures.mjs SITE_DIR [PORT]
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { serve } from "./serve.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "../../web/package.json"));
const { chromium } = require("playwright-core");
const [siteDir, portArg] = process.argv.slice(2);
if (!siteDir) {
  console.error("usage: load_figures.mjs SITE_DIR [PORT]");
  process.exit(2);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const server = await serve(siteDir, Number(portArg || 0));
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
         "--disable-background-networking", "--disable-component-update", "--no-first-run"],
});
const phone = (w, h, dpr) => ({ viewport: { width: w, height: h }, deviceScaleFactor: dpr, isMobile: true, hasTouch: true });
const firstFrame = (page) => page.waitForFunction(() => window.drGame && window.drGame.firstFrameAt > 0, null,
                                                  { timeout: 180000 }).then(() => page.evaluate(() => window.drGame.firstFrameAt));
// Only what the network sends; a reload served by the service worker sends nothing.
const sent = () => Object.values(server.stats).reduce((n, s) => n + s.bytes, 0);

async function visit(mbit, plain) {
  const ctx = await browser.newContext(phone(360, 640, 2));
  const page = await ctx.newPage();
  const cdp = await ctx.newCDPSession(page);
  await cdp.send("Network.enable");
  if (mbit) {
    await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: 100,
      downloadThroughput: (mbit * 1e6) / 8, uploadThroughput: (mbit * 1e6) / 8 });
  }
  server.stats = {};
  server.compress = !plain;
  await page.goto(base);
  const first = await firstFrame(page);
  const bytes = sent();
  const out = { first: Math.round(first), bytes };
  if (!plain) {
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(async () => (await caches.keys()).length > 0 && !!navigator.serviceWorker.controller);
    await sleep(1500);
    server.stats = {};
    await page.reload();
    out.reload = Math.round(await firstFrame(page));
    out.reloadBytes = sent();
    server.down = true;
    await ctx.setOffline(true);
    await page.reload();
    out.offline = Math.round(await firstFrame(page));
    server.down = false;
  }
  await ctx.close();
  return out;
}

/// Share of 60 Hz frames missed while a finger holds the aim (3 s).
async function droppedWhileAiming(w, h, dpr, query) {
  const ctx = await browser.newContext(phone(w, h, dpr));
  const page = await ctx.newPage();
  await page.goto(base + query);
  await firstFrame(page);
  await sleep(1500);
  await page.touchscreen.tap(w / 2, h * 0.76); // "Tap to play"
  await sleep(1500);
  const cdp = await ctx.newCDPSession(page);
  const at = (x, y) => [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  const x = w / 2, y0 = h * 0.7;
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: at(x, y0) });
  const sampling = page.evaluate(() => new Promise((resolve) => {
    const times = [];
    const t0 = performance.now();
    (function tick(t) {
      times.push(t);
      if (t - t0 < 3000) requestAnimationFrame(tick);
      else resolve(times);
    })(t0);
  }));
  for (let i = 0; i < 30; i++) {
    await sleep(100);
    await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: at(x + 10 * Math.sin(i / 3), y0 + 60 + i) });
  }
  const times = await sampling;
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  const canvas = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  await ctx.close();
  const expected = (times[times.length - 1] - times[0]) / (1000 / 60);
  const drawn = times.length - 1;
  return { canvas: canvas.join("x"), dropped: Math.max(0, 1 - drawn / expected) };
}

try {
  const files = fs.readdirSync(siteDir);
  const size = (f) => fs.statSync(path.join(siteDir, f)).size;
  const wasm = files.find((f) => /^index\.[0-9a-f]+\.wasm$/.test(f));
  console.log(`index.wasm: ${size(wasm)} B raw, ${size(wasm + ".gz")} B gzip, ${size(wasm + ".br")} B brotli`);
  for (const mbit of [1.6, 10]) {
    const c = await visit(mbit, false);
    const p = await visit(mbit, true);
    console.log(`${mbit} Mbit/s: first visit ${(c.first / 1000).toFixed(1)} s (${c.bytes} B sent), ` +
                `uncompressed ${(p.first / 1000).toFixed(1)} s (${p.bytes} B); reload ${(c.reload / 1000).toFixed(2)} s ` +
                `(${c.reloadBytes} B sent), offline ${(c.offline / 1000).toFixed(2)} s`);
  }
  const local = await visit(0, false);
  console.log(`local, no emulation: first visit ${(local.first / 1000).toFixed(2)} s, reload ${(local.reload / 1000).toFixed(2)} s, ` +
              `offline ${(local.offline / 1000).toFixed(2)} s`);
  for (const [label, dpr, query] of [["DPR 1", 1, ""], ["DPR 2", 2, ""], ["DPR 3, no cap (?maxdpr=0)", 3, "?maxdpr=0"],
                                     ["DPR 3, cap 2 (default)", 3, ""]]) {
    const d = await droppedWhileAiming(412, 915, dpr, query);
    console.log(`aiming at ${label}: canvas ${d.canvas}, ${(d.dropped * 100).toFixed(0)} % of frames dropped`);
  }
} finally {
  await browser.close();
  server.close();
}
