// The drawer of one record: forms that create or edit slide in from the left ("form"), views of
// stored secrets from the right ("secret").
//
// Its children exist only while it is open and are keyed by `entityKey`, so every opening (and
// every switch to another record) starts them afresh: state such as a typed password, a shown
// seed phrase or secret key is gone from the page the moment the drawer closes, and the drawer
// never shows the previous record's data. Keep such state inside the children, never above them.
//
//   <EntityDrawer kind="secret" opened={id !== null} entityKey={id} title={t("title")} onClose={close}>
//     <SecretView walletId={id} />
//   </EntityDrawer>
import { Drawer } from "@mantine/core";
import { Fragment, useState, type ReactNode } from "react";

export interface EntityDrawerProps {
  kind: "form" | "secret";
  opened: boolean;
  onClose: () => void;
  title: ReactNode;
  /** The record shown; a new key starts the children afresh. */
  entityKey?: string | null;
  size?: string | number;
  children: ReactNode;
}

export function EntityDrawer({ kind, opened, onClose, title, entityKey, size, children }: EntityDrawerProps) {
  // A form that was sent is done with: the focus does not go back to the button that opened it,
  // where a second Enter pressed while the drawer slides out would open it again. Dismissed
  // without sending, the drawer hands the focus back as usual. Each opening starts unsent; the
  // flag is reset in the render that opens, so the library records the opener at that opening.
  const [sent, setSent] = useState(false);
  const [shownOpened, setShownOpened] = useState(opened);
  if (shownOpened !== opened) {
    setShownOpened(opened);
    if (opened) setSent(false);
  }
  return (
    <Drawer
      opened={opened}
      onClose={onClose}
      position={kind === "form" ? "left" : "right"}
      offset={8}
      radius="md"
      size={size}
      title={title}
      closeButtonProps={{ "aria-label": "Close" }}
      returnFocus={!sent}
    >
      {opened && (
        <div onSubmitCapture={() => setSent(true)}>
          <Fragment key={entityKey ?? ""}>{children}</Fragment>
        </div>
      )}
    </Drawer>
  );
}
