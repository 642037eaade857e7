// A raw token or SOL amount (smallest units, never already divided) as compact text after its
// children, with the full amount in a tooltip.
//
//   <AmountText raw={lamports} decimals={9} fw={600}>Balance: </AmountText>
import { Text, type TextProps } from "@mantine/core";
import type { ReactNode } from "react";
import { formatCompactAmount, formatFullAmount, type RawAmount } from "../../lib/format";
import { LazyTooltip } from "../LazyTooltip/LazyTooltip";

export interface AmountTextProps extends TextProps {
  raw: RawAmount;
  decimals: number;
  children?: ReactNode;
}

export function AmountText({ raw, decimals, children, ...rest }: AmountTextProps) {
  return (
    <LazyTooltip label={formatFullAmount(raw, decimals)} position="top" withArrow openDelay={300}>
      <Text component="span" style={{ cursor: "help" }} {...rest}>
        {children}
        {formatCompactAmount(raw, decimals)}
      </Text>
    </LazyTooltip>
  );
}
