import { ActionIcon, Divider, Group, Text, Title } from "@mantine/core";
import { IconCoin, IconEdit } from "@tabler/icons-react";
import { useTranslation } from "react-i18next";
import { AmountText } from "../../components/AmountText/AmountText";
import { CopyButton } from "../../components/CopyButton/CopyButton";
import { EntityCard } from "../../components/EntityCard/EntityCard";
import { LazyTooltip } from "../../components/LazyTooltip/LazyTooltip";
import { reportError } from "../../lib/errorLog";
import { shortenAddress } from "../../lib/format";
import type { TokenAccount } from "../../shell/commands";
import classes from "./TokenAccountCard.module.css";
import { cardLabel, programLabelKey } from "./accountView";

export const TOKEN_ACCOUNT_CARD_HEIGHT = 200;

export interface TokenAccountCardProps {
  account: TokenAccount;
  onSend: (account: TokenAccount) => void;
  onDetails: (account: TokenAccount) => void;
}

export function TokenAccountCard({ account, onSend, onDetails }: TokenAccountCardProps) {
  const { t } = useTranslation("acc");
  const label = cardLabel(account);
  const title = (
    <Title order={5} lineClamp={1} style={{ minWidth: 0 }}>
      {label.shown}
    </Title>
  );

  return (
    <EntityCard height={TOKEN_ACCOUNT_CARD_HEIGHT} aria-label={account.address}>
      <div>
        <Group justify="space-between" wrap="nowrap" gap="xs">
          {label.full === null ? title : <LazyTooltip label={label.full}>{title}</LazyTooltip>}
          <Group gap={2} wrap="nowrap" style={{ flexShrink: 0 }}>
            <LazyTooltip label={t("sendTokens")}>
              <ActionIcon variant="transparent" color="violet" className={classes.round} aria-label={t("sendTokens")} onClick={() => onSend(account)}>
                <IconCoin size={18} />
              </ActionIcon>
            </LazyTooltip>
            <CopyButton
              value={account.address}
              label={t("copyAccountAddress")}
              copiedLabel={t("copied")}
              aria-label="Copy account"
              className={classes.round}
              iconSize={18}
              onError={(e) => reportError("Copy account address failed", e, `Account address: ${account.address}`)}
            />
            <LazyTooltip label={t("detailsFreeze")}>
              <ActionIcon variant="transparent" color="gray" className={classes.round} aria-label={t("editAccount")} onClick={() => onDetails(account)}>
                <IconEdit size={18} />
              </ActionIcon>
            </LazyTooltip>
          </Group>
        </Group>
        <Text size="sm" c="dimmed">
          {shortenAddress(account.address)}
        </Text>
      </div>
      <div>
        <Divider my="xs" />
        <Group justify="space-between" wrap="nowrap">
          <AmountText size="xs" c="dimmed" raw={account.raw_balance} decimals={account.decimals}>
            {t("balance")}:
          </AmountText>
          <Text size="xs" c="dimmed">
            {t("decimals")}: {account.decimals}
          </Text>
        </Group>
        <Group justify="space-between" wrap="nowrap" mt={4}>
          <Text size="xs">
            {t("owner")}: {shortenAddress(account.owner, 4, 4)}
          </Text>
          <Text size="xs" c={account.is_frozen ? "red.6" : "green.6"} data-testid="status">
            {t(account.is_frozen ? "statusFrozen" : "statusActive")} ({t(programLabelKey(account.program)).toUpperCase()})
          </Text>
        </Group>
      </div>
    </EntityCard>
  );
}
