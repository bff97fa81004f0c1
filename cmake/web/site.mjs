// Puts the web build's static site together from the compiler's output and
// the page's sources:
//   - the game (index.js, index.wasm, index.data), the page's script and
//     style and the icons get content-hashed names (index.<hash>.wasm ...),
//     so a host can let browsers keep them for a year;
//   - index.html, sw.js, manifest.webmanifest and favicon.ico keep their
//     names (revalidated on every visit); index.html carries the build's file
//     list and sizes, sw.js the list it caches for offline play;
//   - icons of 192 and 512 px and the favicon are drawn here in the game's
//     own colours (its disc, ground and sky, read from the assets);
//   - every file that shrinks gets .gz and .br copies next to it.
//
//   node cmake/web/site.mjs GAME_DIR PAGE_DIR ASSETS_DIR OUT_DIR [--stamp TEXT]
// (--stamp makes a build that differs from the same sources: the update test).
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const GAME_FILES = ["index.js", "index.wasm", "index.data"];
const PAGE_FILES = ["shell.js", "style.css"];
// What is worth compressing; images and the icon are compressed already.
const COMPRESSIBLE = new Set([".html", ".js", ".css", ".wasm", ".data", ".json", ".webmanifest", ".svg", ".txt"]);

const hash = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");

// ---- PNG and ICO writing ----------------------------------------------------

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function pngChunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "ascii");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
/// RGBA pixels (size x size, 4 bytes each) as a PNG file.
export function encodePng(rgba, size) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bits per channel
  header[9] = 6; // RGBA
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) {
    rows[y * (size * 4 + 1)] = 0; // no filter
    Buffer.from(rgba.buffer, rgba.byteOffset + y * size * 4, size * 4).copy(rows, y * (size * 4 + 1) + 1);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), pngChunk("IHDR", header),
                        pngChunk("IDAT", zlib.deflateSync(rows, { level: 9 })), pngChunk("IEND", Buffer.alloc(0))]);
}
/// An .ico holding PNG images (every current browser reads those).
function encodeIco(images) {
  const head = Buffer.alloc(6 + 16 * images.length);
  head.writeUInt16LE(0, 0);
  head.writeUInt16LE(1, 2);
  head.writeUInt16LE(images.length, 4);
  let offset = head.length;
  images.forEach(({ size, png }, i) => {
    const e = 6 + 16 * i;
    head[e] = size >= 256 ? 0 : size;
    head[e + 1] = size >= 256 ? 0 : size;
    head.writeUInt16LE(1, e + 4);  // planes
    head.writeUInt16LE(32, e + 6); // bits per pixel
    head.writeUInt32LE(png.length, e + 8);
    head.writeUInt32LE(offset, e + 12);
    offset += png.length;
  });
  return Buffer.concat([head, ...images.map((i) => i.png)]);
}

// ---- The icon ---------------------------------------------------------------

/// The game's colours: the thrown disc and its stripe, the level's ground and
/// the camera's sky (the scene's defaults when the files say nothing).
export function gameColours(assetsDir) {
  const colours = { sky: [0.45, 0.72, 0.98], skyLow: [0.86, 0.94, 1.0], ground: [0.55, 0.8, 0.45],
                    disc: [0.95, 0.3, 0.25], stripe: [1, 0.92, 0.85] };
  const read = (file) => { try { return JSON.parse(fs.readFileSync(path.join(assetsDir, file), "utf8")); } catch { return null; } };
  const find = (node, pred) => {
    if (!node || typeof node !== "object") return null;
    if (pred(node)) return node;
    for (const v of Object.values(node)) { const hit = find(v, pred); if (hit) return hit; }
    return null;
  };
  const colourOf = (node) => {
    const r = node && find(node, (n) => Array.isArray(n.baseColor));
    return r ? r.baseColor.slice(0, 3) : null;
  };
  const disc = read("Prefabs/Disc.json");
  if (disc) {
    colours.disc = colourOf(find(disc, (n) => n.name === "Mesh")) || colours.disc;
    colours.stripe = colourOf(find(disc, (n) => n.name === "Stripe")) || colours.stripe;
  }
  const level = read("LevelsPrefab/Level1.json");
  if (level) colours.ground = colourOf(find(level, (n) => n.name === "Ground")) || colours.ground;
  const scene = read("Scenes/Game.json");
  const camera = scene && find(scene, (n) => n.type === "Camera" && Array.isArray(n.clearColor));
  if (camera) colours.sky = camera.clearColor.slice(0, 3);
  return colours;
}

