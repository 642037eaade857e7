import { Button } from "@mantine/core";
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate, useParams, useSearchParams } from "react-router";
import { createWallet, deleteWallet, listWalletsForBox, saveWallet } from "../../api/wallets";
import { CardGrid, PageHeader, PageLoader } from "../../components/PageLayout/PageLayout";
import { errorText } from "../../lib/errors";
import { notify, notifySuccess } from "../../lib/notify";
import { usePageHotkey } from "../../lib/pageHotkey";
import { RefreshScope, useRefreshListener } from "../../lib/refresh";
import { useStaleGuard } from "../../lib/staleGuard";
import type { Wallet } from "../../shell/commands";
import { SecretDataDrawer } from "./SecretDataDrawer";
import { WalletCard } from "./WalletCard";
import { WalletDialog } from "./WalletDialog";
import type { DialogMode, WalletSaveValues } from "./walletForm";

interface DialogState {
  opened: boolean;
  mode: DialogMode;
  wallet: Wallet | null;
  serial: number;
}

export function accountsPathOf(wallet: Wallet): string {
  return `/boxes/${encodeURIComponent(wallet.box_id)}/wallets/${encodeURIComponent(wallet.id)}/accounts?title=${encodeURIComponent(wallet.title)}`;
}

export function sendSolPathOf(wallet: Wallet): string {
  return `/transfer?mode=sol&senderWalletId=${encodeURIComponent(wallet.id)}`;
}

/** The route: one page per box, so nothing of one box (a list, an open drawer) reaches another. */
export function WalletsPage() {
  const { boxId } = useParams();
  return <WalletsOfBox key={boxId ?? ""} boxId={boxId ?? null} />;
}

// Failures of this page are notices without a border, successes with one.
const failure = (title: string, e: unknown) => notify({ color: "red", title, message: errorText(e), withBorder: false });

function WalletsOfBox({ boxId }: { boxId: string | null }) {
  // The card, dialog and drawer namespaces load with the page's, so opening them never waits.
  const { t } = useTranslation(["wlp", "wc", "wd", "sdr"]);
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const boxTitle = params.get("title") ?? "";
  const onlyWalletId = params.get("walletId");
  const [wallets, setWallets] = useState<Wallet[] | null>(null);
  const [dialog, setDialog] = useState<DialogState>({ opened: false, mode: "create", wallet: null, serial: 0 });
  const [secretWalletId, setSecretWalletId] = useState<string | null>(null);
  const loads = useStaleGuard(boxId);

  const load = useCallback(async () => {
    if (boxId === null) {
      setWallets([]);
      return;
    }
    const isCurrent = loads.begin();
    try {
      const list = await listWalletsForBox(boxId);
      if (isCurrent()) setWallets(list);
    } catch (e) {
      if (!isCurrent()) return;
      setWallets([]);
      failure(t("notifications.loadError.title"), e);
    }
  }, [boxId, loads, t]);

  useEffect(() => {
    void load();
  }, [load]);
  useRefreshListener(RefreshScope.WALLETS, () => void load());

  const openDialog = (mode: DialogMode, wallet: Wallet | null) =>
    setDialog((d) => ({ opened: true, mode, wallet, serial: d.serial + 1 }));
  const closeDialog = () => setDialog((d) => ({ ...d, opened: false }));
  usePageHotkey("n", () => openDialog("create", null));

  const save = async (values: WalletSaveValues) => {
    if (boxId === null) return;
    const { mode, wallet } = dialog;
    try {
      if (mode === "edit" && wallet) {
        await saveWallet(wallet.id, values.title, values.description);
        notifySuccess(t("notifications.saveSuccess.title"), t("notifications.saveSuccess.message"));
      } else {
        const { mode: kind, keyScheme, base58Secret, publicKey } = values;
        await createWallet(boxId, values.title, values.description, { mode: kind, keyScheme, base58Secret, publicKey });
        notifySuccess(t("notifications.insertSuccess.title"), t("notifications.insertSuccess.message"));
      }
    } catch (e) {
      failure(mode === "edit" ? t("notifications.saveError.editTitle") : t("notifications.saveError.createTitle"), e);
      return;
    }
    void load();
    closeDialog();
  };

  const remove = async () => {
    const { wallet } = dialog;
    if (!wallet) return;
    try {
      await deleteWallet(wallet.id);
    } catch (e) {
      failure(t("notifications.deleteError.title"), e);
      return;
    }
    notifySuccess(t("notifications.deleteSuccess.title"), t("notifications.deleteSuccess.message"));
    setDialog((d) => ({ ...d, opened: false, wallet: null }));
    void load();
  };

  if (wallets === null) return <PageLoader />;
  const shown = onlyWalletId === null ? wallets : wallets.filter((w) => w.id === onlyWalletId);
  return (
    <>
      <PageHeader
        title={t(onlyWalletId === null ? "title.multiple" : "title.single", { title: boxTitle })}
        action={<Button onClick={() => openDialog("create", null)}>{t("actions.create")}</Button>}
      />
      <CardGrid>
        {shown.map((wallet) => (
          <WalletCard
            key={wallet.id}
            wallet={wallet}
            onEdit={(w) => openDialog("edit", w)}
            onSecret={(w) => setSecretWalletId(w.id)}
            onAccounts={(w) => navigate(accountsPathOf(w))}
            onSendSol={(w) => navigate(sendSolPathOf(w))}
            onSwap={(w) => navigate(`/swap/${encodeURIComponent(w.id)}`)}
          />
        ))}
      </CardGrid>
      <WalletDialog
        opened={dialog.opened}
        mode={dialog.mode}
        wallet={dialog.wallet}
        openKey={String(dialog.serial)}
        onClose={closeDialog}
        onSave={save}
        onDelete={remove}
      />
      <SecretDataDrawer walletId={secretWalletId} onClose={() => setSecretWalletId(null)} />
    </>
  );
}
