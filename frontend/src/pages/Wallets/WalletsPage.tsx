import { Button } from "@mantine/core";
import { useCallback, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate, useParams, useSearchParams } from "react-router";
import { createWallet, deleteWallet, listWalletsForBox, saveWallet } from "../../api/wallets";
import { PageHeader, PageLoader } from "../../components/PageLayout/PageLayout";
import { VirtualGrid } from "../../components/VirtualGrid/VirtualGrid";
import { errorText } from "../../lib/errors";
import { notify, notifySuccess } from "../../lib/notify";
import { usePageHotkey } from "../../lib/pageHotkey";
import { RefreshScope, useRefreshListener } from "../../lib/refresh";
import { useEntityDialog, useListLoader } from "../../lib/listLoader";
import type { Wallet } from "../../shell/commands";
import { SecretDataDrawer } from "./SecretDataDrawer";
import { WALLET_CARD_HEIGHT, WalletCard } from "./WalletCard";
import { WalletDialog } from "./WalletDialog";
import type { DialogMode, WalletSaveValues } from "./walletForm";

export function accountsPathOf(wallet: Wallet): string {
  return `/boxes/${encodeURIComponent(wallet.box_id)}/wallets/${encodeURIComponent(wallet.id)}/accounts?title=${encodeURIComponent(wallet.title)}`;
}

export function sendSolPathOf(wallet: Wallet): string {
  return `/transfer?mode=sol&senderWalletId=${encodeURIComponent(wallet.id)}`;
}

// The card, dialog and drawer namespaces load with the page's, so opening them never waits.
export const WALLETS_PAGE_NAMESPACES = ["wlp", "wc", "wd", "sdr"];

/** The route: one page per box, so nothing of one box (a list, an open drawer) reaches another. */
export function WalletsPage() {
  const { boxId } = useParams();
  return <WalletsOfBox key={boxId ?? ""} boxId={boxId ?? null} />;
}

// Failures of this page are notices without a border, successes with one.
const failure = (title: string, e: unknown) => notify({ color: "red", title, message: errorText(e), withBorder: false });

function WalletsOfBox({ boxId }: { boxId: string | null }) {
  const { t } = useTranslation(WALLETS_PAGE_NAMESPACES);
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const boxTitle = params.get("title") ?? "";
  const onlyWalletId = params.get("walletId");
  const { items: wallets, reload: load } = useListLoader(
    () => (boxId === null ? Promise.resolve([]) : listWalletsForBox(boxId)),
    (e) => failure(t("notifications.loadError.title"), e),
  );
  useRefreshListener(RefreshScope.WALLETS, () => void load());
  const dialog = useEntityDialog<DialogMode, Wallet>("create");
  const [secretWalletId, setSecretWalletId] = useState<string | null>(null);
  usePageHotkey("n", () => dialog.open("create"));
  const { open: openDialog } = dialog;
  // The same function as long as what it uses is, so the grid leaves drawn cards alone.
  const card = useCallback(
    (wallet: Wallet) => (
      <WalletCard
        wallet={wallet}
        onEdit={(w) => openDialog("edit", w)}
        onSecret={(w) => setSecretWalletId(w.id)}
        onAccounts={(w) => navigate(accountsPathOf(w))}
        onSendSol={(w) => navigate(sendSolPathOf(w))}
        onSwap={(w) => navigate(`/swap/${encodeURIComponent(w.id)}`)}
      />
    ),
    [openDialog, navigate],
  );

  const save = async (values: WalletSaveValues) => {
    if (boxId === null) return;
    const { mode, entity: wallet } = dialog;
    try {
      if (mode === "edit" && wallet) {
        await saveWallet(wallet.id, values.title, values.description);
        notifySuccess(t("notifications.saveSuccess.title"), t("notifications.saveSuccess.message"));
      } else {
        const { mode: kind, keyScheme, base58Secret, publicKey } = values;
        const elsewhere = await createWallet(boxId, values.title, values.description, { mode: kind, keyScheme, base58Secret, publicKey });
        notifySuccess(t("notifications.insertSuccess.title"), t("notifications.insertSuccess.message"));
        // The key is another box's too: the new wallet is a second record of it, not a new key.
        if (elsewhere.length > 0) {
          notify({
            color: "orange",
            title: t("notifications.keyInOtherBox.title"),
            message: t("notifications.keyInOtherBox.message", { wallets: elsewhere.map((w) => `${w.box_title}: ${w.title}`).join(", ") }),
          });
        }
      }
    } catch (e) {
      failure(mode === "edit" ? t("notifications.saveError.editTitle") : t("notifications.saveError.createTitle"), e);
      return;
    }
    void load();
    dialog.close();
  };

  const remove = async () => {
    const wallet = dialog.entity;
    if (!wallet) return;
    try {
      await deleteWallet(wallet.id);
    } catch (e) {
      failure(t("notifications.deleteError.title"), e);
      return;
    }
    notifySuccess(t("notifications.deleteSuccess.title"), t("notifications.deleteSuccess.message"));
    dialog.close(/*forget=*/ true);
    void load();
  };

  if (wallets === null) return <PageLoader />;
  const shown = onlyWalletId === null ? wallets : wallets.filter((w) => w.id === onlyWalletId);
  return (
    <>
      <PageHeader
        title={t(onlyWalletId === null ? "title.multiple" : "title.single", { title: boxTitle })}
        action={<Button onClick={() => dialog.open("create")}>{t("actions.create")}</Button>}
      />
      <VirtualGrid items={shown} rowHeight={WALLET_CARD_HEIGHT} itemKey={(wallet) => wallet.id}>
        {card}
      </VirtualGrid>
      <WalletDialog
        opened={dialog.opened}
        mode={dialog.mode}
        wallet={dialog.entity}
        openKey={dialog.openKey}
        onClose={() => dialog.close()}
        onSave={save}
        onDelete={remove}
      />
      <SecretDataDrawer walletId={secretWalletId} onClose={() => setSecretWalletId(null)} />
    </>
  );
}