/// The icon at `size` px: the disc lying on the ground under the sky, as the
/// player sees it before a throw. Everything important stays inside the
/// middle 80 % circle, so it can be cut to any mask shape.
export function drawIcon(size, c) {
  const lit = (col, f) => col.map((v) => Math.min(1, v * f));
  const mix = (a, b, t) => a.map((v, i) => v + (b[i] - v) * t);
  const ground = lit(c.ground, 1.2), groundFar = lit(c.ground, 1.05);
  const side = lit(c.disc, 0.72), top = c.disc, stripe = c.stripe;
  const horizon = 0.34;
  const cx = 0.5, cy = 0.55, rx = 0.3, ry = 0.15, h = 0.09;
  const inEllipse = (x, y, ex, ey, ax, ay) => ((x - ex) / ax) ** 2 + ((y - ey) / ay) ** 2 <= 1;
  function colour(x, y) {
    let col;
    if (y < horizon) col = mix(c.sky, c.skyLow, y / horizon);
    else col = mix(groundFar, ground, (y - horizon) / (1 - horizon));
    // The disc's shadow on the ground.
    if (inEllipse(x, y, cx + 0.05, cy + h + 0.06, rx * 1.02, ry * 1.05)) col = col.map((v) => v * 0.7);
    // Its side (a cylinder seen from above and in front), then its top and stripe.
    const onSide = (Math.abs(x - cx) <= rx && y >= cy && y <= cy + h) || inEllipse(x, y, cx, cy + h, rx, ry);
    if (onSide) col = mix(side, lit(side, 0.8), Math.abs(x - cx) / rx);
    if (inEllipse(x, y, cx, cy, rx, ry)) col = top;
    if (inEllipse(x, y, cx, cy, rx * 0.66, ry * 0.66)) col = stripe;
    if (inEllipse(x, y, cx, cy, rx * 0.4, ry * 0.4)) col = top;
    return col;
  }
  const rgba = new Uint8Array(size * size * 4);
  const n = 4; // samples per pixel side
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      const sum = [0, 0, 0];
      for (let sy = 0; sy < n; sy++) {
        for (let sx = 0; sx < n; sx++) {
          const col = colour((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size);
          sum[0] += col[0]; sum[1] += col[1]; sum[2] += col[2];
        }
      }
      const o = (py * size + px) * 4;
      for (let k = 0; k < 3; k++) rgba[o + k] = Math.round(Math.min(1, sum[k] / (n * n)) * 255);
      rgba[o + 3] = 255;
    }
  }
  return rgba;
}

// ---- The site ---------------------------------------------------------------

function versionedName(name, bytes) {
  const ext = path.extname(name);
  return `${name.slice(0, -ext.length)}.${hash(bytes).slice(0, 10)}${ext}`;
}

