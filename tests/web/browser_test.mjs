// Browser test of the web build: Debian's chromium driven by playwright-core,
// a 360 x 640 touch viewport at 2x. Plays the first level by touch, checks
// persistence across a reload and across closing the page right after a
// store write, and compares a replay's trace with the native runner's.
//
//   node tests/web/browser_test.mjs SITE_DIR NATIVE_BINARY REPLAY_FILE
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { serve } from "./serve.mjs";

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

/// Counts pixels of the screenshot that differ from its corner colour, in the page.
async function nonBlankFraction(page, png) {
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = "data:image/png;base64," + b64;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width; c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    const colours = new Set();
    let differ = 0;
    for (let i = 0; i < d.length; i += 4) {
      if (Math.abs(d[i] - d[0]) + Math.abs(d[i + 1] - d[1]) + Math.abs(d[i + 2] - d[2]) > 30) differ++;
      if (i % 64 === 0) colours.add((d[i] >> 4) << 8 | (d[i + 1] >> 4) << 4 | (d[i + 2] >> 4));
    }
    return { differ: differ / (d.length / 4), colours: colours.size, width: c.width, height: c.height };
  }, png.toString("base64"));
}

const server = await serve(siteDir);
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
  check(JSON.stringify(reloaded) === JSON.stringify(afterLevel), "a reload keeps the store",
        `keys ${Object.keys(reloaded).join(", ")}`);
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
  await page.touchscreen.tap(180, 453); // "Next"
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
  check(errors.length === 0, "no page errors", errors.join("; "));
  await ctx.close();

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
