import { ActionIcon, Divider, Group, Text, Title } from "@mantine/core";
import { IconCoins, IconEdit, IconKey } from "@tabler/icons-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { AmountText } from "../../components/AmountText/AmountText";
import { CopyButton } from "../../components/CopyButton/CopyButton";
import { EntityCard } from "../../components/EntityCard/EntityCard";
import { LazyTooltip } from "../../components/LazyTooltip/LazyTooltip";
import { NotCurrentMark } from "../../components/NotCurrentMark/NotCurrentMark";
import { failureMessage } from "../../lib/errorLog";
import { shortenAddress } from "../../lib/format";
import type { MintWithSupply } from "../../shell/commands";

export const MINT_CARD_HEIGHT = 200;

export interface MintCardProps {
  mint: MintWithSupply;
  onMintMore: (mint: MintWithSupply) => void;
  onChangeAuthority: (mint: MintWithSupply) => void;
  onEdit: (mint: MintWithSupply) => void;
}

// The card's icon buttons keep the plain look: no round background under the pointer.
function IconButton({ label, tooltip, onClick, children }: { label: string; tooltip: string; onClick: () => void; children: ReactNode }) {
  return (
    <LazyTooltip label={tooltip} withArrow>
      <ActionIcon variant="transparent" color="gray" aria-label={label} onClick={onClick}>
        {children}
      </ActionIcon>
    </LazyTooltip>
  );
}

/** One listed mint: symbol, address, decimals and on-chain supply, and what can be done with it. */
export function MintCard({ mint, onMintMore, onChangeAuthority, onEdit }: MintCardProps) {
  const { t } = useTranslation("mc");
  return (
    <EntityCard height={MINT_CARD_HEIGHT} aria-label={mint.symbol}>
      <div>
        <Group justify="space-between" wrap="nowrap" gap="xs">
          <Title order={5} style={{ minWidth: 0, overflowWrap: "anywhere" }}>
            {mint.symbol}
          </Title>
          <Group gap={2} wrap="nowrap">
            <IconButton label="Mint more" tooltip={t("mintMore")} onClick={() => onMintMore(mint)}>
              <IconCoins size={18} color="var(--mantine-color-violet-6)" />
            </IconButton>
            {mint.address !== "" && (
              <CopyButton value={mint.address} label={t("copyMintAddress")} copiedLabel={t("copied")} variant="transparent" aria-label="Copy" />
            )}
            <IconButton label="Change authority" tooltip={t("changeAuthority")} onClick={() => onChangeAuthority(mint)}>
              <IconKey size={18} />
            </IconButton>
            <IconButton label="Edit" tooltip={t("edit")} onClick={() => onEdit(mint)}>
              <IconEdit size={18} />
            </IconButton>
          </Group>
        </Group>
        <Text size="sm" c="dimmed">
          {shortenAddress(mint.address)}
        </Text>
      </div>
      <div>
        <Divider my="sm" />
        <Group justify="space-between" gap={6} style={{ whiteSpace: "nowrap" }}>
          <Text size="xs" c="dimmed">
            {t("decimals")}: {mint.decimals}
          </Text>
          {mint.supply !== null ? (
            <AmountText size="xs" c="dimmed" raw={mint.supply} decimals={mint.decimals} data-testid="supply">
              {t("totalSupply")}:
            </AmountText>
          ) : (
            <Group gap={4} wrap="nowrap" data-testid="supply">
              <Text size="xs" c="dimmed">
                {t("totalSupply")}: –
              </Text>
              {mint.supply_error && <NotCurrentMark label={t("supplyNotRead")} reason={failureMessage(mint.supply_error)} />}
            </Group>
          )}
          <Text size="xs" c="violet.6">
            ID: {shortenAddress(mint.id, 4, 4)}
          </Text>
        </Group>
      </div>
    </EntityCard>
  );
}
