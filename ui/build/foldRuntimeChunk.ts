// The bundler puts its small helper module (namespace objects, CommonJS wrappers) in a chunk
// of its own as soon as two chunks need it: here the React chunk and the chart script, which
// always loads after React. The host embeds exactly five files, so the helpers are folded into
// the React chunk and every reference to the helper chunk is pointed there.
import type { Plugin } from "vite";

interface Chunk {
  type: "chunk";
  fileName: string;
  name: string;
  code: string;
  imports: string[];
}
interface Asset {
  type: "asset";
  fileName: string;
  source: string | Uint8Array;
}
type Bundle = Record<string, Chunk | Asset>;

const baseName = (fileName: string) => fileName.slice(fileName.lastIndexOf("/") + 1);
const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

export function foldRuntimeChunk(hostChunkName = "react"): Plugin {
  return {
    name: "chiplore:fold-runtime-chunk",
    apply: "build",
    enforce: "post",
    generateBundle(_options, output) {
      const bundle = output as unknown as Bundle;
      const chunks = Object.values(bundle).filter((file): file is Chunk => file.type === "chunk");
      const runtime = chunks.find((chunk) => chunk.name === "rolldown-runtime");
      const host = chunks.find((chunk) => chunk.name === hostChunkName);
      if (!runtime || !host) return;

      const exportList = /export\s*\{([^}]*)\};?\s*$/.exec(runtime.code);
      if (!exportList) this.error(`unexpected shape of ${runtime.fileName}`);
      // Local name -> exported name, as the helper chunk declares them.
      const exported = exportList[1].split(",").map((part) => {
        const [local, as] = part.trim().split(/\s+as\s+/);
        return { local, name: as ?? local };
      });
      const body = runtime.code.slice(0, exportList.index);
      const alias = (name: string) => `__chiplore_rt_${name}`;
      const prelude =
        `const{${exported.map((e) => `${e.name}:${alias(e.name)}`).join(",")}}=(()=>{${body};` +
        `return{${exported.map((e) => `${e.name}:${e.local}`).join(",")}}})();`;

      const importOf = new RegExp(
        `import\\s*\\{([^}]*)\\}\\s*from\\s*["']\\./${escapeRegExp(baseName(runtime.fileName))}["'];?`,
        "g",
      );
      const bindings = (list: string) =>
        list.split(",").map((part) => {
          const [name, as] = part.trim().split(/\s+as\s+/);
          return { name, local: as ?? name };
        });

      // The host chunk reads the helpers from the inlined prelude.
      host.code = host.code.replace(importOf, (_all, list: string) =>
        bindings(list).map((b) => `const ${b.local}=${alias(b.name)};`).join(""),
      );
      host.code = `${prelude}${host.code}\nexport{${exported.map((e) => `${alias(e.name)} as ${alias(e.name)}`).join(",")}};`;

      // Every other chunk imports them from the host chunk.
      const hostPath = `./${baseName(host.fileName)}`;
      for (const chunk of chunks) {
        if (chunk === host || chunk === runtime) continue;
        chunk.code = chunk.code.replace(importOf, (_all, list: string) =>
          `import{${bindings(list).map((b) => `${alias(b.name)} as ${b.local}`).join(",")}}from"${hostPath}";`,
        );
        // Preload lists name the helper chunk; the host chunk stands in (duplicates are skipped).
        chunk.code = chunk.code.split(`"${runtime.fileName}"`).join(`"${host.fileName}"`);
        if (chunk.imports.includes(runtime.fileName)) {
          chunk.imports = [...new Set(chunk.imports.map((f) => (f === runtime.fileName ? host.fileName : f)))];
        }
      }
      host.imports = host.imports.filter((f) => f !== runtime.fileName);
      for (const file of Object.values(bundle)) {
        if (file.type === "asset" && file.fileName.endsWith(".html") && typeof file.source === "string") {
          file.source = file.source.replace(
            new RegExp(`\\s*<link rel="modulepreload"[^>]*${escapeRegExp(baseName(runtime.fileName))}"[^>]*>`),
            "",
          );
        }
      }
      delete bundle[runtime.fileName];
    },
  };
}
