import { Box, Button, Center, LoadingOverlay, PasswordInput, Stack, Text } from "@mantine/core";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { readSeedPhrase } from "../../api/boxes";
import { CopyButton } from "../../components/CopyButton/CopyButton";
import { COPY_FEEDBACK_MS } from "../../components/CopyButton/useCopy";
import { EntityDrawer } from "../../components/EntityDrawer/EntityDrawer";
import { useAction } from "../../lib/action";
import { errorText } from "../../lib/errors";
import { useStaleGuard } from "../../lib/staleGuard";
import { SeedWordsTable } from "./SeedWordsTable";

/**
 * A box's seed phrase, shown after the database password. Password and phrase live in the
 * drawer's body only: closing the drawer or opening it for another box drops both.
 */
export function SeedPhraseDrawer({ boxId, onClose }: { boxId: string | null; onClose: () => void }) {
  const { t } = useTranslation("sd");
  return (
    <EntityDrawer kind="secret" opened={boxId !== null} entityKey={boxId} onClose={onClose} title={t("title")}>
      {boxId !== null && <SeedPhraseView boxId={boxId} />}
    </EntityDrawer>
  );
}

function SeedPhraseView({ boxId }: { boxId: string }) {
  const { t } = useTranslation("sd");
  const [password, setPassword] = useState("");
  const [loading, setLoading] = useState(false);
  const [phrase, setPhrase] = useState("");
  const [error, setError] = useState<string | null>(null);
  const answers = useStaleGuard(boxId);
  const reading = useAction();

  const show = (event: FormEvent) => {
    event.preventDefault();
    void reading.run(read);
  };

  const read = async () => {
    setError(null);
    setPhrase("");
    setLoading(true);
    const isCurrent = answers.begin();
    try {
      const { seedPhrase } = await readSeedPhrase(boxId, password);
      if (isCurrent()) setPhrase(seedPhrase);
    } catch (e) {
      if (isCurrent()) setError(errorText(e));
    } finally {
      if (isCurrent()) setLoading(false);
    }
  };

  return (
    <Box pos="relative">
      <LoadingOverlay visible={loading} overlayProps={{ blur: 1 }} />
      <form onSubmit={show}>
        <Stack>
          <PasswordInput
            label={t("fields.password")}
            autoComplete="off"
            value={password}
            onChange={(e) => setPassword(e.currentTarget.value)}
          />
          <Button type="submit" disabled={reading.running}>
            {t("actions.show")}
          </Button>
          {error !== null && (
            <Text size="sm" c="red" role="alert" style={{ whiteSpace: "pre-wrap" }}>
              {error}
            </Text>
          )}
          {phrase !== "" && (
            <Box pos="relative" pt="xl">
              <CopyButton
                value={phrase}
                label={t("tooltip.copy")}
                copiedLabel={t("tooltip.copied")}
                resetMs={COPY_FEEDBACK_MS}
                iconSize={18}
                pos="absolute"
                top={0}
                right={0}
              />
              <Center>
                <SeedWordsTable phrase={phrase} />
              </Center>
            </Box>
          )}
        </Stack>
      </form>
    </Box>
  );
}
