// A transaction whose wait ended without an answer (a lost connection, a node error, a node whose
// block height stopped) may still land: the back end then answers "… outcome unknown for signature
// SIG: REASON; look it up before sending again" instead of a failure. Such an answer is shown as
// what it is, in a yellow notice that stays until it is closed, never as the red failure: a user who
// believes a transfer failed sends it again and pays twice.
import { Text } from "@mantine/core";
import i18n from "i18next";
import { errorText, unknownOutcomeSignature } from "./errors";
import { notify } from "./notify";

const WRAP_ANYWHERE = { overflowWrap: "anywhere" } as const;

/** Shows the outcome-unknown notice when `reason` is one; answers whether it was. */
export function notifyIfOutcomeUnknown(reason: unknown): boolean {
  const signature = unknownOutcomeSignature(reason);
  if (signature === null) return false;
  notify({
    color: "yellow",
    title: i18n.t("outcomeUnknown.title", { ns: "err" }),
    // A signature is one word of some 88 characters: wrapped anywhere, not cut off.
    message: (
      <>
        <Text size="sm" style={WRAP_ANYWHERE}>
          {i18n.t("outcomeUnknown.message", { ns: "err", signature })}
        </Text>
        <Text size="xs" c="dimmed" style={WRAP_ANYWHERE}>
          {errorText(reason)}
        </Text>
      </>
    ),
    autoClose: false,
  });
  return true;
}
