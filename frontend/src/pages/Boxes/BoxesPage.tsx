import { Button } from "@mantine/core";
import { nprogress } from "@mantine/nprogress";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { createBox, deleteBox, listBoxes, saveBox } from "../../api/boxes";
import { CardGrid, PageHeader, PageLoader } from "../../components/PageLayout/PageLayout";
import { errorText } from "../../lib/errors";
import { notifyError, notifySuccess } from "../../lib/notify";
import { usePageHotkey } from "../../lib/pageHotkey";
import { PAGES } from "../../lib/pages";
import { RefreshScope, useRefreshListener } from "../../lib/refresh";
import { useEntityDialog, useListLoader } from "../../lib/listLoader";
import type { Box } from "../../shell/commands";
import { BoxCard } from "./BoxCard";
import { BoxDialog, type BoxDialogMode, type BoxValues } from "./BoxDialog";
import { SeedPhraseDrawer } from "./SeedPhraseDrawer";

/** The boxes as cards: create, rename and delete them, open their wallets, read their phrase. */
export function BoxesPage() {
  const { t } = useTranslation(PAGES.boxes.texts.names);
  const navigate = useNavigate();
  const { items: boxes, reload: load } = useListLoader(listBoxes, (e) => {
    console.error("Failed to load boxes", e);
    notifyError(t("notifications.loadError.title"), errorText(e));
  });
  useRefreshListener(RefreshScope.BOXES, () => void load());
  const dialog = useEntityDialog<BoxDialogMode, Box>("new");
  const [seedBoxId, setSeedBoxId] = useState<string | null>(null);
  usePageHotkey("n", () => dialog.open("new"));

  // The dialog closes at once; the answer arrives as a notice.
  const save = ({ title, description }: BoxValues) => {
    const { mode, entity: box } = dialog;
    dialog.close();
    if (mode === "edit" && box) {
      saveBox(box.id, title, description).then(
        () => {
          notifySuccess(t("notifications.saveSuccess.title"), t("notifications.saveSuccess.message"));
          void load();
        },
        (e: unknown) => notifyError(t("notifications.saveError.title"), errorText(e)),
      );
    } else {
      createBox(title, description).then(
        () => {
          notifySuccess(t("notifications.insertSuccess.title"), t("notifications.insertSuccess.message"));
          void load();
        },
        (e: unknown) => notifyError(t("notifications.insertError.title"), errorText(e)),
      );
    }
  };

  const remove = async () => {
    const box = dialog.entity;
    if (!box) return;
    nprogress.start();
    try {
      await deleteBox(box.id);
      notifySuccess(t("notifications.deleteSuccess.title"), t("notifications.deleteSuccess.message"));
      void load();
    } catch (e) {
      notifyError(t("notifications.deleteError.title"), errorText(e));
    } finally {
      dialog.close();
      nprogress.complete();
    }
  };

  if (boxes === null) return <PageLoader />;
  return (
    <>
      <PageHeader title={t("title")} action={<Button onClick={() => dialog.open("new")}>{t("actions.create")}</Button>} />
      <CardGrid>
        {boxes.map((box) => (
          <BoxCard
            key={box.id}
            box={box}
            onWallets={(b) => navigate(PAGES.wallets.to(b))}
            onEdit={(b) => dialog.open("edit", b)}
            onRecovery={(b) => setSeedBoxId(b.id)}
          />
        ))}
      </CardGrid>
      <BoxDialog
        opened={dialog.opened}
        mode={dialog.mode}
        box={dialog.entity}
        openKey={dialog.openKey}
        onClose={() => dialog.close()}
        onSave={save}
        onDelete={remove}
      />
      <SeedPhraseDrawer boxId={seedBoxId} onClose={() => setSeedBoxId(null)} />
    </>
  );
}
