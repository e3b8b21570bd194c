// The page's lint (`npm run lint`): typescript-eslint's recommended rules and
// the two rules of React hooks, over the page's sources and its build step.
import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default defineConfig(
  { ignores: ["dist/", ".node/", "node_modules/", "bench/", "tests/"] },
  {
    files: ["src/**/*.{ts,tsx}", "build/**/*.ts", "vite.config.ts"],
    extends: [js.configs.recommended, tseslint.configs.recommended],
    plugins: { "react-hooks": reactHooks },
    rules: {
      // The hooks' own rules only: the plugin's other rules judge code for
      // the React Compiler, which this page does not use.
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // The compiler already refuses unused names (noUnusedLocals,
      // noUnusedParameters); a leading underscore marks one kept on purpose.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    // ECharts' use() registers its chart kinds; it is not React's use hook.
    files: ["src/charts/echarts.ts", "src/charts/testing/axisLabels.ts"],
    rules: { "react-hooks/rules-of-hooks": "off" },
  },
  {
    // Test doubles stand in for loosely typed library objects.
    files: ["src/**/*.test.{ts,tsx}", "src/**/testing/**", "src/test/**"],
    rules: { "@typescript-eslint/no-explicit-any": "off" },
  },
);
