// The card of one record in a list page (a box, a wallet, a mint, a token account): a bordered
// column of fixed height that spreads its content (title at the top, action tiles at the
// bottom) and springs up under the pointer. Lay cards out with `CardGrid`.
//
//   <EntityCard height={240} aria-label={box.title}>
//     <Title order={5}>{box.title}</Title> … <Divider /> <SimpleGrid cols={3}>{tiles}</SimpleGrid>
//   </EntityCard>
import { Card } from "@mantine/core";
import { animate } from "framer-motion";
import type { ReactNode } from "react";

export const CARD_BACKGROUND = "light-dark(rgba(237, 235, 250, 0.3), var(--mantine-color-dark-6))";

const HOVER = { scale: 1.04, y: -4, zIndex: 10, boxShadow: "0 12px 32px rgba(0,0,0,0.08)" };
const REST = { scale: 1, y: 0, zIndex: 1, boxShadow: "none" };
const SPRING = { type: "spring", stiffness: 250, damping: 20 } as const;
const LIFT_STYLE = { position: "relative", zIndex: 1, borderRadius: "var(--mantine-radius-md)" } as const;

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

export interface EntityCardProps {
  height: number;
  children: ReactNode;
  "aria-label"?: string;
}

export function EntityCard({ height, children, "aria-label": label }: EntityCardProps) {
  return (
    <div ref={springOnHover} style={LIFT_STYLE}>
      <Card
        component="article"
        aria-label={label}
        withBorder
        padding="lg"
        radius="md"
        h={height}
        style={{ background: CARD_BACKGROUND, display: "flex", flexDirection: "column", justifyContent: "space-between" }}
      >
        {children}
      </Card>
    </div>
  );
}
