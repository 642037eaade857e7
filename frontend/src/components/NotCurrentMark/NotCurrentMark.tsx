// The mark beside a value the page could not read, so that an old value (or a dash) is never taken
// for the chain's current one: an orange warning sign named `label`, whose tooltip says why. It
// carries no inline style, as it stands on the cards of long lists (see EntityCard).
//
//   {failure !== null && <NotCurrentMark label={t("notCurrent")} reason={failureMessage(failure)} />}
import { IconAlertTriangle } from "@tabler/icons-react";
import { LazyTooltip } from "../LazyTooltip/LazyTooltip";
import classes from "./NotCurrentMark.module.css";

export function NotCurrentMark({ label, reason }: { label: string; reason: string }) {
  return (
    <LazyTooltip label={`${label}: ${reason}`} multiline w={280} withArrow position="top">
      <span role="img" aria-label={label} className={classes.mark}>
        <IconAlertTriangle size={14} aria-hidden />
      </span>
    </LazyTooltip>
  );
}
