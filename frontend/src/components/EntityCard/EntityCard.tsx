// The card of one record in a list page (a box, a wallet, a mint, a token account): a bordered
// column that spreads its content (title at the top, action tiles at the bottom) and springs up
// under the pointer. In a `VirtualGrid` it fills its row; elsewhere (`CardGrid`) give its height.
//
//   <EntityCard height={240} aria-label={box.title}>
//     <Title order={5}>{box.title}</Title> … <Divider /> <SimpleGrid cols={3}>{tiles}</SimpleGrid>
//   </EntityCard>
//
// The parts below (`CardHead`, `CardTitle`, `CardText`, …) are the elements Mantine's Group,
// Title, Text, Divider and ActionIcon make (the same classes and attributes), with their style
// variables in classes (EntityCard.module.css) instead of inline styles. The web view keeps the
// style it resolved for an element with an inline style long after the element is gone (until the
// page's set of style sheets changes): a scroll through 10,000 mint cards written with the
// components kept over 600 MiB, one through the same cards written with these parts no more than
// the cards on screen. Cards of long lists use them; the frame itself has no inline style.
import { ActionIcon, Card, Divider, Group, Paper, rem, Text, Title, UnstyledButton } from "@mantine/core";
import { animate } from "framer-motion";
import type { ReactNode, Ref } from "react";
import { formatCompactAmount, formatFullAmount, type RawAmount } from "../../lib/format";
import { LazyTooltip } from "../LazyTooltip/LazyTooltip";
import classes from "./EntityCard.module.css";

export const CARD_BACKGROUND = "light-dark(rgba(237, 235, 250, 0.3), var(--mantine-color-dark-6))";

const HOVER = { scale: 1.04, y: -4, zIndex: 10, boxShadow: "0 12px 32px rgba(0,0,0,0.08)" };
const REST = { scale: 1, y: 0, zIndex: 1, boxShadow: "none" };
const SPRING = { type: "spring", stiffness: 250, damping: 20 } as const;

// The spring of a hover, started by the pointer itself rather than by a motion component per card,
// which would cost each card its share of the first frame (its animation state, its gestures),
// though a card is seldom hovered. The animation is made at the first hover.
function springOnHover(element: HTMLDivElement | null) {
  if (element === null) return;
  const to = (target: typeof HOVER | typeof REST) => (event: PointerEvent) => {
    if (event.pointerType !== "touch") animate(element, target, SPRING);
  };
  const enter = to(HOVER);
  const leave = to(REST);
  element.addEventListener("pointerenter", enter);
  element.addEventListener("pointerleave", leave);
  return () => {
    element.removeEventListener("pointerenter", enter);
    element.removeEventListener("pointerleave", leave);
  };
}

const CARD_CLASS = `${Card.classes.root} mantine-Card-root ${Paper.classes.root} mantine-Paper-root ${classes.card}`;

export interface EntityCardProps {
  /** The card's height in pixels; none in a `VirtualGrid`, whose row it fills. */
  height?: number;
  children: ReactNode;
  "aria-label"?: string;
}

export function EntityCard({ height, children, "aria-label": label }: EntityCardProps) {
  return (
    <div ref={springOnHover} className={classes.lift}>
      <article
        className={CARD_CLASS}
        data-with-border="true"
        aria-label={label}
        style={height === undefined ? undefined : { height: rem(height) }}
      >
        {children}
      </article>
    </div>
  );
}

const GROUP_CLASS = `${Group.classes.root} mantine-Group-root`;

/** The title and its buttons, apart. */
export function CardHead({ children }: { children: ReactNode }) {
  return <div className={`${GROUP_CLASS} ${classes.head}`}>{children}</div>;
}

/** The card's buttons side by side. */
export function CardButtons({ children }: { children: ReactNode }) {
  return <div className={`${GROUP_CLASS} ${classes.buttons}`}>{children}</div>;
}

/** A line of facts, apart; with `wrap`, closer and wrapping onto a second line, each kept whole. */
export function CardFacts({ children, wrap, className }: { children: ReactNode; wrap?: boolean; className?: string }) {
  return (
    <div className={`${GROUP_CLASS} ${classes.facts}${className ? ` ${className}` : ""}`} data-wrap={wrap ? "true" : undefined}>
      {children}
    </div>
  );
}

/** The card's title (a fifth-level heading), on one line when `clamp`. */
export function CardTitle({ children, clamp, className, ref }: { children: ReactNode; clamp?: boolean; className?: string; ref?: Ref<HTMLHeadingElement> }) {
  return (
    <h5
      ref={ref}
      className={`${Title.classes.root} mantine-Title-root ${classes.title}${className ? ` ${className}` : ""}`}
      data-order="5"
      data-line-clamp={clamp ? "true" : undefined}
    >
      {children}
    </h5>
  );
}

const TEXT_CLASS = `mantine-focus-auto ${Text.classes.root} mantine-Text-root ${classes.text}`;

export interface CardTextProps {
  children: ReactNode;
  size?: "xs" | "sm";
  dimmed?: boolean;
  /** A class of the card's own for the text's colour. */
  className?: string;
  "data-testid"?: string;
}

/** A paragraph of the card's text, small ("xs", the default) or "sm". */
export function CardText({ children, size = "xs", dimmed, className, "data-testid": testId }: CardTextProps) {
  return (
    <p className={`${TEXT_CLASS}${dimmed ? ` ${classes.dimmed}` : ""}${className ? ` ${className}` : ""}`} data-size={size} data-testid={testId}>
      {children}
    </p>
  );
}

/** A raw amount as compact dimmed text after `children`, the full amount in a tooltip (as `AmountText`). */
export function CardAmount({ raw, decimals, children, "data-testid": testId }: { raw: RawAmount; decimals: number; children?: ReactNode; "data-testid"?: string }) {
  return (
    <LazyTooltip label={formatFullAmount(raw, decimals)} position="top" withArrow openDelay={300}>
      <span className={`${TEXT_CLASS} ${classes.dimmed} ${classes.amount}`} data-size="xs" data-testid={testId}>
        {children}
        {formatCompactAmount(raw, decimals)}
      </span>
    </LazyTooltip>
  );
}

/** The line between the card's head and its facts, with "xs" (the default) or "sm" space around. */
export function CardDivider({ space = "xs" }: { space?: "xs" | "sm" }) {
  return <div className={`${Divider.classes.root} mantine-Divider-root ${classes.divider}`} data-orientation="horizontal" data-space={space} role="separator" />;
}

const ICON_BUTTON_CLASS =
  `mantine-focus-auto mantine-active ${ActionIcon.classes.root} mantine-ActionIcon-root ` +
  `${UnstyledButton.classes.root} mantine-UnstyledButton-root ${classes.iconButton}`;
const ICON_CLASS = `${ActionIcon.classes.icon} mantine-ActionIcon-icon`;

export interface CardIconButtonProps {
  "aria-label": string;
  "aria-describedby"?: string;
  onClick: () => void;
  /** The icon's colour: gray (the default), violet or teal. */
  color?: "gray" | "violet" | "teal";
  className?: string;
  ref?: Ref<HTMLButtonElement>;
  children: ReactNode;
}

/** An icon button of the plain look (a transparent ActionIcon): no background under the pointer. */
export function CardIconButton({ color = "gray", className, ref, children, ...button }: CardIconButtonProps) {
  return (
    <button
      ref={ref}
      type="button"
      className={`${ICON_BUTTON_CLASS}${className ? ` ${className}` : ""}`}
      data-variant="transparent"
      data-color={color}
      {...button}
    >
      <span className={ICON_CLASS}>{children}</span>
    </button>
  );
}
