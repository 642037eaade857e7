import { Badge, Divider, Group, SimpleGrid, Text, Title } from "@mantine/core";
import { IconEdit, IconKey, IconListDetails } from "@tabler/icons-react";
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { ActionTile } from "../../components/ActionTile/ActionTile";
import { AmountText } from "../../components/AmountText/AmountText";
import { CopyButton } from "../../components/CopyButton/CopyButton";
import { EntityCard } from "../../components/EntityCard/EntityCard";
import { NotCurrentMark } from "../../components/NotCurrentMark/NotCurrentMark";
import { failureMessage } from "../../lib/errorLog";
import { notify } from "../../lib/notify";
import { useSolBalance } from "../../lib/solBalance";
import type { Wallet } from "../../shell/commands";

export const COPY_FEEDBACK_MS = 1500;
export const WALLET_CARD_HEIGHT = 340;
const LAMPORTS_PER_SOL = 1_000_000_000;

export function isSolanaWallet(wallet: Pick<Wallet, "key_scheme">): boolean {
  return wallet.key_scheme === "solana_ed25519";
}

export interface WalletCardProps {
  wallet: Wallet;
  onEdit: (wallet: Wallet) => void;
  onSecret: (wallet: Wallet) => void;
  onAccounts: (wallet: Wallet) => void;
  onSendSol: (wallet: Wallet) => void;
  onSwap: (wallet: Wallet) => void;
}

// One notice for every card whose balance could not be read: a refresh of a box of many wallets
// on a node that cannot be reached says it once.
const BALANCES_NOT_CURRENT_NOTICE = "wallet-balances-not-current";

// The balance line on its own, so that an answer draws this line again and not the whole card.
function Balance({ publicKey }: { publicKey: string | null }) {
  const { t } = useTranslation("wc");
  const { balance, failure } = useSolBalance(publicKey);
  const notCurrent = failure !== null;
  useEffect(() => {
    if (failure === null) return;
    notify({
      id: BALANCES_NOT_CURRENT_NOTICE,
      color: "red",
      title: t("balanceNotice.title"),
      message: failureMessage(failure),
      withBorder: false,
    });
  }, [failure, t]);
  // A balance that could not be read again stays, dimmed and marked: it may no longer be the chain's.
  const color = notCurrent ? "dimmed" : "violet.6";
  return (
    <Group justify="space-between" wrap="nowrap" mt="xs">
      <Text size="xs" c="dimmed">
        {t("fields.balance")}
      </Text>
      <Group gap={4} wrap="nowrap" data-testid="balance" data-current={!notCurrent}>
        {notCurrent && <NotCurrentMark label={t("notCurrent")} reason={failureMessage(failure)} />}
        {balance === null ? (
          <Text c={color}>–</Text>
        ) : (
          <>
            <AmountText raw={Math.round(balance * LAMPORTS_PER_SOL)} decimals={9} c={color} />
            <Text size="xs" c={color}>
              SOL
            </Text>
          </>
        )}
      </Group>
    </Group>
  );
}

export function WalletCard({ wallet, onEdit, onSecret, onAccounts, onSendSol, onSwap }: WalletCardProps) {
  const { t } = useTranslation("wc");
  const solana = isSolanaWallet(wallet);

  return (
    <EntityCard height={WALLET_CARD_HEIGHT} aria-label={wallet.title}>
      <div>
        <Group justify="space-between" wrap="nowrap" gap="xs">
          <Title order={5} style={{ minWidth: 0, overflowWrap: "anywhere" }}>
            {wallet.title}
          </Title>
          <Badge variant="light" style={{ flexShrink: 0 }}>
            {solana ? "Solana" : "Ethereum / Arbitrum"}
          </Badge>
        </Group>
        <Group gap={4} wrap="nowrap" mt={4}>
          <Text size="xs" c="dimmed" lineClamp={1} style={{ minWidth: 0, wordBreak: "break-all" }}>
            {wallet.public_key}
          </Text>
          <CopyButton
            value={wallet.public_key}
            label={t("tooltip.copyPk")}
            copiedLabel={t("tooltip.copied")}
            resetMs={COPY_FEEDBACK_MS}
            iconSize={16}
          />
        </Group>
        <Balance publicKey={solana ? wallet.public_key : null} />
        <Text size="sm" lineClamp={2} mt="xs">
          {wallet.description}
        </Text>
      </div>
      <div>
        <Divider my="sm" />
        <SimpleGrid cols={solana ? 4 : 2} spacing="xs" verticalSpacing="xs">
          <ActionTile icon={IconEdit} color="blue.6" label={t("actions.edit")} onClick={() => onEdit(wallet)} />
          <ActionTile icon={IconKey} color="orange.6" label={t("actions.secretKey")} onClick={() => onSecret(wallet)} />
          {solana && (
            <>
              <ActionTile icon={IconListDetails} color="teal.6" label={t("actions.accounts")} onClick={() => onAccounts(wallet)} />
              <ActionTile icon={IconListDetails} color="violet.6" label={t("actions.sendSol")} onClick={() => onSendSol(wallet)} />
              <ActionTile
                icon={IconListDetails}
                color="violet.6"
                label={t("actions.swap")}
                onClick={() => onSwap(wallet)}
                style={{ borderRadius: "var(--mantine-radius-sm)", padding: 6 }}
              />
            </>
          )}
        </SimpleGrid>
      </div>
    </EntityCard>
  );
}
