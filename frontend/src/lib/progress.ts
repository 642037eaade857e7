// A command's progress as page state: the last payload of its event while `active` (the page is
// shown or the dialog open), and a setter for the stages the page sets itself ("starting" when it
// starts the command, "done"/"error" when it answers, null to clear). A chain action follows its
// command's event through this (lib/action); a null event keeps only the stages set here.
import { useState } from "react";
import type { Events } from "../shell/commands";
import { useShellEvent } from "./events";

export type ProgressEventName =
  | "sol-transfer-progress"
  | "account-transfer-progress"
  | "account-freeze-progress"
  | "account-create-progress"
  | "mint-create-progress"
  | "mint-more-progress"
  | "seed-import-progress";

export function useProgressEvent<E extends ProgressEventName>(
  event: E | null,
  active = true,
): [Events[E] | null, (stage: Events[E] | null) => void] {
  const [stage, setStage] = useState<Events[E] | null>(null);
  useShellEvent(event, setStage, active);
  return [stage, setStage];
}
