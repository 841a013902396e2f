// A tooltip drawn with the widget kit's tooltip styles, for the first screen
// (see PlainButton.tsx for why the kit's own is not used there). It opens
// `delay` ms after the pointer enters its trigger, or at once when the
// trigger gets the keyboard's focus; it closes `closeDelay` ms after the
// pointer leaves, at once on a press, on blur and on Escape. It sits beside
// the trigger, vertically centred, in a layer of its own above the page.
import { cloneElement, ReactElement, ReactNode, useEffect, useId, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { popover, type PopoverVariantProps } from "@heroui/react";
import { focus_visible, kit_flag } from "./kit_attributes";

interface Props {
  content: ReactNode;
  // One element: the trigger.
  children: ReactElement<{ "aria-describedby"?: string }>;
  placement: "left" | "right";
  delay?: number;
  closeDelay?: number;
  color?: PopoverVariantProps["color"];
  showArrow?: boolean;
  classNames?: { base?: string };
}

// The kit's distance between a trigger and its tooltip, a little more with
// the arrow.
const OFFSET = 7;
const ARROW_OFFSET = 3;

// Where the tooltip is fixed: its vertical centre, and the distance of its
// side next to the trigger from that side of the window.
interface Spot {
  side: number;
  y: number;
}

export default function PlainTooltip(props: Props) {
  const { content, children, placement, delay = 0, closeDelay = 500, color, showArrow = false, classNames } = props;
  const id = useId();
  const anchor = useRef<HTMLSpanElement>(null);
  const timer = useRef<number | undefined>(undefined);
  const [open, setOpen] = useState(false);
  const [spot, setSpot] = useState<Spot | null>(null);

  const after = (ms: number, next: boolean) => {
    window.clearTimeout(timer.current);
    if (ms <= 0) setOpen(next);
    else timer.current = window.setTimeout(() => setOpen(next), ms);
  };
  useEffect(() => () => window.clearTimeout(timer.current), []);

  useLayoutEffect(() => {
    const trigger = anchor.current?.firstElementChild;
    if (!open || !trigger) {
      setSpot(null);
      return;
    }
    const box = trigger.getBoundingClientRect();
    const gap = OFFSET + (showArrow ? ARROW_OFFSET : 0);
    const side = placement === "right" ? box.right + gap : document.documentElement.clientWidth - (box.left - gap);
    setSpot({ side, y: box.top + box.height / 2 });
  }, [open, placement, showArrow]);

  useEffect(() => {
    if (!open) return;
    const on_key = (event: KeyboardEvent) => {
      if (event.key === "Escape") after(0, false);
    };
    window.addEventListener("keydown", on_key);
    return () => window.removeEventListener("keydown", on_key);
  }, [open]);

  const arrow = kit_flag(showArrow);
  // Styled only while open: the first screen draws its tooltips closed.
  const slots = open ? popover({ color, radius: "md", size: "md", shadow: "sm" }) : null;
  return (
    <span
      ref={anchor}
      className="contents"
      onPointerEnter={(event) => event.pointerType !== "touch" && after(delay, true)}
      onPointerLeave={() => after(closeDelay, false)}
      onPointerDown={() => after(0, false)}
      onFocus={(event) => focus_visible(event.target) && after(0, true)}
      onBlur={() => after(0, false)}
    >
      {cloneElement(children, { "aria-describedby": open ? id : undefined })}
      {slots &&
        createPortal(
          <div
            id={id}
            role="tooltip"
            data-slot="base"
            data-open="true"
            data-arrow={arrow}
            data-placement={placement}
            className={slots.base({ class: classNames?.base })}
            style={{
              position: "fixed",
              zIndex: 50,
              top: spot?.y ?? 0,
              // Anchored by the side next to the trigger, so that the text has
              // the whole room on its own side before it wraps.
              [placement === "right" ? "left" : "right"]: spot?.side ?? 0,
              transform: "translateY(-50%)",
              visibility: spot ? undefined : "hidden",
            }}
          >
            <div
              data-slot="content"
              data-open="true"
              data-arrow={arrow}
              data-placement={placement}
              className={slots.content()}
            >
              {content}
            </div>
          </div>,
          document.body,
        )}
    </span>
  );
}
