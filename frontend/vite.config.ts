/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { perspectiveSheets } from "./vite/perspectiveSheets.ts";
import { unpackedWasm } from "./vite/unpackedWasm.ts";

// Absolute asset paths: the shell answers every unknown path (a reloaded "/boxes/…") with
// index.html, and relative paths would then resolve under that route.
export default defineConfig({
  base: "/",
  plugins: [react(), unpackedWasm(), perspectiveSheets()],
  worker: { plugins: () => [unpackedWasm()] },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    chunkSizeWarningLimit: 2000,
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./vitest.setup.ts"],
    css: false,
    include: ["src/**/*.test.{ts,tsx}", "vite/**/*.test.ts"],
    // The suite also runs inside `make test` next to the C++ build and other suites.
    testTimeout: 60_000,
  },
});
