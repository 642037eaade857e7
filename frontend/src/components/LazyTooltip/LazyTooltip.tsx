// A Mantine tooltip made only when it is first wanted. A card holds several tooltips and each one
// costs its share of the card's first frame (its floating state, portal and transition) though few
// are ever opened: this draws the trigger alone and makes the tooltip when the pointer first comes
// over it. The trigger is never wrapped or drawn again for it (the same element throughout, with
// listeners attached), so a press right after the card appears always reaches it.
//
//   <LazyTooltip label={t("sendTokens")}><ActionIcon aria-label={t("sendTokens")} onClick={send}>…</ActionIcon></LazyTooltip>
//
// It opens as Mantine's own tooltip does by default: under a mouse or pen (not a touch), after
// `openDelay`; it closes when the pointer leaves or on Escape, and names its text as the
// trigger's description while open.
import { Tooltip, type TooltipProps } from "@mantine/core";
import { useMergedRef } from "@mantine/hooks";
import { cloneElement, useCallback, useEffect, useId, useRef, useState, type ReactElement, type ReactNode, type Ref } from "react";

export interface LazyTooltipProps
  extends Omit<TooltipProps, "children" | "label" | "target" | "opened" | "defaultOpened" | "events" | "closeDelay"> {
  label: ReactNode;
  /** One element that takes a ref (a Mantine component or a DOM element). */
  children: ReactElement<{ ref?: Ref<HTMLElement>; "aria-describedby"?: string }>;
}

export function LazyTooltip({ label, openDelay = 0, children, ...tooltip }: LazyTooltipProps) {
  const [opened, setOpened] = useState(false);
  // Made at the first opening and kept, so that every closing keeps its transition.
  const [made, setMade] = useState(false);
  const target = useRef<HTMLElement | null>(null);
  const id = useId();

  const watch = useCallback(
    (element: HTMLElement | null) => {
      target.current = element;
      if (element === null) return;
      let timer: ReturnType<typeof setTimeout> | undefined;
      const open = () => {
        setMade(true);
        setOpened(true);
      };
      const enter = (event: PointerEvent) => {
        if (event.pointerType === "touch") return;
        clearTimeout(timer);
        if (openDelay > 0) timer = setTimeout(open, openDelay);
        else open();
      };
      const leave = () => {
        clearTimeout(timer);
        setOpened(false);
      };
      element.addEventListener("pointerenter", enter);
      element.addEventListener("pointerleave", leave);
      return () => {
        clearTimeout(timer);
        element.removeEventListener("pointerenter", enter);
        element.removeEventListener("pointerleave", leave);
        target.current = null;
      };
    },
    [openDelay],
  );
  const ref = useMergedRef(watch, children.props.ref);

  useEffect(() => {
    if (!opened) return;
    const close = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpened(false);
    };
    document.addEventListener("keydown", close);
    return () => document.removeEventListener("keydown", close);
  }, [opened]);

  return (
    <>
      {cloneElement(children, { ref, "aria-describedby": opened ? id : children.props["aria-describedby"] })}
      {made && <Tooltip {...tooltip} label={<span id={id}>{label}</span>} opened={opened} target={target} />}
    </>
  );
}
