// The fields the on-chain mint drawers share: the wallet choices (every wallet of the database,
// grouped by box, its public key under its title), the amount with its scale, the drawer's title
// and its Cancel and submit buttons.
import { Button, Group, SegmentedControl, Select, Stack, Text, type SelectProps } from "@mantine/core";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { listWalletsWithBox } from "../../api/wallets";
import { AmountInput } from "../../components/AmountInput/AmountInput";
import { dropRepeatedClick } from "../../lib/action";
import { useTranslation } from "react-i18next";
import type { TokenProgramChoice, WalletWithBox } from "../../shell/commands";
import { scaleOf, SCALE_KEYS, walletChoices, type MintScale } from "./mintAmounts";

/** The wallets, read once when the dialog body mounts (at each opening); none when that fails. */
export function useWalletList(): WalletWithBox[] {
  const [wallets, setWallets] = useState<WalletWithBox[]>([]);
  useEffect(() => {
    let alive = true;
    listWalletsWithBox().then(
      (list) => alive && setWallets(list),
      () => alive && setWallets([]),
    );
    return () => {
      alive = false;
    };
  }, []);
  return wallets;
}

export interface WalletSelectProps extends Omit<SelectProps, "data" | "value" | "onChange"> {
  wallets: WalletWithBox[];
  value: string | null;
  onChange: (id: string | null) => void;
}

export function WalletSelect({ wallets, value, onChange, ...rest }: WalletSelectProps) {
  const data = useMemo(() => walletChoices(wallets), [wallets]);
  const keyOf = useMemo(() => new Map(wallets.map((w) => [w.id, w.public_key])), [wallets]);
  return (
    <Select
      {...rest}
      data={data}
      value={value}
      onChange={onChange}
      searchable
      nothingFoundMessage="–"
      comboboxProps={{ withinPortal: true }}
      renderOption={({ option }) => (
        <Stack gap={0}>
          <Text size="sm">{option.label}</Text>
          <Text size="xs" c="dimmed" style={{ overflowWrap: "anywhere" }}>
            {keyOf.get(option.value) ?? ""}
          </Text>
        </Stack>
      )}
    />
  );
}

export interface AmountScaleRowProps {
  amountLabel: string;
  amountDescription: string;
  required?: boolean;
  /** The amount as typed. */
  amount: string;
  onAmount: (text: string) => void;
  /** The words for an amount that cannot be minted as typed. */
  amountError?: string | null;
  scaleLabel: string;
  scaleOptionLabel: (scale: MintScale) => string;
  scale: MintScale;
  onScale: (scale: MintScale) => void;
  disabled?: boolean;
}

/** An amount in tokens (the arrows stop at 0) beside its scale; a cleared scale is ×1. */
export function AmountScaleRow(p: AmountScaleRowProps) {
  return (
    <Group align="flex-start" wrap="nowrap">
      <AmountInput
        style={{ flex: 2 }}
        required={p.required}
        label={p.amountLabel}
        description={p.amountDescription}
        min={0}
        value={p.amount}
        onChange={p.onAmount}
        error={p.amountError}
        disabled={p.disabled}
      />
      <Select
        style={{ flex: 1 }}
        label={p.scaleLabel}
        data={SCALE_KEYS.map((key) => ({ value: key, label: p.scaleOptionLabel(key) }))}
        value={p.scale}
        onChange={(v) => p.onScale(scaleOf(v))}
        clearable
        allowDeselect={false}
        disabled={p.disabled}
        comboboxProps={{ withinPortal: true }}
      />
    </Group>
  );
}

/**
 * The token program a dialog's transaction goes to: the classic program or Token-2022. The mint
 * list keeps no program, so minting more and changing an authority ask for it as creation does.
 */
export function TokenProgramControl(p: { value: TokenProgramChoice; onChange: (program: TokenProgramChoice) => void; disabled?: boolean }) {
  const { t } = useTranslation("cmd");
  return (
    <SegmentedControl
      value={p.value}
      onChange={(v) => p.onChange(v === "2022" ? "2022" : "classic")}
      disabled={p.disabled}
      data={[
        { value: "classic", label: t("program.classic") },
        { value: "2022", label: t("program.token2022") },
      ]}
    />
  );
}

export function DrawerTitle({ children }: { children: ReactNode }) {
  return (
    <Text component="span" inherit fw={600}>
      {children}
    </Text>
  );
}

/** Right-aligned: a plain Cancel and the submit button, which shows a loader while busy. */
export function DrawerActions(p: { cancel: string; submit: string; onCancel: () => void; ready: boolean; busy: boolean; cancelDisabled?: boolean }) {
  return (
    <Group justify="flex-end">
      <Button variant="default" onClick={p.onCancel} disabled={p.cancelDisabled}>
        {p.cancel}
      </Button>
      <Button type="submit" disabled={!p.ready} loading={p.busy} onClick={dropRepeatedClick}>
        {p.submit}
      </Button>
    </Group>
  );
}
