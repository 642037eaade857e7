import { Badge, Button, Divider, Group, Stack, Text, TextInput, Tooltip } from "@mantine/core";
import { type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { freezeTokenAccount, thawTokenAccount } from "../../api/accounts";
import { AmountText } from "../../components/AmountText/AmountText";
import { BusyOverlay } from "../../components/BusyOverlay/BusyOverlay";
import { CopyButton } from "../../components/CopyButton/CopyButton";
import { EntityDrawer } from "../../components/EntityDrawer/EntityDrawer";
import { HeldSendNotice, usePendingSends } from "../../components/PendingSend/PendingSend";
import { dropRepeatedClick, useChainAction } from "../../lib/action";
import { reportError } from "../../lib/errorLog";
import { shortenAddress } from "../../lib/format";
import { notifySuccess } from "../../lib/notify";
import { RefreshScope } from "../../lib/refresh";
import { useStaleGuard } from "../../lib/staleGuard";
import type { TokenAccount } from "../../shell/commands";

export interface TokenAccountDrawerProps {
  walletId: string;
  /** The account shown; null draws nothing. */
  account: TokenAccount | null;
  onClose: () => void;
  /** After a freeze or unfreeze went through. */
  onChanged: () => void;
}

/**
 * Details of one account with its freeze switch. It stays mounted while the page is shown, so a
 * freeze keeps its overlay, its timer and its outcome when the drawer is closed meanwhile.
 */
export function TokenAccountDrawer({ walletId, account, onClose, onChanged }: TokenAccountDrawerProps) {
  const { t } = useTranslation("acd");
  // A late answer closes the drawer only while it still shows the account it was for.
  const answers = useStaleGuard(account?.address ?? null);
  const freeze = useChainAction({
    progress: "account-freeze-progress",
    stages: { start: "starting", end: "cleared" },
    stillProcessing: { title: t("processingTitle"), message: t("processingMessage"), overlay: "lifted" },
  });
  const { busy, stage } = freeze;
  // A freeze or thaw of this account by this wallet that may still land holds the switch.
  const held = usePendingSends(account === null ? null : walletId, "account_freeze", account?.address ?? null, RefreshScope.ACCOUNTS);
  const isHeld = held.pending.length > 0;

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (account !== null && !isHeld) toggleFreeze(account);
  };

  const toggleFreeze = (account: TokenAccount) => {
    const thaw = account.is_frozen;
    void freeze.run(
      async () => {
        const isCurrent = answers.begin();
        const target = { walletId, tokenAccount: account.address, mint: account.mint };
        await (thaw ? thawTokenAccount(target) : freezeTokenAccount(target));
        notifySuccess(t(thaw ? "unfrozenTitle" : "frozenTitle"), account.token_symbol);
        onChanged();
        if (isCurrent()) onClose();
      },
      (error) => reportError(t(thaw ? "unfreezeFailed" : "freezeFailed"), error),
    ).then(held.reread);
  };

  const stageText = typeof stage === "string" ? stage : null;
  return (
    <>
      <EntityDrawer kind="form" opened={account !== null} entityKey={account?.address} title={t("drawerTitle")} onClose={onClose}>
        {account !== null && (
          <form onSubmit={submit}>
            <Stack gap="sm">
              <Group justify="space-between" wrap="nowrap">
                <Tooltip label={account.token_symbol}>
                  <Text fw={600}>{shortenAddress(account.token_symbol)}</Text>
                </Tooltip>
                <Badge color={account.is_frozen ? "red" : "green"}>{t(account.is_frozen ? "statusFrozen" : "statusActive")}</Badge>
              </Group>
              <Divider />
              <AddressField label={t("ataLabel")} value={account.address} />
              <AddressField label={t("mintLabel")} value={account.mint} />
              <AddressField label={t("ownerLabel")} value={account.owner} />
              <Group justify="space-between" wrap="nowrap">
                <AmountText raw={account.raw_balance} decimals={account.decimals}>
                  {t("balance")}{" "}
                </AmountText>
                <Text size="sm" c="dimmed">
                  ({t("decimals")} {account.decimals})
                </Text>
              </Group>
              <Group gap="xs">
                <Text size="sm" c="dimmed">
                  {t("programLabel")}
                </Text>
                <Badge variant="light">{account.program}</Badge>
              </Group>
              <Divider />
              <HeldSendNotice held={held} />
              <Group justify="flex-end">
                <Button type="submit" color={account.is_frozen ? "green" : "red"} loading={busy} disabled={busy || isHeld} onClick={dropRepeatedClick}>
                  {t(account.is_frozen ? "unfreeze" : "freeze")}
                </Button>
              </Group>
              {stageText !== null && (
                <Text size="xs" c="dimmed">
                  {t("progressStage")}: {stageText}
                </Text>
              )}
            </Stack>
          </form>
        )}
      </EntityDrawer>
      <BusyOverlay visible={freeze.overlay} label={t("drawerTitle")} />
    </>
  );
}

function AddressField({ label, value }: { label: string; value: string }) {
  const { t } = useTranslation("acd");
  // The locale files carry no texts for these two keys; the English ones stand in every language.
  const copy = t("copy", { defaultValue: "Copy" });
  const copied = t("copied", { defaultValue: "Copied!" });
  return (
    <Group gap="xs" wrap="nowrap" align="flex-end">
      <TextInput label={label} value={value} readOnly style={{ flex: 1 }} />
      <CopyButton value={value} label={copy} copiedLabel={copied} mb={4} />
    </Group>
  );
}
