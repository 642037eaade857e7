// What the two tabs of the transfer page share: wallet choices grouped by box, the bordered panel,
// the "Transfer error" modal and the busy time of one transfer with its 30-second notice.
import { Paper, Stack, Text, Title } from "@mantine/core";
import { modals } from "@mantine/modals";
import { useCallback, useState, type ReactNode } from "react";
import { useStillProcessing } from "../../lib/stillProcessing";
import type { WalletWithBox } from "../../shell/commands";

export interface WalletGroup {
  group: string;
  items: { value: string; label: string }[];
}

/** One group per box title in the order the rows arrive, one option per wallet. */
export function walletOptions(rows: WalletWithBox[]): WalletGroup[] {
  const groups = new Map<string, WalletGroup>();
  for (const row of rows) {
    let group = groups.get(row.box_title);
    if (!group) {
      group = { group: row.box_title, items: [] };
      groups.set(row.box_title, group);
    }
    group.items.push({ value: row.id, label: row.title });
  }
  return [...groups.values()];
}

export function Panel({ title, children }: { title: string; children: ReactNode }) {
  return (
    <Paper withBorder radius="md" p="md">
      <Title order={4} mb="sm">
        {title}
      </Title>
      <Stack gap="sm">{children}</Stack>
    </Paper>
  );
}

export function openTransferError(title: string, message: string): void {
  modals.open({
    title,
    closeButtonProps: { "aria-label": "Close" },
    children: (
      <Text c="red" role="alert">
        {message}
      </Text>
    ),
  });
}

/**
 * The busy time of one transfer: inputs disabled and the overlay shown until `work` ends; after
 * 30 s a yellow notice says it still runs and the overlay goes, so the user can move on.
 */
export function useTransferRun(stillTitle: string, stillMessage: string) {
  const [busy, setBusy] = useState(false);
  const [overlay, setOverlay] = useState(false);
  const stillProcessing = useStillProcessing();
  const run = useCallback(
    async (work: () => Promise<void>) => {
      setBusy(true);
      setOverlay(true);
      const cancel = stillProcessing(stillTitle, stillMessage, () => setOverlay(false));
      try {
        await work();
      } finally {
        cancel();
        setBusy(false);
        setOverlay(false);
      }
    },
    [stillProcessing, stillTitle, stillMessage],
  );
  return { busy, overlay, run };
}
