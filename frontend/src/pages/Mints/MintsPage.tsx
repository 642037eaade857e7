import { Button, Group } from "@mantine/core";
import { nprogress } from "@mantine/nprogress";
import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { syncAllAccounts } from "../../api/accounts";
import { createMint, deleteMint, listStoredMints, readMintSupplies, updateMint } from "../../api/mints";
import { PageHeader, PageLoader } from "../../components/PageLayout/PageLayout";
import { VirtualGrid } from "../../components/VirtualGrid/VirtualGrid";
import { useAction } from "../../lib/action";
import { failureMessage } from "../../lib/errorLog";
import { errorText, isNodeUnreachable } from "../../lib/errors";
import { useEntityDialog, useListLoader } from "../../lib/listLoader";
import { notify, notifyError, notifySuccess } from "../../lib/notify";
import { PAGES } from "../../lib/pages";
import { RefreshScope, useRefreshListener } from "../../lib/refresh";
import { useStaleGuard } from "../../lib/staleGuard";
import type { MintValues, MintWithSupply } from "../../shell/commands";
import { ChangeAuthorityDialog } from "./ChangeAuthorityDialog";
import { CreateMintDialog } from "./CreateMintDialog";
import { MINT_CARD_HEIGHT, MintCard, type ListedMint } from "./MintCard";
import { MintDialog, type MintDialogMode } from "./MintDialog";
import { MintMoreDialog } from "./MintMoreDialog";
import { runExport, runImport } from "./mintListFile";

/**
 * The mint list as cards with their on-chain supply: add, edit and delete mints, create one on
 * chain, mint more, change an authority, and export or import the list.
 */
export function MintsPage() {
  const { t, i18n } = useTranslation(PAGES.mints.texts.names);
  const { t: tFile } = useTranslation("ime");
  const mints = useMintList((e) => notifyError(t("loadErrorTitle"), errorText(e)), i18n.language);
  useUnreadSuppliesNotice(mints.items, mints.loaded, t("supplyErrorTitle"));
  const dialog = useEntityDialog<MintDialogMode, MintWithSupply>("new");
  const [createOpened, setCreateOpened] = useState(false);
  const [moreMint, setMoreMint] = useState<MintWithSupply | null>(null);
  const authority = useEntityDialog<"change", MintWithSupply>("change");
  // Export and import each wait for a file dialog and the back end: one runs at a time.
  const listFile = useAction();
  const { open: openDialog } = dialog;
  const { open: openAuthority } = authority;
  // The same function as long as what it uses is, so the grid leaves drawn cards alone.
  const card = useCallback(
    (mint: MintWithSupply) => (
      <MintCard
        mint={mint}
        onMintMore={setMoreMint}
        onChangeAuthority={(m) => openAuthority("change", m)}
        onEdit={(m) => openDialog("edit", m)}
      />
    ),
    [openAuthority, openDialog],
  );

  // Reports its own failure and never fails its caller.
  const syncAccounts = async () => {
    try {
      await syncAllAccounts();
    } catch (e) {
      notifyError(t("syncErrorTitle", { defaultValue: "Sync failed" }), errorText(e));
    }
  };

  // The dialog closes at once; the answer arrives as a notice.
  const save = (values: MintValues) => {
    const { mode, entity: mint } = dialog;
    dialog.close();
    if (mode === "edit" && mint) {
      nprogress.start();
      updateMint(mint.id, values)
        .then(
          () => {
            notifySuccess(t("saveSuccessTitle"), t("saveSuccessMessage"));
            void mints.reload();
          },
          (e: unknown) => notifyError(t("saveErrorTitle"), errorText(e)),
        )
        .finally(() => nprogress.complete());
    } else {
      createMint(values).then(
        () => {
          notifySuccess(t("createSuccessTitle"), t("createSuccessMessage"));
          void mints.reload();
        },
        (e: unknown) => notifyError(t("createErrorTitle"), errorText(e)),
      );
    }
  };

  const remove = async () => {
    const mint = dialog.entity;
    if (!mint) return;
    nprogress.start();
    try {
      await deleteMint(mint.id);
      notifySuccess(t("deleteSuccessTitle"), t("deleteSuccessMessage"));
      dialog.close(/*forget=*/ true);
      void mints.reload();
    } catch (e) {
      notifyError(t("deleteErrorTitle"), errorText(e));
    } finally {
      nprogress.complete();
    }
  };

  if (mints.items === null) return <PageLoader />;
  return (
    <>
      <PageHeader
        title={t("title")}
        action={
          <Group gap="xs">
            <Button onClick={() => setCreateOpened(true)}>{t("createMint")}</Button>
            <Button variant="light" onClick={() => dialog.open("new")}>
              {t("addMintToDb")}
            </Button>
            <Button variant="default" disabled={listFile.running} onClick={() => void listFile.run(() => runExport(tFile))}>
              {tFile("export.button", { defaultValue: "Export" })}
            </Button>
            <Button
              variant="default"
              disabled={listFile.running}
              onClick={() => void listFile.run(() => runImport(() => void mints.reload(), tFile))}
            >
              {tFile("import.button", { defaultValue: "Import" })}
            </Button>
          </Group>
        }
      />
      <VirtualGrid items={mints.items} rowHeight={MINT_CARD_HEIGHT} itemKey={(mint) => mint.id}>
        {card}
      </VirtualGrid>
      <MintDialog
        opened={dialog.opened}
        mode={dialog.mode}
        mint={dialog.entity}
        openKey={dialog.openKey}
        onClose={() => dialog.close()}
        onSave={save}
        onDelete={remove}
      />
      <CreateMintDialog
        opened={createOpened}
        onClose={() => setCreateOpened(false)}
        onCreated={() => {
          void syncAccounts().then(() => mints.reload());
        }}
      />
      {moreMint !== null && (
        <MintMoreDialog
          mint={moreMint}
          onClose={() => setMoreMint(null)}
          // Only a mint changes the accounts: closing without one starts no synchronization.
          onMinted={() => void syncAccounts().then(() => mints.reload())}
        />
      )}
      <ChangeAuthorityDialog
        mint={authority.opened ? authority.entity : null}
        openKey={authority.openKey}
        onClose={() => authority.close(/*forget=*/ true)}
      />
    </>
  );
}

