import { useEffect, useState } from "react";
import { listen, type ProgressPayload } from "../shell/commands";

export type ProgressEventName =
  | "sol-transfer-progress"
  | "account-transfer-progress"
  | "account-freeze-progress"
  | "account-create-progress"
  | "mint-create-progress"
  | "mint-more-progress"
  | "seed-import-progress";

/**
 * Follows one command's progress event while `active` (the page is shown or the dialog open).
 * Answers the last payload and a setter for the stages the page sets itself.
 */
export function useProgressEvent(
  event: ProgressEventName,
  active = true,
): [ProgressPayload | null, (stage: ProgressPayload | null) => void] {
  const [stage, setStage] = useState<ProgressPayload | null>(null);

  useEffect(() => {
    if (!active) return;
    let alive = true;
    let stop: (() => void) | null = null;
    listen(event, (payload) => {
      if (alive) setStage(payload);
    }).then(
      (unsubscribe) => {
        if (alive) stop = unsubscribe;
        else unsubscribe();
      },
      (e) => console.error("progress listener failed", e),
    );
    return () => {
      alive = false;
      stop?.();
    };
  }, [event, active]);

  return [stage, setStage];
}
