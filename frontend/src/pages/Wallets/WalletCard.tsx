import { Badge, Divider, Group, SimpleGrid, Text, Title } from "@mantine/core";
import { IconEdit, IconKey, IconListDetails } from "@tabler/icons-react";
import { useTranslation } from "react-i18next";
import { ActionTile } from "../../components/ActionTile/ActionTile";
import { AmountText } from "../../components/AmountText/AmountText";
import { CopyButton } from "../../components/CopyButton/CopyButton";
import { EntityCard } from "../../components/EntityCard/EntityCard";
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

// The balance line on its own, so that an answer draws this line again and not the whole card.
function Balance({ publicKey, label }: { publicKey: string | null; label: string }) {
  const { balance } = useSolBalance(publicKey);
  return (
    <Group justify="space-between" wrap="nowrap" mt="xs">
      <Text size="xs" c="dimmed">
        {label}
      </Text>
      {balance === null ? (
        <Text c="violet.6" data-testid="balance">
          –
        </Text>
      ) : (
        <Group gap={4} wrap="nowrap" data-testid="balance">
          <AmountText raw={Math.round(balance * LAMPORTS_PER_SOL)} decimals={9} c="violet.6" />
          <Text size="xs" c="violet.6">
            SOL
          </Text>
        </Group>
      )}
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
        <Balance publicKey={solana ? wallet.public_key : null} label={t("fields.balance")} />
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
