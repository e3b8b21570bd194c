import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { foldRuntimeChunk } from "./build/foldRuntimeChunk";

// The host embeds exactly five files: index.html, the application script,
// the React chunk it preloads, the lazily loaded chart script and one style
// sheet. Everything else (icons, fonts) must stay inside those files.
export default defineConfig({
  plugins: [react(), foldRuntimeChunk()],
  base: "/",
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    cssCodeSplit: false,
    assetsInlineLimit: Number.MAX_SAFE_INTEGER,
    // The web view supports module preload natively; no polyfill needed. A
    // lazily loaded script gets preload links for its dependencies only
    // (the React chunk, already linked by index.html); the import itself
    // fetches the script.
    modulePreload: {
      polyfill: false,
      resolveDependencies: (filename, deps) => deps.filter((dep) => dep !== filename),
    },
    reportCompressedSize: false,
    // Terser packs the chart library a few kilobytes tighter than the default
    // minifier, which keeps the embedded page files within their budget.
    minify: "terser",
    terserOptions: { module: true, ecma: 2020, compress: { passes: 3 }, format: { comments: false } },
    rolldownOptions: {
      // Terser is the slow step by design; no report on how long it took.
      checks: { pluginTimings: false },
      output: {
        // One style sheet, named after the application script it belongs to.
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith(".css")) ? "assets/index-[hash][extname]" : "assets/[name]-[hash][extname]",
        codeSplitting: {
          groups: [
            { name: "react", test: /[\\/]node_modules[\\/](react|react-dom|scheduler)[\\/]/ },
          ],
        },
      },
    },
  },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts"],
    // The shell's tests render the real views, charts included; a busy
    // two-core machine needs more than the default five seconds for some.
    testTimeout: 30_000,
  },
});
