import type { MetadataNode } from "./view_rules";

// Groups nest with a guide line; rows are indented label/value pairs. Every
// text is the file's own data and is drawn as text.
export default function MetadataTree({ nodes, depth = 0 }: { nodes: MetadataNode[]; depth?: number }) {
  if (nodes.length === 0) return null;
  return (
    <div className={depth === 0 ? "flex flex-col gap-1" : "flex flex-col gap-1 pl-3 ml-1 border-l-1 border-default-200"}>
      {nodes.map((node) =>
        node.kind === "group" ? (
          <section key={node.key} aria-label={`metadata-group ${node.key}`} className="flex flex-col gap-1 pt-1">
            <h3 className="text-small font-semibold opacity-80 select-text">{node.label}</h3>
            <MetadataTree nodes={node.children} depth={depth + 1} />
          </section>
        ) : (
          <div key={node.key} className="grid grid-cols-[minmax(8rem,auto)_1fr] gap-x-3 pl-3 text-small">
            <span className="opacity-60 select-text break-words">{node.label}:</span>
            <span className="select-text break-all">{node.value}</span>
          </div>
        ),
      )}
    </div>
  );
}
