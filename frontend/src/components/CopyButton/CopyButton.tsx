// The copy button of the pages: writes `value` to the clipboard; the copy icon turns into a check
// mark and the tooltip into `copiedLabel` for `resetMs` (1200 ms by default; the boxes and
// wallets pages use `COPY_FEEDBACK_MS` of ./useCopy), then both return. A refused clipboard goes
// to `onError`, else nowhere.
//
//   <CopyButton value={publicKey} label={t("tooltip.copyPk")} copiedLabel={t("tooltip.copied")} resetMs={COPY_FEEDBACK_MS} />
import { ActionIcon, type ActionIconProps } from "@mantine/core";
import { IconCheck, IconCopy } from "@tabler/icons-react";
import { LazyTooltip } from "../LazyTooltip/LazyTooltip";
import { COPIED_MS, useCopy } from "./useCopy";

export interface CopyButtonProps extends Omit<ActionIconProps, "onClick"> {
  value: string;
  label: string;
  copiedLabel: string;
  resetMs?: number;
  iconSize?: number;
  onError?: (error: unknown) => void;
}

export function CopyButton({ value, label, copiedLabel, resetMs = COPIED_MS, iconSize = 16, onError, ...rest }: CopyButtonProps) {
  const { copied, copy } = useCopy(resetMs);
  const shown = copied ? copiedLabel : label;
  return (
    <LazyTooltip label={shown} withArrow>
      <ActionIcon
        variant="subtle"
        aria-label={shown}
        color={copied ? "teal" : "gray"}
        onClick={() => copy(value).catch((e: unknown) => onError?.(e))}
        {...rest}
      >
        {copied ? <IconCheck size={iconSize} /> : <IconCopy size={iconSize} />}
      </ActionIcon>
    </LazyTooltip>
  );
}
