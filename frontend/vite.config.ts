/// <reference types="vitest/config" />
import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { splitSharedModules } from "./build_tools/split_module.ts";

// The entry (main.tsx) is small and loads the interface (app.tsx) with a
// dynamic import once the start-up requests are sent. So that the interface
// does not wait for that, index.html asks for its module, the modules it
// imports and its styles from the start.
function preloadInterface(): Plugin {
  return {
    name: "bw-preload-interface",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, ctx) {
        const bundle = ctx.bundle ?? {};
        const app = Object.values(bundle).find((c) => c.type === "chunk" && c.facadeModuleId?.endsWith("/src/app.tsx"));
        if (!app || app.type !== "chunk") throw new Error("bw-preload-interface: no chunk for src/app.tsx");
        const scripts: string[] = [];
        const styles = new Set<string>();
        const visit = (name: string) => {
          const chunk = bundle[name];
          if (!chunk || chunk.type !== "chunk" || scripts.includes(name) || chunk.isEntry) return;
          scripts.push(name);
          chunk.viteMetadata?.importedCss.forEach((css) => styles.add(css));
          chunk.imports.forEach(visit);
        };
        visit(app.fileName);
        return [
          ...[...styles].map((href) => ({
            tag: "link",
            attrs: { rel: "stylesheet", crossorigin: true, href: `/${href}` },
            injectTo: "head" as const,
          })),
          ...scripts.map((href) => ({
            tag: "link",
            attrs: { rel: "modulepreload", crossorigin: true, href: `/${href}` },
            injectTo: "head" as const,
          })),
        ];
      },
    },
  };
}

// The build output is embedded into the program, so names must be stable
// across identical builds (content hashes only, no timestamps).
export default defineConfig(({ command }) => ({
  plugins: [react(), tailwindcss(), preloadInterface(), splitSharedModules()],
  // Motion's animation features load after the first paint (src/core/motion_features.ts),
  // which imports the library's module under a name of its own. Tests keep the
  // library's module: nothing paints there.
  resolve: {
    alias: [
      ...(command === "build"
        ? [
            // The package's exports name its development build only; that build
            // checks and warns at run time.
            {
              find: /^react-router$/,
              replacement: fileURLToPath(
                new URL("./node_modules/react-router/dist/production/index.mjs", import.meta.url),
              ),
            },
            {
              find: /^@heroui\/dom-animation$/,
              replacement: fileURLToPath(new URL("./src/core/motion_features.ts", import.meta.url)),
            },
          ]
        : []),
      // HeroUI's class merges, with the first screen's answered from a table
      // (src/core/class_merge.ts).
      { find: /^tailwind-merge$/, replacement: fileURLToPath(new URL("./src/core/class_merge.ts", import.meta.url)) },
      {
        find: /^bw-tailwind-merge$/,
        replacement: fileURLToPath(new URL("./node_modules/tailwind-merge/dist/bundle-mjs.mjs", import.meta.url)),
      },
      {
        find: /^bw-heroui-dom-animation$/,
        replacement: fileURLToPath(new URL("./node_modules/@heroui/dom-animation/dist/index.mjs", import.meta.url)),
      },
    ],
  },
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
    include: ["src/**/*.test.{ts,tsx}", "build_tools/**/*.test.ts"],
    setupFiles: ["src/testing/setup.ts"],
    // Run through the bundler's resolution like the program's own modules, so
    // that HeroUI's styles reach tailwind-merge through class_merge.ts here too.
    server: { deps: { inline: [/\/node_modules\/@heroui\//, /\/node_modules\/tailwind-variants\//] } },
  },
}));
