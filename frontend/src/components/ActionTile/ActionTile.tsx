// One action at the foot of a card: a 70-pixel plain button with a Tabler icon (outline, size 20)
// over an extra-small label; it lifts and grows a little under the pointer.
//
//   <ActionTile icon={IconEdit} color="blue.6" label={t("actions.edit")} onClick={() => edit(box)} />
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

export function ActionTile({ icon: TileIcon, color, label, onClick, style }: ActionTileProps) {
  return (
    <UnstyledButton className={classes.item} onClick={onClick} style={style}>
      <TileIcon size={20} stroke={1.5} color={themeColor(color)} aria-hidden="true" />
      <Text size="xs" mt={7}>
        {label}
      </Text>
    </UnstyledButton>
  );
}
