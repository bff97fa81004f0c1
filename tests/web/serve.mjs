// The web build's file server (scripts/run.sh --web and the browser tests).
// It serves the built site as a static host should: a precompressed copy
// (file.br, file.gz) when the browser accepts it, with Content-Encoding and
// Vary; an ETag and Last-Modified on everything, answering revalidations with
// 304; a year's cache lifetime for the content-hashed names (index.<hash>.wasm)
// and revalidation on every visit for the rest (index.html, sw.js, the
// manifest, the favicon).
import http from "node:http";
import fs from "node:fs";
import path from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm", ".data": "application/octet-stream", ".png": "image/png", ".json": "application/json",
  ".webmanifest": "application/manifest+json", ".ico": "image/x-icon", ".svg": "image/svg+xml",
};
/// A name with a content hash in it: the bytes under it never change.
export const VERSIONED = /\.[0-9a-f]{10}\.[a-z0-9]+$/;

/// Which encodings the request's Accept-Encoding allows, best first.
function acceptedEncodings(header) {
  const allowed = new Map();
  for (const part of String(header || "").split(",")) {
    const [name, ...params] = part.trim().toLowerCase().split(";");
    if (!name) continue;
    const q = params.map((p) => p.trim()).find((p) => p.startsWith("q="));
    allowed.set(name, q ? Number(q.slice(2)) : 1);
  }
  const ok = (e) => (allowed.has(e) ? allowed.get(e) > 0 : allowed.has("*") && allowed.get("*") > 0);
  return [["br", ".br"], ["gzip", ".gz"]].filter(([e]) => ok(e));
}

/// Serves `dir` on host:port. The server's `root` can be changed while it
/// runs (a new build at the same address), `stats` counts what it sent per
/// path ({ requests, bytes, notModified, encoding }), `compress = false`
/// sends every file as it is (a host that ignores the compressed copies), and
/// `down = true` makes it drop every connection, like a network gone away.
export function serve(dir, port = 0, host = "127.0.0.1") {
  const server = http.createServer((req, res) => {
    if (server.down) { req.socket.destroy(); return; }
    if (req.method !== "GET" && req.method !== "HEAD") {
      res.writeHead(405, { Allow: "GET, HEAD" });
      res.end();
      return;
    }
    const root = server.root;
    const url = new URL(req.url, "http://x");
    let pathname;
    try { pathname = decodeURIComponent(url.pathname); } catch { res.writeHead(400); res.end(); return; }
    let file = path.normalize(path.join(root, pathname));
    if (file !== root && !file.startsWith(root + path.sep)) { res.writeHead(403); res.end(); return; }
    if (pathname.endsWith("/")) file = path.join(file, "index.html");
    let stat;
    try { stat = fs.statSync(file); } catch { stat = null; }
    if (!stat || !stat.isFile()) { res.writeHead(404, { "Content-Type": "text/plain" }); res.end("not found"); return; }

    let sent = file, encoding = null;
    for (const [name, suffix] of server.compress ? acceptedEncodings(req.headers["accept-encoding"]) : []) {
      try {
        const s = fs.statSync(file + suffix);
        if (s.isFile()) { sent = file + suffix; encoding = name; stat = s; break; }
      } catch { /* no such copy */ }
    }
    const etag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}${encoding ? "-" + encoding : ""}"`;
    const headers = {
      "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
      "Cache-Control": VERSIONED.test(file) ? "public, max-age=31536000, immutable" : "no-cache",
      "ETag": etag,
      "Last-Modified": new Date(Math.floor(stat.mtimeMs / 1000) * 1000).toUTCString(),
      "Vary": "Accept-Encoding",
      "X-Content-Type-Options": "nosniff",
    };
    if (encoding) headers["Content-Encoding"] = encoding;
    const key = pathname;
    const count = server.stats[key] || (server.stats[key] = { requests: 0, bytes: 0, notModified: 0, encoding: null });
    count.requests++;
    const match = req.headers["if-none-match"];
    const since = req.headers["if-modified-since"];
    const fresh = match ? match.split(",").some((t) => t.trim() === etag || t.trim() === "*")
                        : since ? Math.floor(stat.mtimeMs / 1000) * 1000 <= Date.parse(since) : false;
    if (fresh) {
      count.notModified++;
      res.writeHead(304, headers);
      res.end();
      return;
    }
    headers["Content-Length"] = stat.size;
    res.writeHead(200, headers);
    if (req.method === "HEAD") { res.end(); return; }
    count.bytes += stat.size;
    count.encoding = encoding;
    fs.createReadStream(sent).pipe(res);
  });
  server.root = path.resolve(dir);
  server.stats = {};
  server.down = false;
  server.compress = true;
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => resolve(server));
  });
}

// `node serve.mjs DIR [PORT] [HOST]`: serves until stopped (scripts/run.sh --web).
if (process.argv[1] && import.meta.url === new URL("file://" + path.resolve(process.argv[1])).href) {
  const root = path.resolve(process.argv[2] || ".");
  const host = process.argv[4] || "127.0.0.1";
  const server = await serve(root, Number(process.argv[3] || 8080), host);
  const { port } = server.address();
  console.log(`Disc Relay: http://${host === "0.0.0.0" ? "<this machine's address>" : host}:${port}/ ` +
              `(serving ${root}; Ctrl-C stops)`);
  if (host === "0.0.0.0" || (host !== "127.0.0.1" && host !== "localhost")) {
    console.log("On a phone the page plays, but its offline copy and installing it as an app need a secure " +
                "origin (https, or localhost): see README, 'On a phone'.");
  }
}
