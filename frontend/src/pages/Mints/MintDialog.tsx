import { Button, Group, Stack, Text, TextInput } from "@mantine/core";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { AmountInput } from "../../components/AmountInput/AmountInput";
import { EntityDrawer } from "../../components/EntityDrawer/EntityDrawer";
import { useOpeningFocus } from "../../components/EntityDrawer/openingFocus";
import { useAction } from "../../lib/action";
import { formatCompactAmount } from "../../lib/format";
import type { MintValues, MintWithSupply } from "../../shell/commands";
import { mintDecimals } from "../../shell/commands/mints";
import { listDecimalsOf, MAX_LIST_DECIMALS } from "./mintAmounts";

export type MintDialogMode = "new" | "edit";

export interface MintDialogProps {
  opened: boolean;
  mode: MintDialogMode;
  mint: MintWithSupply | null;
  /** Changes at every opening, so each one starts from the mint's stored values. */
  openKey: string;
  onClose: () => void;
  onSave: (values: MintValues) => void;
  /** Reports its own failures; the dialog only waits for it. */
  onDelete?: () => Promise<void>;
}

const DEFAULT_DECIMALS = 6;

/** Adds a mint to the list by hand, or renames or deletes a listed one. */
export function MintDialog({ opened, mode, mint, openKey, onClose, onSave, onDelete }: MintDialogProps) {
  const { t } = useTranslation("md");
  return (
    <EntityDrawer kind="form" opened={opened} onClose={onClose} entityKey={openKey} title={mode === "edit" ? t("titleEdit") : t("titleNew")}>
      <MintForm mode={mode} mint={mint} onSave={onSave} onDelete={onDelete} />
    </EntityDrawer>
  );
}

function MintForm({ mode, mint, onSave, onDelete }: Pick<MintDialogProps, "mode" | "mint" | "onSave" | "onDelete">) {
  const { t } = useTranslation("md");
  const editing = mode === "edit";
  const [symbol, setSymbol] = useState(editing ? (mint?.symbol ?? "") : "");
  const [address, setAddress] = useState(editing ? (mint?.address ?? "") : "");
  const [decimals, setDecimals] = useState(String(editing ? (mint?.decimals ?? DEFAULT_DECIMALS) : DEFAULT_DECIMALS));
  const deletion = useAction();
  const symbolRef = useOpeningFocus<HTMLInputElement>();

  // Decimals out of range stay as typed, marked, and keep the form from being sent.
  const shown = listDecimalsOf(decimals);
  const outOfRange = !editing && decimals.trim() !== "" && shown === null;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (deletion.running) return;
    // Edit keeps the listed address and decimals: only the symbol can change.
    if (editing && mint) {
      if (symbol !== "") onSave({ symbol, address: mint.address, decimals: mint.decimals });
      return;
    }
    if (symbol === "" || address === "" || shown === null) return;
    onSave({ symbol, address, decimals: shown });
  };

  const supply = mint?.supply ?? null;
  return (
    <form onSubmit={submit}>
      <Stack>
        <TextInput
          ref={symbolRef}
          required
          label={t("symbolLabel")}
          placeholder={t("symbolPlaceholder")}
          value={symbol}
          onChange={(e) => setSymbol(e.currentTarget.value)}
        />
        <TextInput
          required
          label={t("addressLabel")}
          placeholder={t("addressPlaceholder")}
          value={address}
          readOnly={editing}
          variant={editing ? "filled" : "default"}
          description={editing ? t("addressImmutableHint") : undefined}
          onChange={(e) => setAddress(e.currentTarget.value)}
        />
        <AmountInput
          required
          label={t("decimalsLabel")}
          placeholder={t("decimalsPlaceholder")}
          min={0}
          max={MAX_LIST_DECIMALS}
          step={1}
          disabled={editing}
          description={editing ? t("decimalsImmutableHint") : undefined}
          value={decimals}
          onChange={setDecimals}
          error={outOfRange && t("decimalsOutOfRange", { max: MAX_LIST_DECIMALS })}
        />
        {editing && (
          <Text size="xs" c="dimmed">
            {t("onchainSupply")}: {supply === null ? "–" : formatCompactAmount(supply, mint ? mintDecimals(mint) : 0)}
          </Text>
        )}
        <Group grow>
          {editing && onDelete && (
            <Button color="red" variant="light" loading={deletion.running} onClick={() => void deletion.run(onDelete)}>
              {t("delete")}
            </Button>
          )}
          <Button type="submit" disabled={deletion.running || outOfRange}>
            {editing ? t("save") : t("create")}
          </Button>
        </Group>
      </Stack>
    </form>
  );
}
