// The signer and recipient choices of the on-chain mint dialogs: every wallet of the database,
// grouped by box, with its public key under its title.
import { Select, Stack, Text, type SelectProps } from "@mantine/core";
import { useEffect, useMemo, useState } from "react";
import { listWalletsWithBox } from "../../api/wallets";
import type { WalletWithBox } from "../../shell/commands";
import { walletChoices } from "./mintAmounts";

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
