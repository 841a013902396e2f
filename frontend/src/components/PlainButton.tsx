// A native button drawn with the widget kit's button styles, for the first
// screen. The kit's Button runs its press, hover, focus and ripple hooks, and
// with the kit's Tooltip that code ran for the first time inside the first
// render: the first screen painted about 40-60 ms later with them. This one
// sets the attributes the kit's styles read (hover, pressed, focus ring)
// itself; it has no ripple.
import { ButtonHTMLAttributes, MouseEvent, ReactNode, useState } from "react";
import { button, type ButtonVariantProps } from "@heroui/react";
import { focus_visible, kit_flag } from "./kit_attributes";

type Props = Omit<ButtonHTMLAttributes<HTMLButtonElement>, "onClick" | "color"> &
  ButtonVariantProps & {
    startContent?: ReactNode;
    onPress?: (event: MouseEvent<HTMLButtonElement>) => void;
  };

export default function PlainButton(props: Props) {
  const { size, radius, variant, color, isIconOnly, fullWidth, className, startContent, children, onPress, ...rest } =
    props;
  const [hover, setHover] = useState(false);
  const [pressed, setPressed] = useState(false);
  const [focusRing, setFocusRing] = useState(false);
  return (
    <button
      type="button"
      {...rest}
      className={button({ size, radius, variant, color, isIconOnly, fullWidth, className })}
      data-hover={kit_flag(hover)}
      data-pressed={kit_flag(pressed)}
      data-focus-visible={kit_flag(focusRing)}
      onPointerEnter={(event) => setHover(event.pointerType !== "touch")}
      onPointerLeave={() => {
        setHover(false);
        setPressed(false);
      }}
      onPointerDown={() => setPressed(true)}
      onPointerUp={() => setPressed(false)}
      onFocus={(event) => setFocusRing(focus_visible(event.currentTarget))}
      onBlur={() => setFocusRing(false)}
      onClick={onPress}
    >
      {startContent}
      {children}
    </button>
  );
}
