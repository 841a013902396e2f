/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The build output is embedded into the program, so names must be stable
// across identical builds (content hashes only, no timestamps).
export default defineConfig({
  plugins: [react(), tailwindcss()],
  build: {
    outDir: process.env.BW_DIST_DIR ?? "dist",
    emptyOutDir: true,
    chunkSizeWarningLimit: 2048,
    rolldownOptions: {
      // HeroUI defines every component's styles at module level with tv();
      // marked pure, the styles of components we never use are left out.
      treeshake: { manualPureFunctions: ["tv"] },
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/testing/setup.ts"],
  },
});
