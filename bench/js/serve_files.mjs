// Serves the files of one folder on a loopback port of the system's choosing, for a page a bench
// opens in the web view: `node serve_files.mjs DIR` prints "port N" once it listens. Only GET and
// HEAD of files inside DIR; everything else is refused.
import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import { createServer } from "node:http";
import path from "node:path";

const root = path.resolve(process.argv[2] ?? ".");
const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".gz": "application/gzip",
  ".woff2": "font/woff2",
  ".json": "application/json",
};

const server = createServer(async (request, response) => {
  const url = new URL(request.url ?? "/", "http://localhost");
  const file = path.join(root, decodeURIComponent(url.pathname === "/" ? "/index.html" : url.pathname));
  const inside = file.startsWith(root + path.sep);
  const found = inside && (request.method === "GET" || request.method === "HEAD") ? await stat(file).catch(() => null) : null;
  if (found === null || !found.isFile()) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, {
    "content-type": TYPES[path.extname(file)] ?? "application/octet-stream",
    "content-length": found.size,
    "cache-control": "no-store",
  });
  if (request.method === "HEAD") response.end();
  else createReadStream(file).pipe(response);
});
server.listen(0, "127.0.0.1", () => console.log(`port ${server.address().port}`));
