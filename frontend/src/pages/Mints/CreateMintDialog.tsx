import { Stack, Text, TextInput } from "@mantine/core";
import { useEffect, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { createMint, createMintOnchain } from "../../api/mints";
import { AmountInput } from "../../components/AmountInput/AmountInput";
import { AmountText } from "../../components/AmountText/AmountText";
import { BusyOverlay } from "../../components/BusyOverlay/BusyOverlay";
import { EntityDrawer } from "../../components/EntityDrawer/EntityDrawer";
import { useOpeningFocus } from "../../components/EntityDrawer/openingFocus";
import { HeldSendNotice, usePendingSends } from "../../components/PendingSend/PendingSend";
import { useChainAction, type ChainAction } from "../../lib/action";
import { notifyFailure } from "../../lib/errorLog";
import { errorText } from "../../lib/errors";
import { notify, notifySuccess } from "../../lib/notify";
import { RefreshScope } from "../../lib/refresh";
import { useStaleGuard } from "../../lib/staleGuard";
import type { CreateMintOnchainResult, ProgressPayload, TokenProgramChoice } from "../../shell/commands";
import { canCreateMint, createDecimalsOf, MAX_CREATE_DECIMALS, mintAmount, mintAmountMessage, publicKeyOf, readingOnly, type MintScale } from "./mintAmounts";
import { AmountScaleRow, DrawerActions, DrawerTitle, TokenProgramControl, useWalletList, WalletSelect } from "./MintFields";
import { withSignerSecret } from "./signer";

export interface CreateMintDialogProps {
  opened: boolean;
  onClose: () => void;
  onCreated: (answer: CreateMintOnchainResult) => void;
}

export function stageText(stage: ProgressPayload | null): string | null {
  if (stage === null) return null;
  return typeof stage === "string" ? stage : JSON.stringify(stage);
}

/**
 * Creates a new mint on chain with its initial supply and records it in the mint list. Stays
 * mounted with the mints page, so the creation's stages are followed for as long as the page is
 * shown; the form itself starts afresh at every opening.
 */
export function CreateMintDialog({ opened, onClose, onCreated }: CreateMintDialogProps) {
  const { t } = useTranslation("cmd");
  // The overlay stays for the whole creation, also after the still-processing notice.
  const creation = useChainAction({
    progress: "mint-create-progress",
    stages: { start: "starting", end: "outcome" },
    drawOverlayFirst: true,
    stillProcessing: { title: t("notifications.stillProcessing.title"), message: t("notifications.stillProcessing.message"), overlay: "kept" },
  });
  const { overlay, stage, setStage } = creation;

  useEffect(() => {
    if (opened) setStage(null);
  }, [opened, setStage]);

  return (
    <>
      <EntityDrawer
        kind="form"
        opened={opened}
        onClose={onClose}
        title={<DrawerTitle>{t("title")}</DrawerTitle>}
      >
        <CreateMintForm stage={overlay ? null : stageText(stage)} creation={creation} onClose={onClose} onCreated={onCreated} />
      </EntityDrawer>
      <BusyOverlay visible={overlay} label={t("title")} detail={stageText(stage)} />
    </>
  );
}

interface CreateMintFormProps {
  /** The stage line's text; null hides the line. */
  stage: string | null;
  /** The dialog's: the creation outlives the form when the drawer is closed meanwhile. */
  creation: ChainAction<ProgressPayload>;
  onClose: () => void;
  onCreated: (answer: CreateMintOnchainResult) => void;
}

function CreateMintForm({ stage, creation, onClose, onCreated }: CreateMintFormProps) {
  const { t } = useTranslation("cmd");
  const wallets = useWalletList();
  const [symbol, setSymbol] = useState("");
  const [signerId, setSignerId] = useState<string | null>(null);
  const [program, setProgram] = useState<TokenProgramChoice>("classic");
  const [decimals, setDecimals] = useState("6");
  const [initialSupply, setInitialSupply] = useState("0");
  const [scale, setScale] = useState<MintScale>("unit");
  const [recipientId, setRecipientId] = useState<string | null>(null);
  const [freezeId, setFreezeId] = useState<string | null>(null);
  const busy = creation.busy;
  // The form goes with its drawer: an answer arriving after that closes no later opening.
  const answers = useStaleGuard(null);
  const symbolRef = useOpeningFocus<HTMLInputElement>();
  // A mint creation by this signer that may still land holds the button: another would pay for a
  // second mint.
  const held = usePendingSends(signerId, "mint_create", null, RefreshScope.MINTS);

  const decimalsShown = createDecimalsOf(decimals);
  // The supply is checked against the decimals typed; while those are out of range, only whether
  // it reads as a number.
  const supply = decimalsShown === null ? null : mintAmount(initialSupply, scale, decimalsShown, /*zero=*/ true);
  const raw = supply?.ok ? supply.raw : null;
  const supplyMessage =
    supply === null
      ? mintAmountMessage(readingOnly(initialSupply), "", 0, "initialSupply.")
      : mintAmountMessage(supply, symbol.trim() || t("initialSupply.thisMint"), decimalsShown!, "initialSupply.");
  const ready = canCreateMint({ signerId, symbol, decimals, supplyRaw: raw, freezeAuthorityId: freezeId, busy }) && held.pending.length === 0;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!ready || signerId === null || raw === null || decimalsShown === null) return;
    create(signerId, Number(raw), decimalsShown);
  };

  const create = (signerId: string, raw: number, decimals: number) => {
    // The chain step's failure is the creation's; the mint list's insert only warns.
    void creation.run(
      async () => {
        const isCurrent = answers.begin();
        const recipient = publicKeyOf(wallets, recipientId);
        const answer = await withSignerSecret(signerId, (secret) =>
          createMintOnchain({
            base58_secret: secret,
            decimals,
            initial_supply: raw,
            program,
            freeze_authority: publicKeyOf(wallets, freezeId) ?? "",
            ...(recipient === undefined ? {} : { recipient_owner: recipient }),
          }),
        );
        try {
          await createMint({ symbol: symbol.trim(), address: answer.mint, decimals });
        } catch (e) {
          notify({ color: "orange", title: t("notifications.dbInsertFailed.title"), message: errorText(e) });
        }
        notifySuccess(t("notifications.mintCreated.title"), t("notifications.mintCreated.message", { mint: answer.mint }));
        onCreated(answer);
        if (isCurrent()) onClose();
      },
      (e) => notifyFailure(t("notifications.mintCreateFailed.title"), e),
    ).then(held.reread);
  };

  return (
    <form onSubmit={submit}>
      <Stack>
        <TextInput
          ref={symbolRef}
          required
          label="Token symbol"
          placeholder="z. B. PELMOR"
          value={symbol}
          disabled={busy}
          onChange={(e) => setSymbol(e.currentTarget.value)}
        />
        <WalletSelect
          required
          label={t("walletSelect.label")}
          placeholder={t("walletSelect.placeholder")}
          wallets={wallets}
          value={signerId}
          onChange={setSignerId}
          disabled={busy}
        />
        <TokenProgramControl value={program} onChange={setProgram} disabled={busy} />
        <AmountInput
          required
          label={t("decimals.label")}
          min={0}
          max={MAX_CREATE_DECIMALS}
          step={1}
          value={decimals}
          onChange={setDecimals}
          error={decimals.trim() !== "" && decimalsShown === null && t("decimals.outOfRange", { max: MAX_CREATE_DECIMALS })}
          disabled={busy}
        />
        <AmountScaleRow
          amountLabel={t("initialSupply.label")}
          amountDescription={t("initialSupply.description")}
          amount={initialSupply}
          onAmount={setInitialSupply}
          amountError={supplyMessage && t(supplyMessage.key, supplyMessage.values)}
          scaleLabel={t("scale.label")}
          scaleOptionLabel={(key) => t(`scale.${key}`)}
          scale={scale}
          onScale={setScale}
          disabled={busy}
        />
        <Text size="xs" c="dimmed" data-testid="supply-preview">
          {t("initialSupply.preview")}{" "}
          {raw === null || decimalsShown === null ? "0" : <AmountText inherit raw={raw} decimals={decimalsShown} />}
        </Text>
        <WalletSelect
          clearable
          label={t("recipientOwner.label")}
          placeholder={t("recipientOwner.placeholder")}
          wallets={wallets}
          value={recipientId}
          onChange={setRecipientId}
          disabled={busy}
        />
        <WalletSelect
          required
          label={t("freezeAuthority.label")}
          placeholder={t("freezeAuthority.placeholder")}
          wallets={wallets}
          value={freezeId}
          onChange={setFreezeId}
          disabled={busy}
        />
        <HeldSendNotice held={held} />
        <DrawerActions cancel={t("buttons.cancel")} submit={t("buttons.create")} onCancel={onClose} ready={ready} busy={busy} />
        {stage !== null && (
          <Text size="xs" c="dimmed">
            {t("progress.label")} {stage}
          </Text>
        )}
      </Stack>
    </form>
  );
}
