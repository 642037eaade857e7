// The copy button of the pages: writes `value` to the clipboard; the copy icon turns into a check
// mark and the tooltip into `copiedLabel` for `resetMs` (1200 ms by default; the boxes and
// wallets pages use `COPY_FEEDBACK_MS` of ./useCopy), then both return. A refused clipboard goes
// to `onError`, else nowhere. `plain` gives the transparent look without inline styles, for the
// cards of long lists (see EntityCard).
//
//   <CopyButton value={publicKey} label={t("tooltip.copyPk")} copiedLabel={t("tooltip.copied")} resetMs={COPY_FEEDBACK_MS} />
import { ActionIcon, type ActionIconProps } from "@mantine/core";
import { IconCheck, IconCopy } from "@tabler/icons-react";
import { CardIconButton } from "../EntityCard/EntityCard";
import { LazyTooltip } from "../LazyTooltip/LazyTooltip";
import { COPIED_MS, useCopy } from "./useCopy";

export interface CopyButtonProps extends Omit<ActionIconProps, "onClick"> {
  value: string;
  label: string;
  copiedLabel: string;
  resetMs?: number;
  iconSize?: number;
  onError?: (error: unknown) => void;
  /** The button's name when it should not follow `label` (the tooltip still does). */
  "aria-label"?: string;
  /** Written as a card's icon button (`CardIconButton`): only `aria-label` and `className` of the rest apply. */
  plain?: boolean;
}

export function CopyButton({ value, label, copiedLabel, resetMs = COPIED_MS, iconSize = 16, onError, plain, "aria-label": name, ...rest }: CopyButtonProps) {
  const { copied, copy } = useCopy(resetMs);
  const shown = copied ? copiedLabel : label;
  const onClick = () => copy(value).catch((e: unknown) => onError?.(e));
  const icon = copied ? <IconCheck size={iconSize} /> : <IconCopy size={iconSize} />;
  if (plain)
    return (
      <LazyTooltip label={shown} withArrow>
        <CardIconButton aria-label={name ?? shown} className={rest.className} color={copied ? "teal" : "gray"} onClick={onClick}>
          {icon}
        </CardIconButton>
      </LazyTooltip>
    );
  return (
    <LazyTooltip label={shown} withArrow>
      <ActionIcon
        variant="subtle"
        aria-label={name ?? shown}
        color={copied ? "teal" : "gray"}
        onClick={onClick}
        {...rest}
      >
        {icon}
      </ActionIcon>
    </LazyTooltip>
  );
}
