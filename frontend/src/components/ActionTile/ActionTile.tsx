// One action at the foot of a card: a 70-pixel plain button with a Tabler icon (outline, size 20)
// over an extra-small label; it lifts and grows a little under the pointer.
//
//   <ActionTile icon={IconEdit} color="blue.6" label={t("actions.edit")} onClick={() => edit(box)} />
//
// A card holds up to five of them, so they are written as the elements Mantine's UnstyledButton
// and Text would make (the same classes, attributes and style variables) rather than through those
// components: each card's first frame then skips ten components' props and styles resolution.
import { Text, UnstyledButton } from "@mantine/core";
import type { Icon } from "@tabler/icons-react";
import type { CSSProperties } from "react";
import classes from "./ActionTile.module.css";

export interface ActionTileProps {
  icon: Icon;
  /** A theme colour with its shade, as "violet.6". */
  color: string;
  label: string;
  onClick: () => void;
  style?: CSSProperties;
}

export function themeColor(color: string): string {
  const [name, shade] = color.split(".");
  return shade === undefined ? `var(--mantine-color-${name}-filled)` : `var(--mantine-color-${name}-${shade})`;
}

const BUTTON_CLASS = `mantine-focus-auto ${classes.item} ${UnstyledButton.classes.root} mantine-UnstyledButton-root`;
const LABEL_CLASS = `mantine-focus-auto ${Text.classes.root} mantine-Text-root`;
// <Text size="xs" mt={7}>
const LABEL_STYLE = {
  "--text-fz": "var(--mantine-font-size-xs)",
  "--text-lh": "var(--mantine-line-height-xs)",
  marginTop: "calc(0.4375rem * var(--mantine-scale))",
} as CSSProperties;

export function ActionTile({ icon: TileIcon, color, label, onClick, style }: ActionTileProps) {
  return (
    <button type="button" className={BUTTON_CLASS} onClick={onClick} style={style}>
      <TileIcon size={20} stroke={1.5} color={themeColor(color)} aria-hidden="true" />
      <p className={LABEL_CLASS} data-size="xs" style={LABEL_STYLE}>
        {label}
      </p>
    </button>
  );
}