const SUPPLIES_NOT_READ_NOTICE = "mint-supplies-not-read";

/**
 * One notice a load when the node could not be reached for the supplies of the mints shown (the
 * list `load` answered): the cards then say "–" for every mint, each marked with the reason.
 */
function useUnreadSuppliesNotice(mints: MintWithSupply[] | null, load: unknown, title: string) {
  const unreachable = mints?.find((mint) => isNodeUnreachable(mint.supply_error))?.supply_error ?? null;
  useEffect(() => {
    if (unreachable !== null) notify({ id: SUPPLIES_NOT_READ_NOTICE, color: "red", title, message: failureMessage(unreachable) });
  }, [load, unreachable, title]);
}

type Supply = Pick<MintWithSupply, "supply" | "supply_error" | "chain_decimals">;
const NO_SUPPLY: Supply = { supply: null, supply_error: null, chain_decimals: null };

/**
 * The mint list: null until the stored list is read, which asks the node nothing, so the cards
 * are drawn whatever the node's delay; the supplies are filled in as their windows come (a mint
 * read before keeps the supply it showed until then). A failed load keeps the previous list (or
 * the loader). Loaded when shown, when the language changes and on a refresh of "mints" or "all".
 */
function useMintList(onError: (error: unknown) => void, language: string) {
  const [supplies, setSupplies] = useState<ReadonlyMap<string, Supply>>(() => new Map());
  const supplyReads = useStaleGuard(null);
  const fetch = useCallback(async () => {
    const stored = await listStoredMints();
    const isCurrent = supplyReads.begin();
    // A supply read before stays shown until its window comes again; why one could not be read
    // is the last load's, and goes with it.
    setSupplies((known) => new Map([...known].filter(([, supply]) => supply.supply !== null)));
    const settle = (mints: MintWithSupply[], supplyOf: (mint: MintWithSupply) => Supply) =>
      setSupplies((known) => {
        const next = new Map(known);
        for (const mint of mints) next.set(mint.id, supplyOf(mint));
        return next;
      });
    const read = new Set<string>();
    const onWindow = (window: MintWithSupply[]) => {
      for (const mint of window) read.add(mint.id);
      settle(window, ({ supply, supply_error, chain_decimals }) => ({ supply, supply_error, chain_decimals }));
    };
    void readMintSupplies(onWindow, isCurrent)
      .catch((e: unknown) => {
        if (isCurrent()) onError(e);
      })
      // A mint whose window never came (the read failed, the list changed meanwhile) shows no supply.
      .finally(() => isCurrent() && settle(stored.filter((mint) => !read.has(mint.id)), () => NO_SUPPLY));
    return stored;
  }, [onError, supplyReads]);
  const list = useListLoader(fetch, onError, { keepOnError: true, reloadOn: language });
  const { reload } = list;
  useRefreshListener(RefreshScope.MINTS, () => void reload());
  const items = useMemo<ListedMint[] | null>(
    () => list.items?.map((mint) => {
      const supply = supplies.get(mint.id);
      return supply === undefined ? { ...mint, supplyPending: true } : { ...mint, ...supply };
    }) ?? null,
    [list.items, supplies],
  );
  return { items, loaded: list.items, reload };
}
