import { Box, Group, LoadingOverlay, Stack, Text, Textarea, TextInput } from "@mantine/core";
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { getWalletVault } from "../../api/wallets";
import { CopyButton } from "../../components/CopyButton/CopyButton";
import { COPY_FEEDBACK_MS } from "../../components/CopyButton/useCopy";
import { EntityDrawer } from "../../components/EntityDrawer/EntityDrawer";
import { errorText } from "../../lib/errors";
import { useStaleGuard } from "../../lib/staleGuard";
import type { WalletVault } from "../../shell/commands";

/**
 * A wallet's stored keys, read when the drawer opens. The vault lives in the drawer's body only:
 * closing the drawer or opening it for another wallet drops it.
 */
export function SecretDataDrawer({ walletId, onClose }: { walletId: string | null; onClose: () => void }) {
  const { t } = useTranslation("sdr");
  return (
    <EntityDrawer kind="secret" opened={walletId !== null} entityKey={walletId} onClose={onClose} title={t("title")}>
      {walletId !== null && <SecretDataView walletId={walletId} />}
    </EntityDrawer>
  );
}

function SecretDataView({ walletId }: { walletId: string }) {
  const { t } = useTranslation("sdr");
  const [loading, setLoading] = useState(true);
  const [vault, setVault] = useState<WalletVault | null>(null);
  const [error, setError] = useState<string | null>(null);
  const answers = useStaleGuard(walletId);

  useEffect(() => {
    const isCurrent = answers.begin();
    setLoading(true);
    setError(null);
    getWalletVault(walletId)
      .then(
        (v) => isCurrent() && setVault(v),
        (e: unknown) => isCurrent() && setError(errorText(e)),
      )
      .finally(() => isCurrent() && setLoading(false));
  }, [walletId, answers]);

  const copy = (value: string) => (
    <CopyButton value={value} label={t("tooltip.copy")} copiedLabel={t("tooltip.copied")} resetMs={COPY_FEEDBACK_MS} />
  );
  const row = (field: ReactNode, value: string) => (
    <Group gap={4} wrap="nowrap" align="flex-end">
      <Box style={{ flex: 1, minWidth: 0 }}>{field}</Box>
      {copy(value)}
    </Group>
  );

  return (
    <Box pos="relative" mih={120}>
      <LoadingOverlay visible={loading} overlayProps={{ blur: 1 }} />
      {error !== null && (
        <Text size="sm" c="red" role="alert" style={{ whiteSpace: "pre-wrap" }}>
          {error}
        </Text>
      )}
      {vault !== null && (
        <Stack>
          {row(
            <Textarea label={t("fields.secretKey")} value={vault.secret_key} readOnly autosize minRows={2} spellCheck={false} />,
            vault.secret_key,
          )}
          {row(<TextInput label={t("fields.publicKey")} value={vault.public_key} readOnly />, vault.public_key)}
          {row(<TextInput label={t("fields.derivationPath")} value={vault.derivation_path} readOnly />, vault.derivation_path)}
        </Stack>
      )}
    </Box>
  );
}
