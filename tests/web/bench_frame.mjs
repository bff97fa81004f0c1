// Game logic per frame in the browser beside the native BM_GameFrame, in one
// run: BM_GameFrame's scene (1,000 table coins, 500 discs in flight) built
// for the web (target gameframe), timed in the page with performance.now().
//
//   node tests/web/bench_frame.mjs BENCH_DIR NATIVE_BENCH_BINARY [FRAMES]
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { serve } from "./serve.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "../../web/package.json"));
const { chromium } = require("playwright-core");
const [benchDir, nativeBench, framesArg] = process.argv.slice(2);
if (!benchDir || !nativeBench) {
  console.error("usage: bench_frame.mjs BENCH_DIR NATIVE_BENCH_BINARY [FRAMES]");
  process.exit(2);
}
const frames = Number(framesArg || 600);

const server = await serve(benchDir);
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium" });
let web;
try {
  const page = await browser.newPage();
  await page.route("**/bench.html", (route) => route.fulfill({ contentType: "text/html", body:
    `<!doctype html><script>var Module = { arguments: ["${frames}"], print: (t) => console.log(t) };</script>` +
    `<script src="gameframe.js"></script>` }));
  const line = new Promise((resolve) => page.on("console", (m) => {
    if (m.text().startsWith("gameframe ")) resolve(JSON.parse(m.text().slice(10)));
  }));
  await page.goto(`http://127.0.0.1:${server.address().port}/bench.html`);
  web = await Promise.race([line, new Promise((_, reject) => setTimeout(() => reject(new Error("no result")), 300000))]);
} finally {
  await browser.close();
  server.close();
}
if (web.error) throw new Error(web.error);
const out = execFileSync(nativeBench, ["--benchmark_filter=^BM_GameFrame(/|$)", "--benchmark_format=json"],
                         { encoding: "utf8", stdio: ["ignore", "pipe", "inherit"] });
const run = JSON.parse(out).benchmarks.find((b) => b.name.startsWith("BM_GameFrame"));
const nativeMs = run.time_unit === "ms" ? run.real_time : run.real_time / 1e6;
console.log(`web (chromium):  mean ${web.mean_ms.toFixed(3)} ms, median ${web.median_ms.toFixed(3)} ms per frame ` +
            `over ${web.frames} frames (${web.coins} coins, ${web.bodies} bodies)`);
console.log(`native BM_GameFrame: ${nativeMs.toFixed(3)} ms per frame (${run.coins} coins, ${run.bodies} bodies)`);
console.log(`ratio_web_to_native (mean): ${(web.mean_ms / nativeMs).toFixed(2)}`);
console.log(`ratio_web_to_native (median): ${(web.median_ms / nativeMs).toFixed(2)}`);
process.exit(0);
