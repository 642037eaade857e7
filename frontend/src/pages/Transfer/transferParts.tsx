// What the two tabs of the transfer page share: wallet choices grouped by box, the bordered panel,
// the two columns, a balance line, the "Transfer error" modal and the receiver's inputs.
import { Group, Select, Paper, SimpleGrid, Stack, Text, TextInput, Title } from "@mantine/core";
import { modals } from "@mantine/modals";
import { useState, type ReactNode } from "react";
import type { WalletWithBox } from "../../shell/commands";
import { NotCurrentMark } from "../../components/NotCurrentMark/NotCurrentMark";
import { failureMessage } from "../../lib/errorLog";
import type { Message } from "../../lib/amountFaults";
import type { Failure } from "./transferChecks";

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

/**
 * The tab's panels in two columns, the parties on the left and the amount with its button on the
 * right, so that the whole form fits a 1280 x 720 window; one column when the view is narrow.
 */
export function TransferColumns({ parties, amount }: { parties: ReactNode; amount: ReactNode }) {
  return (
    <SimpleGrid cols={{ base: 1, md: 2 }} spacing="md">
      <Stack gap="md">{parties}</Stack>
      <Stack gap="md">{amount}</Stack>
    </SimpleGrid>
  );
}

/**
 * "Balance: …" of a party. When the last read failed the figure (the last one known, or "–") is
 * marked as not current, and the mark says why.
 */
export function BalanceLine({ label, text, failure, notCurrent, testId }: { label: string; text: string; failure: unknown; notCurrent: string; testId: string }) {
  return (
    <Group gap={4} wrap="nowrap" data-testid={testId} data-current={failure === null}>
      <Text size="sm" c={failure === null ? undefined : "dimmed"}>
        {label}: {text}
      </Text>
      {failure !== null && <NotCurrentMark label={notCurrent} reason={failureMessage(failure)} />}
    </Group>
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
 * The receiver of a transfer: a wallet choice that fills the address field, and the field, whose
 * typing clears the choice and is checked at once by `checkWhileTyping` (a translation key or null).
 */
export function useReceiver(receivers: WalletWithBox[], checkWhileTyping: (text: string) => string | null) {
  const [walletId, setWalletId] = useState<string | null>(null);
  const [address, setAddress] = useState("");
  const [errorKey, setErrorKey] = useState<string | null>(null);
  const chooseWallet = (id: string | null) => {
    setWalletId(id);
    const wallet = receivers.find((w) => w.id === id);
    if (wallet) {
      setAddress(wallet.public_key);
      setErrorKey(null);
    }
  };
  const type = (text: string) => {
    setAddress(text);
    setWalletId(null);
    setErrorKey(checkWhileTyping(text));
  };
  return { walletId, address, errorKey, setErrorKey, chooseWallet, type };
}

export interface ReceiverInputsProps {
  receiver: ReturnType<typeof useReceiver>;
  receivers: WalletWithBox[];
  t: (key: string) => string;
  disabled: boolean;
  /** The wallet choice's accessible name, when the panel needs one beside its label. */
  choiceName?: string;
}

export function ReceiverInputs({ receiver, receivers, t, disabled, choiceName }: ReceiverInputsProps) {
  return (
    <>
      <Select
        label={t("fields.selectWallet")}
        placeholder={t("fields.selectWallet")}
        data={walletOptions(receivers)}
        value={receiver.walletId}
        onChange={receiver.chooseWallet}
        disabled={disabled}
        aria-label={choiceName}
      />
      <TextInput
        label={t("fields.publicKey")}
        placeholder={t("fields.receiverPlaceholder")}
        value={receiver.address}
        onChange={(e) => receiver.type(e.currentTarget.value)}
        error={receiver.errorKey && t(receiver.errorKey)}
        disabled={disabled}
        spellCheck={false}
        autoComplete="off"
      />
    </>
  );
}

/** Shows a failed check where it belongs: the sender's in the modal, the others under their field. */
export function showFailure(
  failure: Failure,
  t: (key: string) => string,
  setReceiverError: (key: string) => void,
  setAmountError: (message: Message) => void,
): void {
  if (failure.field === "sender") openTransferError(t("modals.transferErrorTitle"), t(failure.key));
  else if (failure.field === "receiver") setReceiverError(failure.key);
  else setAmountError({ key: failure.key, values: failure.values });
}
