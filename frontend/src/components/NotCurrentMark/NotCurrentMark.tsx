// The mark beside a value the page could not read, so that an old value (or a dash) is never taken
// for the chain's current one: an orange warning sign named `label`, whose tooltip says why.
//
//   {failure !== null && <NotCurrentMark label={t("notCurrent")} reason={failureMessage(failure)} />}
import { Box } from "@mantine/core";
import { IconAlertTriangle } from "@tabler/icons-react";
import { LazyTooltip } from "../LazyTooltip/LazyTooltip";

export function NotCurrentMark({ label, reason }: { label: string; reason: string }) {
  return (
    <LazyTooltip label={`${label}: ${reason}`} multiline w={280} withArrow position="top">
      <Box component="span" role="img" aria-label={label} c="orange.6" style={{ display: "inline-flex", cursor: "help" }}>
        <IconAlertTriangle size={14} aria-hidden />
      </Box>
    </LazyTooltip>
  );
}
