import { Button } from "@mantine/core";
import { nprogress } from "@mantine/nprogress";
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { createBox, deleteBox, listBoxes, saveBox } from "../../api/boxes";
import { CardGrid, PageHeader, PageLoader } from "../../components/PageLayout/PageLayout";
import { messageOf } from "../../lib/errors";
import { notifyError, notifySuccess } from "../../lib/notify";
import { usePageHotkey } from "../../lib/pageHotkey";
import { RefreshScope, useRefreshListener } from "../../lib/refresh";
import { useStaleGuard } from "../../lib/staleGuard";
import type { Box } from "../../shell/commands";
import { BoxCard } from "./BoxCard";
import { BoxDialog, type BoxDialogMode, type BoxValues } from "./BoxDialog";
import { SeedPhraseDrawer } from "./SeedPhraseDrawer";

interface DialogState {
  opened: boolean;
  mode: BoxDialogMode;
  box: Box | null;
  serial: number;
}

export function walletsPathOf(box: Box): string {
  return `/boxes/${encodeURIComponent(box.id)}/wallets?title=${encodeURIComponent(box.title)}`;
}

/** The boxes as cards: create, rename and delete them, open their wallets, read their phrase. */
export function BoxesPage() {
  // The card, dialog and drawer namespaces load with the page's, so opening them never waits.
  const { t } = useTranslation(["blp", "bc", "bd", "sd"]);
  const navigate = useNavigate();
  const [boxes, setBoxes] = useState<Box[] | null>(null);
  const [dialog, setDialog] = useState<DialogState>({ opened: false, mode: "new", box: null, serial: 0 });
  const [seedBoxId, setSeedBoxId] = useState<string | null>(null);
  const loads = useStaleGuard(null);

  const load = useCallback(async () => {
    const isCurrent = loads.begin();
    try {
      const list = await listBoxes();
      if (isCurrent()) setBoxes(list);
    } catch (e) {
      if (!isCurrent()) return;
      console.error("Failed to load boxes", e);
      notifyError(t("notifications.loadError.title"), messageOf(e));
      setBoxes([]);
    }
  }, [loads, t]);

  useEffect(() => {
    void load();
  }, [load]);
  useRefreshListener(RefreshScope.BOXES, () => void load());

  const openDialog = (mode: BoxDialogMode, box: Box | null) =>
    setDialog((d) => ({ opened: true, mode, box, serial: d.serial + 1 }));
  const closeDialog = () => setDialog((d) => ({ ...d, opened: false }));
  usePageHotkey("n", () => openDialog("new", null));

  // The dialog closes at once; the answer arrives as a notice.
  const save = ({ title, description }: BoxValues) => {
    const { mode, box } = dialog;
    closeDialog();
    if (mode === "edit" && box) {
      saveBox(box.id, title, description).then(
        () => {
          notifySuccess(t("notifications.saveSuccess.title"), t("notifications.saveSuccess.message"));
          void load();
        },
        (e: unknown) => notifyError(t("notifications.saveError.title"), messageOf(e)),
      );
    } else {
      createBox(title, description).then(
        () => {
          notifySuccess(t("notifications.insertSuccess.title"), t("notifications.insertSuccess.message"));
          void load();
        },
        (e: unknown) => notifyError(t("notifications.insertError.title"), messageOf(e)),
      );
    }
  };

  const remove = async () => {
    const { box } = dialog;
    if (!box) return;
    nprogress.start();
    try {
      await deleteBox(box.id);
      notifySuccess(t("notifications.deleteSuccess.title"), t("notifications.deleteSuccess.message"));
      void load();
    } catch (e) {
      notifyError(t("notifications.deleteError.title"), messageOf(e));
    } finally {
      closeDialog();
      nprogress.complete();
    }
  };

  if (boxes === null) return <PageLoader />;
  return (
    <>
      <PageHeader title={t("title")} action={<Button onClick={() => openDialog("new", null)}>{t("actions.create")}</Button>} />
      <CardGrid>
        {boxes.map((box) => (
          <BoxCard
            key={box.id}
            box={box}
            onWallets={(b) => navigate(walletsPathOf(b))}
            onEdit={(b) => openDialog("edit", b)}
            onRecovery={(b) => setSeedBoxId(b.id)}
          />
        ))}
      </CardGrid>
      <BoxDialog
        opened={dialog.opened}
        mode={dialog.mode}
        box={dialog.box}
        openKey={String(dialog.serial)}
        onClose={closeDialog}
        onSave={save}
        onDelete={() => void remove()}
      />
      <SeedPhraseDrawer boxId={seedBoxId} onClose={() => setSeedBoxId(null)} />
    </>
  );
}
