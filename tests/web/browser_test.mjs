// Browser test of the web build: Debian's chromium driven by playwright-core,
// a 360 x 640 touch viewport at 2x. Plays the first level by touch, checks
// persistence across a reload and across closing the page right after a
// store write, a new build taking over with the store kept, an offline start,
// two tabs handing the game over, the transfer (compressed, cached), the
// render cap and the audio of a hidden page, and compares a replay's trace
// with the native runner's.
//
//   node tests/web/browser_test.mjs SITE_DIR NATIVE_BINARY REPLAY_FILE
// (SITE_DIR is build/web/site; the compiler's output beside it, ../game, makes
// the changed build of the update check. DR_WEB_PORT picks the server's port.)
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { serve } from "./serve.mjs";
import { assemble } from "../../cmake/web/site.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "../../web/package.json"));
const { chromium } = require("playwright-core");

const [siteDir, nativeBin, replayFile] = process.argv.slice(2);
if (!siteDir || !nativeBin || !replayFile) {
  console.error("usage: browser_test.mjs SITE_DIR NATIVE_BINARY REPLAY_FILE");
  process.exit(2);
}

let failures = 0;
function check(ok, what, detail = "") {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}${detail ? ": " + detail : ""}`);
  if (!ok) failures++;
  return ok;
}

function chromiumPath() {
  for (const p of [process.env.CHROMIUM, "/usr/bin/chromium", "/usr/bin/chromium-browser"])
    if (p && fs.existsSync(p)) return p;
  throw new Error("no chromium found (apt-get install chromium, or set CHROMIUM)");
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/// The trace's lines (JSON objects) so far.
async function trace(page) {
  const text = await page.evaluate(() => window.drGame && window.drGame.readFile("/tmp/trace.jsonl"));
  return (text || "").split("\n").filter(Boolean).map((l) => JSON.parse(l));
}
async function waitForTrace(page, pred, what, timeoutMs = 60000) {
  const start = Date.now();
  for (;;) {
    const lines = await trace(page);
    const hit = lines.find(pred);
    if (hit) return hit;
    if (Date.now() - start > timeoutMs) {
      const states = lines.filter((l) => l.kind === "state").map((l) => l.value);
      throw new Error(`timed out waiting for ${what}; states so far: ${states.join(", ")}`);
    }
    await sleep(50);
  }
}
const isState = (v) => (l) => l.kind === "state" && l.value === v;

/// A finger drag through CDP touch events (playwright's touchscreen only taps).
async function drag(page, cdp, from, to, ms = 400, steps = 12, beforeRelease = null) {
  const point = (p) => [{ x: p[0], y: p[1], id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: point(from) });
  for (let i = 1; i <= steps; i++) {
    const f = i / steps;
    await sleep(ms / steps);
    await cdp.send("Input.dispatchTouchEvent", {
      type: "touchMove", touchPoints: point([from[0] + (to[0] - from[0]) * f, from[1] + (to[1] - from[1]) * f]) });
  }
  await sleep(60);
  if (beforeRelease) await beforeRelease();
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

/// At the coin machine: drag to turn the last character, let go to throw;
/// again if nothing ends the level within a few seconds.
async function bonusThrow(page, cdp) {
  for (let i = 0; i < 4; i++) {
    await sleep(4000);
    if ((await trace(page)).some((l) => l.kind === "state" && (l.value === "COMPLETED" || l.value === "FAILED"))) return;
    await drag(page, cdp, [180, 448], [180, 512], 300);
  }
}

/// Loads the page; returns ms from navigation to the game's first frame.
async function open(page, url) {
  const t0 = Date.now();
  await page.goto(url);
  await page.waitForFunction(() => window.drGame && window.drGame.firstFrameAt > 0, null, { timeout: 60000 });
  const t = await page.evaluate(() => window.drGame.firstFrameAt);
  return { pageMs: t, wallMs: Date.now() - t0 };
}

/// Decodes a screenshot in the page and hands its RGBA pixels, width and
/// height to `analyse` (run in the page too), returning what it returns.
async function pixelsIn(page, png, analyse) {
  return page.evaluate(async ([b64, source]) => {
    const img = new Image();
    img.src = "data:image/png;base64," + b64;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width; c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    return (0, eval)("(" + source + ")")(d, c.width, c.height);
  }, [png.toString("base64"), analyse.toString()]);
}

/// Counts pixels of the screenshot that differ from its corner colour, in the page.
async function nonBlankFraction(page, png) {
  return pixelsIn(page, png, (d, width, height) => {
    const colours = new Set();
    let differ = 0;
    for (let i = 0; i < d.length; i += 4) {
      if (Math.abs(d[i] - d[0]) + Math.abs(d[i + 1] - d[1]) + Math.abs(d[i + 2] - d[2]) > 30) differ++;
      if (i % 64 === 0) colours.add((d[i] >> 4) << 8 | (d[i + 1] >> 4) << 4 | (d[i + 2] >> 4));
    }
    return { differ: differ / (d.length / 4), colours: colours.size, width, height };
  });
}

/// Where the result screen's button ("Next", "Retry") is, in CSS pixels: the
/// middle of the widest run of its green in the lower half of a screenshot
/// (its place follows the screen's layout).
async function resultButton(page) {
  const at = await pixelsIn(page, await page.screenshot(), (d, width, height) => {
    let sx = 0, sy = 0, n = 0;
    for (let y = Math.floor(height / 2); y < height; y += 2) {
      for (let x = 0; x < width; x += 2) {
        const i = (y * width + x) * 4;
        if (Math.abs(d[i] - 38) < 24 && Math.abs(d[i + 1] - 178) < 30 && Math.abs(d[i + 2] - 89) < 30) { sx += x; sy += y; n++; }
      }
    }
    return n > 200 ? [sx / n / (width / window.innerWidth), sy / n / (height / window.innerHeight)] : null;
  });
  return at || [180, 506];
}

/// Waits until `fn` (run in the page) is true, across the page's own reloads.
async function until(page, fn, arg, what, timeoutMs = 60000) {
  const start = Date.now();
  for (;;) {
    try { if (await page.evaluate(fn, arg)) return; } catch { /* the page is navigating */ }
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}
const framed = (page, what = "the first frame", timeoutMs = 60000) =>
  until(page, () => window.drGame && window.drGame.firstFrameAt > 0, null, what, timeoutMs);
/// A service worker controls the page and the running build's cache is
/// complete (the page is cached last).
const offlineReady = (page) => until(page, async () => {
  if (!navigator.serviceWorker.controller || !(await caches.has("discrelay-" + window.drGame.version))) return false;
  return !!(await (await caches.open("discrelay-" + window.drGame.version)).match("./"));
}, null, "the offline copy");
/// The player's coins: the wallet and a won level's reward not paid yet (the
/// next launch pays it).
const coinsOf = (p) => (p.TotalCoins || 0) + (p.PendingCoins || 0);
const sameStore = (a, b) => ["CurrentLevelIndex", "DozerData"].every((k) => JSON.stringify(a[k]) === JSON.stringify(b[k])) &&
                            coinsOf(a) === coinsOf(b);

/// Plays the current level by touch to its end (as a player would: tap to
/// play, throws until the bonus, the bonus throw), then waits until the
/// store's copy is idle. Returns whether it was completed.
async function playLevel(page, ctx) {
  await waitForTrace(page, isState("START"), "START");
  await sleep(300);
  await page.touchscreen.tap(180, 486);
  await waitForTrace(page, isState("PLAYING"), "PLAYING");
  const cdp = await ctx.newCDPSession(page);
  const over = (l) => l.kind === "state" && ["BONUS", "COMPLETED", "FAILED"].includes(l.value);
  for (let i = 0; i < 8 && !(await trace(page)).some(over); i++) {
    await sleep(1500);
    await drag(page, cdp, [180, 448], [180, 544]);
  }
  await waitForTrace(page, over, "the end of the throws", 60000);
  if ((await trace(page)).some(isState("BONUS"))) await bonusThrow(page, cdp);
  const end = await waitForTrace(page, (l) => l.kind === "state" && (l.value === "COMPLETED" || l.value === "FAILED"),
                                 "the end of the level", 90000);
  await waitForTrace(page, (l) => l.kind === "analytics" && l.event === "finished", "the finished event", 30000);
  await sleep(1500);
  await page.waitForFunction(() => window.drGame.syncIdle());
  // "Next" (or "Retry") pays the wallet and writes the coin table.
  const writes = await page.evaluate(() => window.drGame.writes);
  const next = await resultButton(page);
  await page.touchscreen.tap(next[0], next[1]);
  await page.waitForFunction((n) => window.drGame.writes > n, writes, { timeout: 15000 }).catch(() => {});
  await sleep(1000);
  await page.waitForFunction(() => window.drGame.syncIdle());
  return end.value === "COMPLETED";
}

const server = await serve(siteDir, Number(process.env.DR_WEB_PORT || 0)); // any free port unless set
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({
  executablePath: chromiumPath(),
  args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
         "--disable-background-networking", "--disable-component-update", "--no-first-run"],
});
const shotDir = process.env.DR_WEB_SHOTS || os.tmpdir();
const figures = {};
try {
  const device = { viewport: { width: 360, height: 640 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
  const ctx = await browser.newContext(device);
  await ctx.addInitScript(() => { window.DR_ARGS = ["--trace", "/tmp/trace.jsonl"]; });
  let page = await ctx.newPage();
  const errors = [];
  const watch = (p) => p.on("pageerror", (e) => errors.push(String(e)));
  watch(page);

  // 1. Load and play the first level by touch.
  const load = await open(page, base);
  figures.firstFrameMs = Math.round(load.pageMs);
  check(true, "page loads and draws", `first frame ${Math.round(load.pageMs)} ms after navigation`);
  const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  check(size[0] === 720 && size[1] === 1280, "canvas fills the 360x640 viewport at 2x", size.join("x"));
  await waitForTrace(page, isState("START"), "START");
  await sleep(300);
  await page.touchscreen.tap(180, 486); // "Tap to play"
  await waitForTrace(page, isState("PLAYING"), "PLAYING after the tap");
  check(true, "\"Tap to play\" by touch starts the level");
  await sleep(500);
  const beforeAim = await page.screenshot();
  // Aim by dragging back from the thrower, then let go to throw.
  const p = await ctx.newCDPSession(page);
  let aimShot = null;
  await drag(page, p, [180, 448], [180, 544], 400, 12, async () => { aimShot = await page.screenshot(); });
  fs.writeFileSync(path.join(shotDir, "web-aim.png"), aimShot);
  await waitForTrace(page, (l) => l.kind === "haptic", "the discs hitting something after the throw", 30000);
  check(true, "a finger drag aims and letting go throws");
  await sleep(3500);
  await drag(page, p, [180, 448], [180, 544]);
  await waitForTrace(page, isState("BONUS"), "BONUS", 60000);
  await bonusThrow(page, p);
  await waitForTrace(page, isState("COMPLETED"), "COMPLETED", 90000);
  check(true, "the level plays to its end (COMPLETED)");
  await waitForTrace(page, (l) => l.kind === "analytics" && l.event === "finished", "the finished event", 30000);
  const shot = await page.screenshot();
  fs.writeFileSync(path.join(shotDir, "web-completed.png"), shot);
  fs.writeFileSync(path.join(shotDir, "web-start.png"), beforeAim);
  const px = await nonBlankFraction(page, shot);
  check(px.differ > 0.05 && px.colours > 8, "the screenshot is not blank",
        `${(px.differ * 100).toFixed(0)}% of pixels differ from the corner, ${px.colours} colours`);

  // 2. A reload keeps the level counter (and the rest of the store).
  await page.waitForFunction(() => window.drGame.syncIdle());
  const afterLevel = await page.evaluate(() => window.drGame.prefs());
  check(afterLevel.CurrentLevelIndex === 2, "the level counter moved on", JSON.stringify(afterLevel).slice(0, 80));
  await page.reload();
  await page.waitForFunction(() => window.drGame && window.drGame.firstFrameAt > 0);
  figures.firstFrameAfterReloadMs = Math.round(await page.evaluate(() => window.drGame.firstFrameAt));
  const reloaded = await page.evaluate(() => window.drGame.prefs());
  // A won level's reward still pending is paid into the wallet by the launch.
  check(sameStore(reloaded, afterLevel) && !("PendingCoins" in reloaded), "a reload keeps the store",
        `keys ${Object.keys(reloaded).join(", ")}; coins ${coinsOf(afterLevel)} -> ${coinsOf(reloaded)}`);
  await waitForTrace(page, (l) => l.kind === "analytics" && l.event === "started" && l.label === "level 2",
                     "level 2 started after the reload");
  check(true, "the reloaded game starts level 2");

  // 3. Play level 2 to its end, press "Next" (the wallet and the coin table
  //    are written), close the page at once and open it again.
  await sleep(300);
  await page.touchscreen.tap(180, 486);
  await waitForTrace(page, isState("PLAYING"), "PLAYING on level 2");
  const p2 = await ctx.newCDPSession(page);
  let done = false;
  for (let i = 0; i < 8 && !done; i++) {
    await sleep(1500);
    await drag(page, p2, [180, 448], [180, 544]);
    done = (await trace(page)).some((l) => l.kind === "state" && (l.value === "BONUS" || l.value === "COMPLETED" ||
                                                                  l.value === "FAILED"));
  }
  await waitForTrace(page, (l) => l.kind === "state" && (l.value === "BONUS" || l.value === "FAILED"), "BONUS on level 2", 60000);
  if ((await trace(page)).some(isState("BONUS"))) await bonusThrow(page, p2);
  await waitForTrace(page, (l) => l.kind === "state" && (l.value === "COMPLETED" || l.value === "FAILED"), "the end of level 2", 90000);
  await sleep(1500);
  await page.waitForFunction(() => window.drGame.syncIdle());
  const writes = await page.evaluate(() => window.drGame.writes);
  const next = await resultButton(page);
  await page.touchscreen.tap(next[0], next[1]); // "Next"
  const atWrite = await page.evaluate((n) => new Promise((resolve) => {
    const t0 = performance.now();
    (function poll() {
      if (window.drGame.writes > n) resolve(window.drGame.prefs());
      else if (performance.now() - t0 > 10000) resolve(null);
      else setTimeout(poll, 0);
    })();
  }), writes);
  await page.close(); // at once: the copy to IndexedDB may still be running
  check(atWrite !== null && "DozerData" in atWrite, "\"Next\" writes the coin table",
        atWrite ? `keys ${Object.keys(atWrite).join(", ")}` : "no write seen");
  page = await ctx.newPage();
  watch(page);
  await open(page, base);
  const reopened = await page.evaluate(() => window.drGame.prefs());
  figures.reopenedFromJournal = await page.evaluate(() => !!window.drGame.restoredFromJournal);
  for (const key of ["CurrentLevelIndex", "TotalCoins", "DozerData"])
    check(atWrite && JSON.stringify(reopened[key]) === JSON.stringify(atWrite[key]),
          `closing the page right after the write keeps ${key}`,
          String(JSON.stringify(reopened[key])).slice(0, 60));
  await page.reload();
  await page.waitForFunction(() => window.drGame && window.drGame.firstFrameAt > 0);
  const again = await page.evaluate(() => window.drGame.prefs());
  check(["CurrentLevelIndex", "TotalCoins", "DozerData"].every((k) => JSON.stringify(again[k]) === JSON.stringify(reopened[k])),
        "a reload keeps the level counter, the wallet and the coin table");

  // 3b. A new build at the same address: it installs in the background while
  //     the old one plays, takes over at the next start, and the store stays.
  await offlineReady(page);
  const v1 = await page.evaluate(() => window.drGame.version);
  const v2dir = fs.mkdtempSync(path.join(os.tmpdir(), "drweb-update-"));
  const v2 = assemble({ gameDir: path.join(siteDir, "../game"), pageDir: path.join(here, "../../web"),
                        assetsDir: path.join(here, "../../assets"), outDir: v2dir, stamp: "update-test" }).version;
  server.root = v2dir;
  // The page's own look for a new build (at its start and hourly), now: a
  // reload would race the browser's check against the page's replacement.
  await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
  const during = await page.evaluate(() => window.drGame.version);
  await until(page, async () => !!(await navigator.serviceWorker.getRegistration()).waiting, null,
              "the new build installed and waiting").catch(async (e) => {
    const state = await page.evaluate(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      return { sw: window.drGame.serviceWorker, installing: window.drGame.installing, active: r && r.active && r.active.state,
               installingNow: !!(r && r.installing), caches: await caches.keys() };
    });
    throw new Error(`${e.message}: ${JSON.stringify(state)}`);
  });
  check(during === v1 && v2 !== v1, "a new build installs in the background while the old one plays",
        `playing ${during}, installed ${v2}`);
  await page.reload();
  await until(page, (v) => window.drGame && window.drGame.version === v && window.drGame.firstFrameAt > 0, v2,
              "the new build playing after the next start", 90000).catch(async (e) => {
    const state = await page.evaluate(() => ({ version: window.drGame.version, update: window.drGame.update }));
    throw new Error(`${e.message}: ${JSON.stringify(state)}`);
  });
  const updated = await page.evaluate(() => window.drGame.prefs());
  const cachesLeft = await page.evaluate(() => caches.keys());
  const workerState = await page.evaluate(() => window.drGame.update || "active");
  check(sameStore(updated, again), "the new build takes over at the next start and the store stays",
        `${v1} -> ${v2}: level ${updated.CurrentLevelIndex}, wallet ${updated.TotalCoins}, ` +
        `table ${String(updated.DozerData).length} characters; caches ${cachesLeft.join(", ")}`);
  // The old build's cache goes when the new worker takes control, once no tab
  // of the old one is left. No more than the two builds are kept.
  check(cachesLeft.includes("discrelay-" + v2) && cachesLeft.every((c) => c === "discrelay-" + v1 || c === "discrelay-" + v2),
        "the caches hold the new build and at most the old one", `${cachesLeft.join(", ")}; new worker: ${workerState}`);

  // 3c. Offline: no server, no network; a reload starts the game and a
  //     touch plays it.
  await offlineReady(page);
  server.down = true;
  await ctx.setOffline(true);
  await page.reload();
  await framed(page, "the first frame offline");
  await waitForTrace(page, isState("START"), "START offline");
  await sleep(300);
  await page.touchscreen.tap(180, 486);
  await waitForTrace(page, isState("PLAYING"), "PLAYING offline");
  const offlineStore = await page.evaluate(() => window.drGame.prefs());
  check(sameStore(offlineStore, again), "offline, a reload starts the game and a touch plays it",
        `first frame ${Math.round(await page.evaluate(() => window.drGame.firstFrameAt))} ms`);
  figures.firstFrameOfflineMs = Math.round(await page.evaluate(() => window.drGame.firstFrameAt));
  server.down = false;
  await ctx.setOffline(false);
  server.root = path.resolve(siteDir);
  fs.rmSync(v2dir, { recursive: true, force: true });

  check(errors.length === 0, "no page errors", errors.join("; "));
  await ctx.close();

  // 3d. Two tabs: the second waits and writes nothing while the first plays;
  //     it takes over, the first stops writing before it starts; the wallet
  //     stored is what the two earned.
  const ctx5 = await browser.newContext(device);
  await ctx5.addInitScript(() => { window.DR_ARGS = ["--trace", "/tmp/trace.jsonl"]; });
  const tabA = await ctx5.newPage();
  watch(tabA);
  await open(tabA, base);
  const startA = await tabA.evaluate(() => window.drGame.prefs());
  const tabB = await ctx5.newPage();
  watch(tabB);
  await tabB.goto(base);
  await tabB.waitForFunction(() => window.drGame && window.drGame.elsewhere, null, { timeout: 20000 });
  const saysElsewhere = await tabB.locator("#message").innerText();
  check(/open in another tab/.test(saysElsewhere) && await tabB.locator("#message-button").isVisible(),
        "a second tab says the game is open elsewhere and offers to take over", saysElsewhere.replace(/\s+/g, " "));
  await playLevel(tabA, ctx5);
  const endA = await tabA.evaluate(() => ({ prefs: window.drGame.prefs(), writes: window.drGame.writes }));
  const idleB = await tabB.evaluate(() => ({ started: window.drGame.started, writes: window.drGame.writes,
                                             runtime: typeof window.Module !== "undefined" }));
  check(endA.writes > 0 && !idleB.started && idleB.writes === 0 && !idleB.runtime,
        "the second tab writes nothing while the first plays",
        `first: ${endA.writes} writes, wallet ${startA.TotalCoins} -> ${endA.prefs.TotalCoins}; second: ${JSON.stringify(idleB)}`);
  await tabB.click("#message-button");
  await framed(tabB, "the second tab's game", 60000);
  const handed = await tabA.evaluate(() => ({ stopped: window.drGame.stopped, releasedAt: window.drGame.releasedAt,
                                               writes: window.drGame.writes, prefs: window.drGame.prefs(),
                                               text: document.getElementById("message").innerText }));
  const startB = await tabB.evaluate(() => window.drGame.prefs());
  const readAt = await tabB.evaluate(() => window.drGame.readAt);
  check(handed.stopped && handed.releasedAt > 0 && handed.releasedAt <= readAt && sameStore(startB, handed.prefs) &&
        sameStore(handed.prefs, endA.prefs),
        "taking over: the first tab stops writing before the second starts, which starts from all it stored",
        `released ${readAt - handed.releasedAt} ms before the second read the store; wallet ${startB.TotalCoins}, ` +
        `level ${startB.CurrentLevelIndex}; the first says "${handed.text.split("\n")[0]}"`);
  const completedB = await playLevel(tabB, ctx5);
  const endB = await tabB.evaluate(() => window.drGame.prefs());
  await tabB.close(); // at once
  const writesA = await tabA.evaluate(() => window.drGame.writes);
  const tabC = await ctx5.newPage();
  watch(tabC);
  await open(tabC, base);
  const stored = await tabC.evaluate(() => window.drGame.prefs());
  const coins = coinsOf; // no wallet stored yet is an empty one
  const earnedA = coins(endA.prefs) - coins(startA), earnedB = coins(endB) - coins(startB);
  check(writesA === handed.writes && coins(stored) === coins(startA) + earnedA + earnedB && sameStore(stored, endB),
        "closing the tabs: the stored wallet is what the two tabs earned, nothing lost or doubled",
        `${coins(startA)} + ${earnedA} (first) + ${earnedB} (second, level ${completedB ? "completed" : "failed"}) = ` +
        `${coins(stored)}; level ${stored.CurrentLevelIndex}`);
  check(errors.length === 0, "no page errors in the two tabs", errors.join("; "));
  await ctx5.close();

  // 3e. The transfer on a 3x phone: index.wasm compressed on the wire, the
  //     progress over every byte, a reload that downloads nothing; the
  //     render cap; the audio of a hidden page; persistent storage asked.
  const phone3 = { viewport: { width: 412, height: 915 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const ctx6 = await browser.newContext(phone3);
  const xp = await ctx6.newPage();
  watch(xp);
  server.stats = {};
  await open(xp, base);
  const build = await xp.evaluate(() => JSON.parse(document.getElementById("dr-build").textContent));
  const wasmPath = "/" + build.files["index.wasm"].name;
  const wire = server.stats[wasmPath] || {};
  const rawWasm = fs.statSync(path.join(siteDir, build.files["index.wasm"].name)).size;
  const seen = await xp.evaluate((name) => {
    const e = performance.getEntriesByType("resource").find((r) => r.name.endsWith("/" + name));
    return e ? { encoded: e.encodedBodySize, decoded: e.decodedBodySize } : null;
  }, build.files["index.wasm"].name);
  figures.wasmOnWire = wire.bytes;
  check(!!wire.encoding && wire.bytes <= 1.3e6 && seen && seen.encoded === wire.bytes && seen.decoded === rawWasm,
        "index.wasm arrives compressed (at most 1.3 MB on the wire)",
        `${wire.encoding}: ${wire.bytes} B sent, ${rawWasm} B raw; the page saw ${JSON.stringify(seen)}`);
  const loaded = await xp.evaluate(() => ({ bytes: window.drGame.bytes, total: window.drGame.totalBytes,
                                            steps: window.drGame.progress.length, streaming: window.drGame.streamingCompile }));
  const gameBytes = ["index.js", "index.wasm", "index.data"].reduce(
    (n, f) => n + fs.statSync(path.join(siteDir, build.files[f].name)).size, 0);
  check(loaded.bytes === gameBytes && loaded.total === gameBytes && loaded.steps >= 3 && loaded.streaming,
        "the progress bar follows every byte of the game's files, the wasm compiled as it streams in",
        `${loaded.bytes} of ${gameBytes} B in ${loaded.steps} steps`);
  const capped = await xp.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  check(capped[0] === 824 && capped[1] === 1830, "at 3x the canvas renders at the 2x cap", capped.join("x"));
  await until(xp, () => window.drGame.persist && window.drGame.persist !== "asking", null, "the storage answer");
  const persist = await xp.evaluate(() => window.drGame.persist);
  check(["granted", "refused"].includes(persist), "the first start asks for persistent storage", persist);
  await offlineReady(xp);
  server.stats = {};
  await xp.reload();
  await framed(xp);
  check(!server.stats[wasmPath], "a reload does not download index.wasm again",
        `requests after the reload: ${Object.keys(server.stats).join(", ") || "none"}`);
  figures.firstFrameReloadOfflineCopyMs = Math.round(await xp.evaluate(() => window.drGame.firstFrameAt));
  await waitForTrace(xp, isState("START"), "START").catch(() => {});
  await xp.touchscreen.tap(206, 700); // a touch lets the page's audio run
  await until(xp, () => window.drGame.audioState() === "running", null, "the audio running", 10000).catch(() => {});
  const audioBefore = await xp.evaluate(() => window.drGame.audioState());
  await xp.evaluate(() => {
    Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
    document.dispatchEvent(new Event("visibilitychange"));
  });
  await until(xp, () => window.drGame.audioState() === "suspended", null, "the audio suspended", 5000).catch(() => {});
  const audioHidden = await xp.evaluate(() => window.drGame.audioState());
  await xp.evaluate(() => {
    delete document.hidden;
    delete document.visibilityState;
    document.dispatchEvent(new Event("visibilitychange"));
  });
  await until(xp, () => window.drGame.audioState() === "running", null, "the audio running again", 5000).catch(() => {});
  const audioShown = await xp.evaluate(() => window.drGame.audioState());
  check(audioBefore === "running" && audioHidden === "suspended" && audioShown === "running",
        "a hidden page suspends its audio and a visible one resumes it", `${audioBefore} -> ${audioHidden} -> ${audioShown}`);
  await ctx6.close();
  const ctx7 = await browser.newContext(phone3);
  const fp = await ctx7.newPage();
  await open(fp, base + "?maxdpr=3");
  const full = await fp.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  check(full[0] === 1236 && full[1] === 2745, "?maxdpr=3 renders at the full 3x", full.join("x"));
  await ctx7.close();
  check(errors.length === 0, "no page errors on the 3x phone", errors.join("; "));

  // 4a. Turning the phone: the canvas follows the new window size.
  const ctx4 = await browser.newContext(device);
  const tp = await ctx4.newPage();
  await open(tp, base);
  await tp.setViewportSize({ width: 640, height: 360 });
  await tp.waitForFunction(() => Module.canvas.width === 1280 && Module.canvas.height === 720, null, { timeout: 10000 })
    .catch(() => {});
  const turned = await tp.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  check(turned[0] === 1280 && turned[1] === 720, "the canvas follows a rotation to 640x360", turned.join("x"));
  await ctx4.close();

  // 4b. A browser without WebGL2 gets a message, not a blank page.
  const ctx3 = await browser.newContext(device);
  await ctx3.addInitScript(() => {
    const get = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return kind === "webgl2" ? null : get.call(this, kind, ...rest);
    };
  });
  const np = await ctx3.newPage();
  await np.goto(base);
  const note = await np.locator("#message").innerText({ timeout: 10000 });
  check(/WebGL2/.test(note) && await np.locator("#message").isVisible(), "without WebGL2 the page says so", note.slice(0, 60));
  await ctx3.close();

  // 5. The same replay in the browser and in the native runner: the same trace.
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "drweb-"));
  const nativeTrace = path.join(tmp, "native.jsonl");
  const args = ["--headless", "--replay", "/tmp/replay.json", "--trace", "/tmp/replay-trace.jsonl", "--seconds", "26"];
  execFileSync(nativeBin, ["--headless", "--data-dir", path.join(tmp, "data"), "--replay", replayFile,
                           "--trace", nativeTrace, "--seconds", "26"], { stdio: "inherit" });
  const ctx2 = await browser.newContext(device);
  const replayText = fs.readFileSync(replayFile, "utf8");
  await ctx2.addInitScript(([a, r]) => { window.DR_ARGS = a; window.DR_FILES = { "/tmp/replay.json": r }; },
                           [args, replayText]);
  const rp = await ctx2.newPage();
  const t0 = Date.now();
  await rp.goto(base);
  await rp.waitForFunction(() => window.drGame && window.drGame.ended, null, { timeout: 120000 });
  const webTrace = await rp.evaluate(() => window.drGame.readFile("/tmp/replay-trace.jsonl"));
  const nativeText = fs.readFileSync(nativeTrace, "utf8");
  const same = webTrace === nativeText;
  check(same, "the replay gives the native runner's trace, byte for byte",
        `${nativeText.split("\n").length - 1} lines, ${((Date.now() - t0) / 1000).toFixed(1)} s in the browser`);
  if (!same) {
    fs.writeFileSync(path.join(tmp, "web.jsonl"), webTrace || "");
    console.log(`traces kept in ${tmp}`);
  } else {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  await ctx2.close();
} catch (e) {
  check(false, "browser test", e.stack || String(e));
} finally {
  await browser.close();
  server.close();
}
console.log(`figures: ${JSON.stringify(figures)}`);
console.log(failures ? `${failures} check(s) failed` : "all checks passed");
process.exit(failures ? 1 : 0);
