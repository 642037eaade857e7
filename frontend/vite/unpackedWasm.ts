// Imports of a packed WebAssembly module with "?unpacked" or "?stored" answer the URL of the
// module unpacked at build time and stored gzip-compressed: plain, or rewrapped so that its
// first step only copies it (src/pages/Reports/wasmUnpack.ts says why). The build emits it as an
// asset of its own ("NAME.gz"); the dev server makes it when it is first asked for.
import { createHash } from "node:crypto";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { constants, gzipSync } from "node:zlib";
import type { Plugin } from "vite";
import { storedModule, unpackModule } from "../src/pages/Reports/wasmUnpack.ts";

type Form = "unpacked" | "stored";

const IMPORT = /^(.+\.wasm)\?(unpacked|stored)$/;
const PREFIX = "\0pelmor-wasm:";
const DEV_PATH = "/@pelmor-wasm/";

async function build(file: string, form: Form): Promise<Uint8Array> {
  const bytes = await readFile(file);
  const unpacked = new Uint8Array(await unpackModule(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength)));
  return gzipSync(form === "stored" ? storedModule(unpacked) : unpacked, { level: constants.Z_BEST_COMPRESSION });
}

export function unpackedWasm(): Plugin {
  let serving = false;
  // Dev server: the modules by the name their URL carries.
  const files = new Map<string, { file: string; form: Form }>();
  return {
    name: "pelmor-unpacked-wasm",
    enforce: "pre",
    configResolved(config) {
      serving = config.command === "serve";
    },
    async resolveId(source, importer) {
      const match = IMPORT.exec(source);
      if (!match) return null;
      const resolved = await this.resolve(match[1]!, importer, { skipSelf: true });
      if (!resolved) return null;
      return `${PREFIX}${match[2]}:${resolved.id}`;
    },
    async load(id) {
      if (!id.startsWith(PREFIX)) return null;
      const split = id.indexOf(":", PREFIX.length);
      const form = id.slice(PREFIX.length, split) as Form;
      const file = id.slice(split + 1);
      const name = `${path.basename(file, ".wasm")}.wasm.gz`;
      if (serving) {
        files.set(`${form}-${name}`, { file, form });
        return `export default ${JSON.stringify(`${DEV_PATH}${form}-${name}`)};`;
      }
      const source = await build(file, form);
      // Named like the build's other assets, with the tag before both extensions.
      const tag = createHash("sha256").update(source).digest("base64url").slice(0, 8);
      const fileName = `assets/${name.replace(/\.wasm\.gz$/, `-${tag}.wasm.gz`)}`;
      const reference = this.emitFile({ type: "asset", fileName, source });
      return `export default import.meta.ROLLUP_FILE_URL_${reference};`;
    },
    configureServer(server) {
      server.middlewares.use(DEV_PATH, (request, response, next) => {
        const wanted = files.get((request.url ?? "").replace(/^\//, ""));
        if (!wanted) return next();
        build(wanted.file, wanted.form).then((bytes) => {
          response.setHeader("Content-Type", "application/gzip");
          response.end(bytes);
        }, next);
      });
    },
  };
}
