// Builds the analytics reference page of the bench (bench/analytics.sh) from the front end's own
// modules and packages: `vite build --config bench/analytics-floor/vite.config.ts --outDir DIR`.
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import { unpackedWasm } from "../../vite/unpackedWasm.ts";

export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  base: "./",
  plugins: [unpackedWasm()],
  worker: { plugins: () => [unpackedWasm()] },
  build: { emptyOutDir: true, target: "es2022", chunkSizeWarningLimit: 4000 },
  logLevel: "warn",
});
