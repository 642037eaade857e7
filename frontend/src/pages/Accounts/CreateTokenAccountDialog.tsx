import { Button, Group, Select, Stack, Text } from "@mantine/core";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { createTokenAccount } from "../../api/accounts";
import { listMintsWithSupply } from "../../api/mints";
import { BusyOverlay } from "../../components/BusyOverlay/BusyOverlay";
import { EntityDrawer } from "../../components/EntityDrawer/EntityDrawer";
import { HeldSendNotice, usePendingSends } from "../../components/PendingSend/PendingSend";
import { isRepeatedClick, useChainAction } from "../../lib/action";
import { reportError } from "../../lib/errorLog";
import { notifySuccess } from "../../lib/notify";
import { RefreshScope } from "../../lib/refresh";
import { useStaleGuard } from "../../lib/staleGuard";
import { SyncScope, runFullSync } from "../../lib/sync";

const FOCUS_DELAY_MS = 100;

export interface CreateTokenAccountDialogProps {
  walletId: string;
  opened: boolean;
  onClose: () => void;
  /** After the account was created and the accounts were synchronised. */
  onCreated: () => void;
}

interface MintChoice {
  value: string;
  label: string;
}

/** The mints that have an address, in the order answered; a repeated address is offered once. */
export function mintChoices(mints: { symbol: string; address: string }[]): MintChoice[] {
  const seen = new Set<string>();
  return mints.flatMap((m) => {
    if (m.address === "" || seen.has(m.address)) return [];
    seen.add(m.address);
    return [{ value: m.address, label: m.symbol }];
  });
}

/**
 * Creates the wallet's associated account for a mint of the mint list. Mounted with the page, so
 * a creation still running when the dialog is closed keeps its overlay and still reports.
 */
export function CreateTokenAccountDialog({ walletId, opened, onClose, onCreated }: CreateTokenAccountDialogProps) {
  // The login page's namespace holds the texts of the account sync that follows a creation.
  const { t } = useTranslation(["ccd", "lp"]);
  const [choices, setChoices] = useState<MintChoice[]>([]);
  const [mint, setMint] = useState<string | null>(null);
  // A late answer closes the drawer only when it was not closed (and perhaps opened again) since.
  const openings = useStaleGuard(opened);
  const creation = useChainAction({ progress: "account-create-progress", following: opened, drawOverlayFirst: true });
  const { busy, stage, setStage } = creation;
  // A creation of this wallet's account for the chosen mint that may still land holds the button,
  // here and after a return to the page or a restart: another would pay the fee again.
  const held = usePendingSends(opened && mint !== null ? walletId : null, "account_create", mint, RefreshScope.ACCOUNTS);
  const isHeld = held.pending.length > 0;
  const mintField = useRef<HTMLInputElement>(null);
  const mintAnswers = useStaleGuard(opened);
  const loadFailedTitle = useRef("");
  useLayoutEffect(() => {
    loadFailedTitle.current = t("errors.loadMints");
  });

  useEffect(() => {
    if (!opened) {
      setStage(null);
      return;
    }
    setMint(null);
    const focus = setTimeout(() => mintField.current?.focus(), FOCUS_DELAY_MS);
    const isCurrent = mintAnswers.begin();
    listMintsWithSupply().then(
      (mints) => {
        if (!isCurrent()) return;
        setChoices(mintChoices(mints));
      },
      (e: unknown) => isCurrent() && reportError(loadFailedTitle.current, e),
    );
    return () => clearTimeout(focus);
  }, [opened, mintAnswers, setStage]);

  const create = (mint: string) =>
    creation.run(
      async ({ sessionEnded }) => {
        const isCurrent = openings.begin();
        const { ata } = await createTokenAccount({ walletId, mint });
        notifySuccess(t("notifications.created"), ata);
        // After a logout there is no database to bring up to date.
        if (sessionEnded()) return;
        await runFullSync({ scope: SyncScope.ACCOUNT, t: (key, options) => t(key, { ...options, ns: ["ccd", "lp"] }) });
        if (isCurrent()) onClose();
        onCreated();
      },
      (e) => reportError(t("errors.createAccount"), e),
    ).then(held.reread);

  return (
    <>
      <EntityDrawer kind="form" opened={opened} onClose={onClose} title={<Text fw={600}>{t("title")}</Text>}>
        <Stack>
          <Select
            ref={mintField}
            label={t("select.label")}
            placeholder={t("select.placeholder")}
            nothingFoundMessage={t("select.notFound")}
            searchable
            data={choices}
            value={mint}
            onChange={setMint}
            disabled={busy}
          />
          <HeldSendNotice held={held} />
          <Group justify="flex-end">
            <Button
              onClick={(event) => {
                if (!isRepeatedClick(event) && walletId !== "" && mint !== null && !isHeld) void create(mint);
              }}
              disabled={mint === null || busy || isHeld}
              loading={busy}
            >
              {t("actions.create")}
            </Button>
          </Group>
        </Stack>
      </EntityDrawer>
      <BusyOverlay
        visible={creation.overlay}
        label={t("title")}
        caption={typeof stage === "string" ? stage : null}
        ringSize={140}
        ringThickness={10}
        spinnerSize={40}
        spinnerBorder={4}
      />
    </>
  );
}