function compressCopies(file) {
  const ext = path.extname(file);
  if (!COMPRESSIBLE.has(ext)) return;
  const raw = fs.readFileSync(file);
  const gz = zlib.gzipSync(raw, { level: 9 });
  const br = zlib.brotliCompressSync(raw, { params: {
    [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
    [zlib.constants.BROTLI_PARAM_SIZE_HINT]: raw.length,
    [zlib.constants.BROTLI_PARAM_MODE]: ext === ".wasm" || ext === ".data" ? zlib.constants.BROTLI_MODE_GENERIC
                                                                           : zlib.constants.BROTLI_MODE_TEXT } });
  if (gz.length < raw.length) fs.writeFileSync(file + ".gz", gz);
  if (br.length < raw.length) fs.writeFileSync(file + ".br", br);
}

export function assemble({ gameDir, pageDir, assetsDir, outDir, stamp = "" }) {
  fs.rmSync(outDir, { recursive: true, force: true });
  fs.mkdirSync(outDir, { recursive: true });
  const files = {}; // logical name -> { name, size }
  const put = (logical, bytes) => {
    const name = versionedName(logical, bytes);
    fs.writeFileSync(path.join(outDir, name), bytes);
    files[logical] = { name, size: bytes.length };
    return name;
  };
  for (const f of GAME_FILES) {
    const bytes = fs.readFileSync(path.join(gameDir, f));
    put(f, bytes);
    // The plain names stay as well (index.js finds index.wasm and index.data by
    // them), for links and tools that name the game's files; the page and the
    // service worker use the versioned ones.
    fs.writeFileSync(path.join(outDir, f), bytes);
  }
  for (const f of PAGE_FILES) {
    let bytes = fs.readFileSync(path.join(pageDir, f));
    if (stamp && f === "shell.js") bytes = Buffer.concat([bytes, Buffer.from(`// build ${stamp}\n`)]);
    put(f, bytes);
  }
  const colours = gameColours(assetsDir);
  for (const size of [192, 512]) put(`icon-${size}.png`, encodePng(drawIcon(size, colours), size));
  fs.writeFileSync(path.join(outDir, "favicon.ico"),
                   encodeIco([16, 32, 48].map((size) => ({ size, png: encodePng(drawIcon(size, colours), size) }))));

  // The build's name: everything the page runs on (the versioned files, the
  // page's and the service worker's sources, the manifest), and the stamp.
  const sources = ["index.html", "sw.js", "manifest.webmanifest"].map((f) => fs.readFileSync(path.join(pageDir, f), "utf8"));
  const version = hash([...Object.keys(files).sort().map((k) => files[k].name), ...sources, stamp].join("\n")).slice(0, 12);

  const hex = (col) => "#" + col.map((v) => Math.round(v * 255).toString(16).padStart(2, "0")).join("");
  const manifest = JSON.parse(fs.readFileSync(path.join(pageDir, "manifest.webmanifest"), "utf8"));
  manifest.icons = [192, 512].flatMap((size) => ["any", "maskable"].map((purpose) => ({
    src: files[`icon-${size}.png`].name, sizes: `${size}x${size}`, type: "image/png", purpose })));
  fs.writeFileSync(path.join(outDir, "manifest.webmanifest"), JSON.stringify(manifest, null, 2) + "\n");

  const info = { version, stamp, files, sky: hex(colours.sky) };
  let html = fs.readFileSync(path.join(pageDir, "index.html"), "utf8");
  for (const f of [...PAGE_FILES, "icon-192.png", "icon-512.png"])
    html = html.split(`"${f}"`).join(`"${files[f].name}"`);
  if (!html.includes("<!-- build -->")) throw new Error("index.html has no <!-- build --> marker");
  html = html.replace("<!-- build -->",
    `<script id="dr-build" type="application/json">${JSON.stringify(info).replace(/</g, "\\u003c")}</script>`);
  fs.writeFileSync(path.join(outDir, "index.html"), html);

  // The service worker caches the page and every versioned file.
  const cached = ["./", ...Object.keys(files).map((k) => files[k].name), "manifest.webmanifest", "favicon.ico"];
  const worker = `const BUILD = ${JSON.stringify({ version, files: cached })};\n` +
                 fs.readFileSync(path.join(pageDir, "sw.js"), "utf8");
  fs.writeFileSync(path.join(outDir, "sw.js"), worker);

  for (const f of fs.readdirSync(outDir)) compressCopies(path.join(outDir, f));
  return info;
}

if (process.argv[1] && import.meta.url === new URL("file://" + path.resolve(process.argv[1])).href) {
  const args = process.argv.slice(2);
  const at = args.indexOf("--stamp");
  const stamp = at >= 0 ? args.splice(at, 2)[1] : "";
  const [gameDir, pageDir, assetsDir, outDir] = args;
  if (!outDir) {
    console.error("usage: site.mjs GAME_DIR PAGE_DIR ASSETS_DIR OUT_DIR [--stamp TEXT]");
    process.exit(2);
  }
  const info = assemble({ gameDir, pageDir, assetsDir, outDir, stamp });
  console.log(`web site ${info.version} in ${outDir}`);
}
