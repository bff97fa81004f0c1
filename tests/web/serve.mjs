// A small static file server for the web build (127.0.0.1 only).
import http from "node:http";
import fs from "node:fs";
import path from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm", ".data": "application/octet-stream", ".png": "image/png", ".json": "application/json",
};

export function serve(dir, port = 0, host = "127.0.0.1") {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://x");
    let file = path.normalize(path.join(root, decodeURIComponent(url.pathname)));
    if (file !== root && !file.startsWith(root + path.sep)) { res.writeHead(403); res.end(); return; }
    if (url.pathname.endsWith("/")) file = path.join(file, "index.html");
    fs.readFile(file, (err, body) => {
      if (err) { res.writeHead(404); res.end("not found"); return; }
      res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
                           "Cache-Control": "no-cache" });
      res.end(body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => resolve(server));
  });
}

// `node serve.mjs DIR [PORT]`: serves until stopped (scripts/run.sh --web).
if (process.argv[1] && import.meta.url === new URL("file://" + path.resolve(process.argv[1])).href) {
  const root = path.resolve(process.argv[2] || ".");
  const host = process.argv[4] || "127.0.0.1";
  const server = await serve(root, Number(process.argv[3] || 8080), host);
  const { port } = server.address();
  console.log(`Disc Relay: http://${host === "0.0.0.0" ? "<this machine's address>" : host}:${port}/ ` +
              `(serving ${root}; Ctrl-C stops)`);
}
