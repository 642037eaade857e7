import { Stack, Text } from "@mantine/core";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { mintToExisting } from "../../api/mints";
import { EntityDrawer } from "../../components/EntityDrawer/EntityDrawer";
import { HeldSendNotice, usePendingSends } from "../../components/PendingSend/PendingSend";
import { useChainAction } from "../../lib/action";
import { notifyFailure } from "../../lib/errorLog";
import { formatCompactAmount, shortenAddress } from "../../lib/format";
import { notifySuccess } from "../../lib/notify";
import { broadcastRefresh, RefreshScope } from "../../lib/refresh";
import { useStaleGuard } from "../../lib/staleGuard";
import type { MintWithSupply, TokenProgramChoice } from "../../shell/commands";
import { mintDecimals } from "../../shell/commands/mints";
import { mintAmount, mintAmountMessage, publicKeyOf, type MintScale } from "./mintAmounts";
import { AmountScaleRow, DrawerActions, DrawerTitle, TokenProgramControl, useWalletList, WalletSelect } from "./MintFields";
import { withSignerSecret } from "./signer";

const SCALE_LABEL_KEYS: Record<MintScale, string> = { unit: "scaleUnit", k: "scaleK", m: "scaleM", b: "scaleB" };

export interface MintMoreDialogProps {
  mint: MintWithSupply;
  onClose: () => void;
  /** The tokens were minted: also when the answer comes after the drawer was closed. */
  onMinted: () => void;
}

/** Mints more tokens of a listed mint. The page creates it for one mint and drops it afterwards. */
export function MintMoreDialog({ mint, onClose, onMinted }: MintMoreDialogProps) {
  const { t } = useTranslation("mmd");
  return (
    <EntityDrawer
      kind="form"
      opened
      entityKey={mint.id}
      onClose={onClose}
      title={<DrawerTitle>{t("title")}</DrawerTitle>}
    >
      <MintMoreForm mint={mint} onClose={onClose} onMinted={onMinted} />
    </EntityDrawer>
  );
}

function MintMoreForm({ mint, onClose, onMinted }: MintMoreDialogProps) {
  const { t } = useTranslation("mmd");
  const wallets = useWalletList();
  const [signerId, setSignerId] = useState<string | null>(null);
  const [program, setProgram] = useState<TokenProgramChoice>("classic");
  const [amount, setAmount] = useState("0");
  const [scale, setScale] = useState<MintScale>("unit");
  const [recipientId, setRecipientId] = useState<string | null>(null);
  // Mint more shows no overlay: the form stays usable and its buttons locked until the answer.
  const minting = useChainAction();
  const busy = minting.busy;
  // The form goes with its drawer: a late answer closes no drawer opened since, for this mint or
  // another.
  const answers = useStaleGuard(mint.id);
  // A mint of this mint by this signer that may still land holds the button, here and after a
  // return to the page or a restart.
  const held = usePendingSends(signerId, "mint_more", mint.address, RefreshScope.MINTS);

  // Counted in the chain's decimals, which the chain checks again: an entry typed with other
  // decimals once minted a thousand times the amount.
  const decimals = mintDecimals(mint);
  const minted = mintAmount(amount, scale, decimals);
  const raw = minted.ok ? minted.raw : null;
  const amountMessage = mintAmountMessage(minted, mint.symbol.trim() || shortenAddress(mint.address), decimals, "");
  const ready = signerId !== null && raw !== null && !busy && held.pending.length === 0;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!ready || raw === null) return;
    mintMore(signerId, Number(raw));
  };

  const mintMore = (signerId: string, raw: number) => {
    void minting.run(
      async () => {
        const isCurrent = answers.begin();
        const recipient = publicKeyOf(wallets, recipientId);
        const answer = await withSignerSecret(signerId, (secret) =>
          mintToExisting({
            base58_secret: secret,
            mint: mint.address,
            amount: raw,
            program,
            ...(recipient === undefined ? {} : { recipient_owner: recipient }),
          }, decimals),
        );
        broadcastRefresh(RefreshScope.MINTS);
        notifySuccess(
          t("successTitle"),
          <>
            {t("signature")}: {answer.sig_mint_to}
            <br />
            ATA: {answer.recipient_ata}
          </>,
        );
        onMinted();
        if (isCurrent()) onClose();
      },
      (e) => notifyFailure(t("errorTitle"), e),
    ).then(held.reread);
  };

  return (
    <form onSubmit={submit}>
      <Stack>
        <Text size="sm" c="dimmed" style={{ overflowWrap: "anywhere" }}>
          {t("mintLabel")}: {mint.address}
        </Text>
        <WalletSelect
          required
          label={t("walletLabel")}
          placeholder={t("walletPlaceholder")}
          wallets={wallets}
          value={signerId}
          onChange={setSignerId}
        />
        <TokenProgramControl value={program} onChange={setProgram} disabled={busy} />
        <AmountScaleRow
          required
          amountLabel={t("amountLabel")}
          amountDescription={t("amountDescription")}
          amount={amount}
          onAmount={setAmount}
          amountError={amountMessage && t(amountMessage.key, amountMessage.values)}
          scaleLabel={t("scaleLabel")}
          scaleOptionLabel={(key) => t(SCALE_LABEL_KEYS[key])}
          scale={scale}
          onScale={setScale}
        />
        <Text size="xs" c="dimmed" data-testid="amount-preview">
          {t("resultPreview")}: {raw === null ? "0" : formatCompactAmount(raw, decimals)}
        </Text>
        <WalletSelect
          clearable
          label={t("recipientLabel")}
          placeholder={t("recipientPlaceholder")}
          wallets={wallets}
          value={recipientId}
          onChange={setRecipientId}
        />
        <HeldSendNotice held={held} />
        <DrawerActions cancel={t("cancel")} submit={t("mintAction")} onCancel={onClose} ready={ready} busy={busy} />
      </Stack>
    </form>
  );
}
