import { type ReactNode, useEffect, useRef, useState } from "react";
import { Button } from "@heroui/react";
import { BsCheck2, BsCopy } from "react-icons/bs";

// The asynchronous clipboard exists only in a secure context; the older
// selection copy still works from a press in any page.
export async function copy_text(text: string): Promise<void> {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
      return;
    }
  } catch {
    // fall through to the selection copy
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.appendChild(area);
  area.select();
  try {
    if (!document.execCommand("copy")) throw new Error("copy refused");
  } finally {
    area.remove();
  }
}

// A long unbroken value (a digest) may break only in its middle, so when it
// does not fit it wraps as two even lines, never one lone character.
export function even_halves(value: string): ReactNode {
  if (value.length < 16 || /\s/.test(value)) return value;
  const middle = Math.ceil(value.length / 2);
  return (
    <>
      {value.slice(0, middle)}
      <wbr />
      {value.slice(middle)}
    </>
  );
}

// A read-only text with a button that copies it; the button confirms for a moment.
export default function CopyField({ value, label }: { value: string; label: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = () => {
    copy_text(value)
      .then(() => {
        setCopied(true);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), 2000);
      })
      .catch((error) => console.error("copy error:", error));
  };
  return (
    <div className="flex flex-row items-center gap-1 min-w-0 rounded-medium bg-default-100 pl-3 pr-1">
      <code
        aria-label={label}
        className="font-mono text-small select-text [overflow-wrap:anywhere] py-1 flex-grow min-w-0"
      >
        {even_halves(value)}
      </code>
      <Button isIconOnly size="sm" variant="light" aria-label={`Copy ${label}`} onPress={copy}>
        {copied ? <BsCheck2 size={16} className="text-success" /> : <BsCopy size={14} />}
      </Button>
    </div>
  );
}
