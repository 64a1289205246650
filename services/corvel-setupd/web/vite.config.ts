import { defineConfig } from "vitest/config";

// One module script and one stylesheet under assets/, named by their content; nothing inline, so
// the page's content security policy holds.
export default defineConfig({
  build: {
    emptyOutDir: true,
    modulePreload: false,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    rolldownOptions: {
      output: { codeSplitting: false },
      // React's packages mark themselves "use client", which means nothing to a page without a server.
      onLog(level, log, handler) {
        if (log.code !== "MODULE_LEVEL_DIRECTIVE") handler(level, log);
      },
    },
  },
  test: { include: ["src/**/*.test.ts"] },
});
