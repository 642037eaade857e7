import { Divider, SimpleGrid, Text, Title } from "@mantine/core";
import { IconEdit, IconKey, IconWallet } from "@tabler/icons-react";
import { useTranslation } from "react-i18next";
import { ActionTile } from "../../components/ActionTile/ActionTile";
import { EntityCard } from "../../components/EntityCard/EntityCard";
import type { Box } from "../../shell/commands";

export interface BoxCardProps {
  box: Box;
  onWallets: (box: Box) => void;
  onEdit: (box: Box) => void;
  onRecovery: (box: Box) => void;
}

export function BoxCard({ box, onWallets, onEdit, onRecovery }: BoxCardProps) {
  const { t } = useTranslation("bc");
  return (
    <EntityCard height={240} aria-label={box.title}>
      <div>
        <Title order={5}>{box.title}</Title>
        <Text size="sm" c="dimmed" lineClamp={3}>
          {box.description}
        </Text>
      </div>
      <div>
        <Divider my="sm" />
        <SimpleGrid cols={3} spacing="xs">
          <ActionTile icon={IconWallet} color="violet.6" label={t("actions.wallets")} onClick={() => onWallets(box)} />
          <ActionTile icon={IconEdit} color="blue.6" label={t("actions.edit")} onClick={() => onEdit(box)} />
          <ActionTile icon={IconKey} color="orange.6" label={t("actions.recovery")} onClick={() => onRecovery(box)} />
        </SimpleGrid>
      </div>
    </EntityCard>
  );
}
