import { ActionIcon, Box, Drawer, Group, Stack, Text, Tooltip } from "@mantine/core";
import { IconCheck, IconCopy } from "@tabler/icons-react";
import { useTranslation } from "react-i18next";
import type { ErrorRecord } from "../../lib/errorLog";
import { useCopy } from "../CopyButton/useCopy";

export function formatErrorTime(timestamp: string, language: string | undefined): string {
  const date = new Date(timestamp);
  if (Number.isNaN(date.getTime())) return timestamp;
  const options: Intl.DateTimeFormatOptions = {
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
    second: "2-digit",
  };
  try {
    return date.toLocaleString(language || "en", options);
  } catch {
    return date.toLocaleString("en", options);
  }
}

export function errorCopyText(error: ErrorRecord, time: string): string {
  let out = `Title: ${error.title}\nTime: ${time}\n\n${error.message}`;
  if (error.details) out += `\n\nDetails:\n${error.details}`;
  return out;
}

export interface ErrorLogDrawerProps {
  opened: boolean;
  error: ErrorRecord | null;
  onClose: () => void;
}

export function ErrorLogDrawer({ opened, error, onClose }: ErrorLogDrawerProps) {
  const { t, i18n } = useTranslation("err");
  const { copied, copy } = useCopy();
  const time = error ? formatErrorTime(error.timestamp, i18n.language) : "";
  const copyLabel = copied ? t("drawer.copied") : t("drawer.copy");

  return (
    <Drawer
      opened={opened}
      onClose={onClose}
      position="right"
      size="lg"
      padding="md"
      offset={8}
      radius="md"
      closeButtonProps={{ "aria-label": "Close" }}
      title={error?.title || t("drawer.titleFallback")}
    >
      {error && (
        <Stack gap="sm">
          <Group justify="space-between" align="flex-start" wrap="nowrap">
            <Stack gap={4}>
              <Text size="sm" c="dimmed">
                {t("drawer.timestamp")}: {time}
              </Text>
              <Text fw={500} style={{ whiteSpace: "pre-wrap" }}>
                {error.message}
              </Text>
            </Stack>
            <Tooltip label={copyLabel} withArrow>
              <ActionIcon
                radius="xl"
                variant="default"
                aria-label={copyLabel}
                style={{ padding: 6, border: "1px solid var(--mantine-color-gray-4)" }}
                onClick={() => copy(errorCopyText(error, time)).catch(() => {})}
              >
                {copied ? <IconCheck size={16} /> : <IconCopy size={16} />}
              </ActionIcon>
            </Tooltip>
          </Group>
          {error.details && (
            <>
              <Text size="sm" c="dimmed">
                {t("drawer.details")}:
              </Text>
              <Box
                component="pre"
                style={{
                  fontFamily: "monospace",
                  fontSize: 12,
                  whiteSpace: "pre-wrap",
                  maxHeight: "60vh",
                  overflow: "auto",
                  padding: 8,
                  borderRadius: 8,
                  border: "1px solid var(--mantine-color-gray-4)",
                  margin: 0,
                }}
              >
                {error.details}
              </Box>
            </>
          )}
        </Stack>
      )}
    </Drawer>
  );
}
