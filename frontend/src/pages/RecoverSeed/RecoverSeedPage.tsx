import { Alert, Box, Button, Group, List, Stack, Stepper, Text, Textarea, TextInput, Title } from "@mantine/core";
import { IconX } from "@tabler/icons-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { importBoxFromSeed } from "../../api/recovery";
import { saveTopologySnapshot } from "../../api/topology";
import { BusyOverlay } from "../../components/BusyOverlay/BusyOverlay";
import { useChainAction } from "../../lib/action";
import { failureMessage } from "../../lib/errorLog";
import { PAGES } from "../../lib/pages";
import { SyncScope, runFullSync } from "../../lib/sync";
import type { SeedImportResult } from "../../shell/commands";
import { canStartImport } from "./recoverInputs";

const RESULT_STEP = 1;
const COMPLETED_STEP = 2;

/**
 * A new box from a seed phrase the user already has: the back end scans the phrase's accounts
 * on the chain and keeps the funded ones as wallets, while the page shows its counter.
 */
export function RecoverSeedPage() {
  const { t } = useTranslation("rs");
  const navigate = useNavigate();
  const [step, setStep] = useState(0);
  const [title, setTitle] = useState("");
  const [description, setDescription] = useState("");
  const [seedPhrase, setSeedPhrase] = useState("");
  const [result, setResult] = useState<SeedImportResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  // The scan's counter: the last "seed-import-progress" of this import.
  const recovery = useChainAction({ progress: "seed-import-progress" });
  const busy = recovery.busy;
  const counter = recovery.stage;

  const showResult = (answer: SeedImportResult | null, error: string | null) => {
    setResult(answer);
    setError(error);
    setStep(RESULT_STEP);
  };

  const runImport = () =>
    recovery.run(
      async () => {
        setError(null);
        const answer = await importBoxFromSeed({ title, description, seedPhrase });
        // The new wallets change the graph and the balances: the topology view lays out afresh
        // and the local tables catch up with the chain before the result is shown.
        try {
          await saveTopologySnapshot(null);
        } catch (e) {
          console.error("failed to clear topology snapshot", e);
        }
        await runFullSync({ scope: SyncScope.ALL, t });
        showResult(answer, null);
      },
      (e) => showResult(null, failureMessage(e) || t("errors.unknown")),
    );

  const next = () => {
    if (step === 0) void runImport();
    else if (step === RESULT_STEP) setStep(COMPLETED_STEP);
  };

  const nextDisabled = busy || (step === 0 ? !canStartImport(title, seedPhrase) : error !== null || result === null);

  const openBox = () => {
    if (!result) return;
    navigate(PAGES.wallets.to({ id: result.box_id, title }), { replace: true });
  };

  return (
    <Box w="100%" miw={320} maw={720} mx="auto" px="md" mt="lg">
      <Title order={2} ta="center">
        {t("title")}
      </Title>
      {/* A step ahead of the active one is reached with "Next step" only: the result step has
          nothing to show before an import has finished. The spacing keeps the form and its button
          inside a laptop's window (1280 x 720), clear of the status bar. */}
      <Stepper active={step} onStepClick={setStep} allowNextStepsSelect={false} mt="md">
        {/* A failed import leaves its first step failed, not done. */}
        <Stepper.Step
          label={t("steps.enter.label")}
          description={t("steps.enter.description")}
          color={error !== null ? "red" : undefined}
          completedIcon={error !== null ? <IconX size={18} aria-label={t("errors.failed")} /> : undefined}
        >
          <Stack>
            <TextInput
              required
              data-autofocus
              autoFocus
              label={t("fields.title")}
              value={title}
              onChange={(e) => setTitle(e.currentTarget.value)}
            />
            <Textarea
              autosize
              minRows={5}
              label={t("fields.description")}
              value={description}
              onChange={(e) => setDescription(e.currentTarget.value)}
            />
            <Textarea
              required
              autosize
              minRows={5}
              autoComplete="off"
              spellCheck={false}
              label={t("fields.seed")}
              placeholder={t("fields.seedPlaceholder")}
              value={seedPhrase}
              onChange={(e) => setSeedPhrase(e.currentTarget.value)}
            />
          </Stack>
        </Stepper.Step>
        <Stepper.Step label={t("steps.check.label")} description={t("steps.check.description")}>
          {error !== null ? (
            <Text size="sm" c="red" role="alert" style={{ whiteSpace: "pre-wrap" }}>
              {error}
            </Text>
          ) : (
            <Stack gap="xs">
              <Title order={2} fw={600}>
                {t("result.created")}
              </Title>
              <Text>
                {t("result.name")}:{" "}
                <Text span fw={500} style={{ whiteSpace: "pre-wrap" }}>
                  {title}
                </Text>
              </Text>
              <Text size="sm" c="gray">
                {t("result.id")}: {result?.box_id}
              </Text>
              <Text>
                {t("result.wallets")}: <b>{result?.wallet_count}</b>
              </Text>
              {result !== null && result.in_other_boxes.length > 0 && (
                <Alert color="orange" title={t("result.inOtherBoxes.title")} mt="sm">
                  <Text size="sm">{t("result.inOtherBoxes.message")}</Text>
                  <List size="sm" mt={4}>
                    {result.in_other_boxes.map((w) => (
                      <List.Item key={w.id}>{`${w.box_title}: ${w.title}`}</List.Item>
                    ))}
                  </List>
                </Alert>
              )}
            </Stack>
          )}
        </Stepper.Step>
        <Stepper.Completed>
          <Stack align="center">
            <Text ta="center">{t("completed.question", { title })}</Text>
            <Group justify="center">
              <Button disabled={!result} onClick={openBox}>
                {t("completed.open")}
              </Button>
              <Button variant="default" onClick={() => navigate(PAGES.home.to())}>
                {t("completed.home")}
              </Button>
            </Group>
          </Stack>
        </Stepper.Completed>
      </Stepper>
      {step < COMPLETED_STEP && (
        <Group justify="center" mt="md">
          <Button onClick={next} disabled={nextDisabled}>
            {t("actions.next")}
          </Button>
        </Group>
      )}
      <BusyOverlay visible={recovery.overlay} label={t("title")} detail={counter && `${counter.current_acct + 1} / ${counter.max_accounts}`} />
    </Box>
  );
}
