import { ActionIcon, Tooltip, type ActionIconProps } from "@mantine/core";
import { IconCheck, IconCopy } from "@tabler/icons-react";
import { COPIED_MS, useCopy } from "./useCopy";

export interface CopyButtonProps extends Omit<ActionIconProps, "onClick"> {
  value: string;
  label: string;
  copiedLabel: string;
  resetMs?: number;
  onError?: (error: unknown) => void;
}

/** Copy icon that turns into a check mark, with its tooltip, while the copy is fresh. */
export function CopyButton({ value, label, copiedLabel, resetMs = COPIED_MS, onError, ...rest }: CopyButtonProps) {
  const { copied, copy } = useCopy(resetMs);
  const shown = copied ? copiedLabel : label;
  return (
    <Tooltip label={shown} withArrow>
      <ActionIcon
        variant="subtle"
        aria-label={shown}
        color={copied ? "teal" : "gray"}
        onClick={() => copy(value).catch((e) => onError?.(e))}
        {...rest}
      >
        {copied ? <IconCheck size={16} /> : <IconCopy size={16} />}
      </ActionIcon>
    </Tooltip>
  );
}
