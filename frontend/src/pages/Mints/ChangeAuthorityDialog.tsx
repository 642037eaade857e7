import { Select, Stack, TextInput } from "@mantine/core";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { setMintAuthority } from "../../api/mints";
import { EntityDrawer } from "../../components/EntityDrawer/EntityDrawer";
import { HeldSendNotice, usePendingSends } from "../../components/PendingSend/PendingSend";
import { useChainAction } from "../../lib/action";
import { notifyFailure } from "../../lib/errorLog";
import { notifySuccess } from "../../lib/notify";
import { RefreshScope } from "../../lib/refresh";
import { useStaleGuard } from "../../lib/staleGuard";
import type { AuthorityType, MintWithSupply, TokenProgramChoice } from "../../shell/commands";
import { DrawerActions, DrawerTitle, TokenProgramControl, useWalletList, WalletSelect } from "./MintFields";
import { withSignerSecret } from "./signer";

export interface ChangeAuthorityDialogProps {
  mint: MintWithSupply | null;
  /** Changes at every opening, so each one starts from the initial values. */
  openKey: string;
  onClose: () => void;
}

/** Hands a listed mint's mint or freeze authority to another key, or removes it. */
export function ChangeAuthorityDialog({ mint, openKey, onClose }: ChangeAuthorityDialogProps) {
  const { t } = useTranslation("cad");
  return (
    <EntityDrawer
      kind="form"
      opened={mint !== null}
      entityKey={openKey}
      onClose={onClose}
      title={<DrawerTitle>{mint?.symbol ? t("titleWithSymbol", { symbol: mint.symbol }) : t("title")}</DrawerTitle>}
    >
      {mint !== null && <ChangeAuthorityForm mint={mint} onClose={onClose} />}
    </EntityDrawer>
  );
}

function ChangeAuthorityForm({ mint, onClose }: { mint: MintWithSupply; onClose: () => void }) {
  const { t } = useTranslation("cad");
  const wallets = useWalletList();
  const [signerId, setSignerId] = useState<string | null>(null);
  const [type, setType] = useState<AuthorityType>("mint");
  const [program, setProgram] = useState<TokenProgramChoice>("classic");
  const [newAuthority, setNewAuthority] = useState("");
  const change = useChainAction();
  const busy = change.busy;
  // The form goes with its drawer: a late answer closes no drawer opened since.
  const answers = useStaleGuard(mint.id);
  // An authority change of this mint by this signer that may still land holds the button.
  const held = usePendingSends(signerId, "mint_authority", mint.address, RefreshScope.MINTS);
  const ready = mint.address !== "" && signerId !== null && held.pending.length === 0;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!ready || signerId === null) return;
    changeAuthority(signerId);
  };

  const changeAuthority = (signerId: string) => {
    const trimmed = newAuthority.trim();
    void change.run(
      async () => {
        const isCurrent = answers.begin();
        await withSignerSecret(signerId, (secret) =>
          setMintAuthority({
            base58_secret: secret,
            mint: mint.address,
            authority_type: type,
            new_authority: trimmed === "" ? null : trimmed,
            program,
          }),
        );
        notifySuccess(t("successTitle"), trimmed === "" ? t("successMessageUnset", { type }) : t("successMessageSet", { type }));
        if (isCurrent()) onClose();
      },
      (e) => notifyFailure(t("errorTitle"), e),
    ).then(held.reread);
  };

  return (
    <form onSubmit={submit}>
      <Stack>
        <WalletSelect
          required
          label={type === "mint" ? t("walletMintLabel") : t("walletFreezeLabel")}
          placeholder={t("walletPlaceholder")}
          wallets={wallets}
          value={signerId}
          onChange={setSignerId}
        />
        <TokenProgramControl value={program} onChange={setProgram} disabled={busy} />
        <Select
          required
          label={t("authorityTypeLabel")}
          data={[
            { value: "mint", label: t("authorityMintOption") },
            { value: "freeze", label: t("authorityFreezeOption") },
          ]}
          value={type}
          onChange={(v) => setType(v === "freeze" ? "freeze" : "mint")}
          clearable
          allowDeselect={false}
          comboboxProps={{ withinPortal: true }}
        />
        <TextInput
          label={t("newAuthorityLabel")}
          placeholder={type === "mint" ? t("newAuthorityMintPlaceholder") : t("newAuthorityFreezePlaceholder")}
          value={newAuthority}
          onChange={(e) => setNewAuthority(e.currentTarget.value)}
        />
        <HeldSendNotice held={held} />
        <DrawerActions cancel={t("cancel")} submit={t("update")} onCancel={onClose} cancelDisabled={busy} ready={ready} busy={busy} />
      </Stack>
    </form>
  );
}
