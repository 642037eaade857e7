import { Button, Group, Radio, Select, Stack, Textarea, TextInput } from "@mantine/core";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { WalletKind } from "../../api/wallets";
import { EntityDrawer } from "../../components/EntityDrawer/EntityDrawer";
import { useOpeningFocus } from "../../components/EntityDrawer/openingFocus";
import { useAction } from "../../lib/action";
import { SyncScope, runFullSync } from "../../lib/sync";
import type { KeyScheme, Wallet } from "../../shell/commands";
import { detectedSchemeFor, planWalletSubmit, type DialogMode, type WalletSaveValues } from "./walletForm";

export interface WalletDialogProps {
  opened: boolean;
  mode: DialogMode;
  wallet: Wallet | null;
  /** Changes at every opening, so each one starts from the wallet's stored texts. */
  openKey: string;
  onClose: () => void;
  /** Reports its own failures; the dialog only waits for it. */
  onSave: (values: WalletSaveValues) => Promise<void>;
  onDelete: () => Promise<void>;
}

/**
 * Creates a wallet (derived, imported from a secret key, or watch-only) or renames and deletes
 * one. A typed secret key lives in the dialog's body only and is gone when the dialog closes.
 */
export function WalletDialog({ opened, mode, wallet, openKey, onClose, onSave, onDelete }: WalletDialogProps) {
  const { t } = useTranslation("wd");
  return (
    <EntityDrawer kind="form" opened={opened} onClose={onClose} entityKey={openKey} title={mode === "edit" ? t("title.edit") : t("title.create")}>
      <WalletForm mode={mode} wallet={wallet} onSave={onSave} onDelete={onDelete} />
    </EntityDrawer>
  );
}

function WalletForm({ mode, wallet, onSave, onDelete }: Pick<WalletDialogProps, "mode" | "wallet" | "onSave" | "onDelete">) {
  const { t } = useTranslation("wd");
  const [title, setTitle] = useState(wallet?.title ?? "");
  const [description, setDescription] = useState(wallet?.description ?? "");
  const [kind, setKind] = useState<WalletKind>("derived");
  const [secret, setSecret] = useState("");
  const [publicKey, setPublicKey] = useState("");
  const [keyScheme, setKeyScheme] = useState<KeyScheme>("solana_ed25519");
  const [detected, setDetected] = useState<KeyScheme | null>(null);
  // Saving and deleting share one lock: neither starts while the other waits for its answer.
  const action = useAction();
  const titleRef = useOpeningFocus<HTMLInputElement>();

  // A detected scheme is also the chosen one, so switching back to "derived" shows it.
  const redetect = (nextKind: WalletKind, nextPublicKey: string, nextSecret: string) => {
    const scheme = detectedSchemeFor(nextKind, nextPublicKey, nextSecret);
    setDetected(scheme);
    if (scheme) setKeyScheme(scheme);
  };

  const submit = () =>
    action.run(async () => {
      const plan = planWalletSubmit({ mode, kind, title, description, secret, publicKey, chosenScheme: keyScheme, detectedScheme: detected });
      if (plan === null) return;
      try {
        await onSave(plan.values);
      } finally {
        if (plan.syncAfter) await runFullSync({ scope: SyncScope.ALL, t });
      }
    });

  const detectedSuffix = detected ? ` (${detected})` : "";

  return (
    <Stack>
      <TextInput ref={titleRef} data-autofocus label={t("fields.title")} value={title} onChange={(e) => setTitle(e.currentTarget.value)} />
      <Textarea autosize minRows={4} label={t("fields.description")} value={description} onChange={(e) => setDescription(e.currentTarget.value)} />
      {mode === "create" && (
        <>
          <Radio.Group
            label={t("fields.kind.label")}
            value={kind}
            onChange={(value) => {
              const next = value as WalletKind;
              setKind(next);
              redetect(next, publicKey, secret);
            }}
          >
            <Stack gap="xs" mt="xs">
              <Radio value="derived" label={t("fields.kind.derived")} />
              <Radio value="import" label={t("fields.kind.import")} />
              <Radio value="watch" label={t("fields.kind.watch")} />
            </Stack>
          </Radio.Group>
          {kind === "derived" && (
            <Select
              label={t("fields.keyScheme.label")}
              description={t("fields.keyScheme.description")}
              allowDeselect={false}
              value={keyScheme}
              onChange={(value) => setKeyScheme((value as KeyScheme | null) ?? "solana_ed25519")}
              data={[
                { value: "solana_ed25519", label: t("fields.keyScheme.options.solana") },
                { value: "evm_secp256k1", label: t("fields.keyScheme.options.evm") },
              ]}
            />
          )}
          {kind === "import" && (
            <Textarea
              autosize
              minRows={4}
              autoComplete="off"
              spellCheck={false}
              label={t("fields.base58Secret.label")}
              description={t("fields.base58Secret.description") + detectedSuffix}
              value={secret}
              onChange={(e) => {
                const next = e.currentTarget.value;
                setSecret(next);
                redetect(kind, publicKey, next);
              }}
            />
          )}
          {kind === "watch" && (
            <TextInput
              autoComplete="off"
              spellCheck={false}
              label={t("fields.publicKey.label")}
              description={t("fields.publicKey.description") + detectedSuffix}
              value={publicKey}
              onChange={(e) => {
                const next = e.currentTarget.value;
                setPublicKey(next);
                redetect(kind, next, secret);
              }}
            />
          )}
        </>
      )}
      <Group grow>
        {mode === "edit" && (
          <Button color="red" variant="light" disabled={action.running} onClick={() => void action.run(onDelete)}>
            {t("actions.delete")}
          </Button>
        )}
        <Button loading={action.running} onClick={() => void submit()}>
          {mode === "edit" ? t("actions.save") : t("actions.create")}
        </Button>
      </Group>
    </Stack>
  );
}
