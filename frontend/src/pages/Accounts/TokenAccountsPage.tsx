import { Button, Group } from "@mantine/core";
import { useCallback, useEffect, useReducer, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate, useParams, useSearchParams } from "react-router";
import { getAccountCounts, getAccounts, syncWalletAccounts } from "../../api/accounts";
import { PageHeader, PageLoader } from "../../components/PageLayout/PageLayout";
import { VirtualGrid } from "../../components/VirtualGrid/VirtualGrid";
import { failureMessage, reportError } from "../../lib/errorLog";
import { useLoader } from "../../lib/listLoader";
import { arraySource, PAGE_ROWS, PagedRows, type RowSource } from "../../lib/pagedRows";
import { usePageHotkey } from "../../lib/pageHotkey";
import { PAGES } from "../../lib/pages";
import { RefreshScope, useRefreshListener } from "../../lib/refresh";
import { useStaleGuard } from "../../lib/staleGuard";
import { SyncScope, runFullSync } from "../../lib/sync";
import type { AccountFilter, TokenAccount } from "../../shell/commands";
import { CreateTokenAccountDialog } from "./CreateTokenAccountDialog";
import { TOKEN_ACCOUNT_CARD_HEIGHT, TokenAccountCard } from "./TokenAccountCard";
import { TokenAccountDrawer } from "./TokenAccountDrawer";
import { loadDetails, narrowToAccount, showsFilters, type AccountCounts } from "./accountView";

const FILTERS: { value: AccountFilter; key: string }[] = [
  { value: "all", key: "filterAll" },
  { value: "mint", key: "filterMint" },
  { value: "ata", key: "filterAta" },
];

/** The route: one page per wallet, so nothing of one wallet (a filter, an open drawer) reaches another. */
export function TokenAccountsPage() {
  const { walletId } = useParams();
  return <AccountsOfWallet key={walletId ?? ""} walletId={walletId ?? ""} />;
}

/**
 * How many rows each filter holds (null until read and after a failure), and `claim`, which hands
 * the list loaded at the same time the reading just begun (once; null after that), so a long list
 * takes its length from it rather than asking again.
 */
function useAccountCounts(walletId: string, language: string) {
  const { t } = useTranslation("alp");
  const [counts, setCounts] = useState<AccountCounts | null>(null);
  const pending = useRef<Promise<AccountCounts> | null>(null);
  const answers = useStaleGuard(walletId);
  const failedTitle = t("statsError");
  useEffect(() => {
    if (walletId === "") return;
    const isCurrent = answers.begin();
    const read = getAccountCounts(walletId);
    pending.current = read;
    read.then(
      (answer) => isCurrent() && setCounts(answer),
      (e: unknown) => {
        if (!isCurrent()) return;
        reportError(failedTitle, e, `WalletId: ${walletId}`);
        setCounts(null);
      },
    );
  }, [walletId, language, failedTitle, answers]);
  const claim = useCallback(() => {
    const read = pending.current;
    pending.current = null;
    return read;
  }, []);
  return { counts, claim };
}

function AccountsOfWallet({ walletId }: { walletId: string }) {
  const { t, i18n } = useTranslation(PAGES.accounts.texts.names);
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const walletTitle = params.get("title") ?? "";
  const accountAddress = (params.get("accountAddress") ?? "").trim();
  const [filter, setFilter] = useState<AccountFilter>("all");
  const [creating, setCreating] = useState(false);
  const [shownAccount, setShownAccount] = useState<TokenAccount | null>(null);

  const [, redraw] = useReducer((n: number) => n + 1, 0);
  // Read beside the list's first page (its effect comes first, so a load begun with it finds it).
  const { counts, claim: claimCounts } = useAccountCounts(walletId, i18n.language);
  const loadFailed = (e: unknown) => reportError(t("loadingError"), e, loadDetails(walletId, filter, accountAddress));
  const { items: accounts, reload } = useLoader(
    async (): Promise<RowSource<TokenAccount>> => {
      // Claimed by every load, so a later one never takes a reading older than itself.
      const countsBeside = claimCounts();
      if (walletId === "") return arraySource([]);
      // A link to one account looks for it among all the rows.
      if (accountAddress !== "") return arraySource(narrowToAccount(await getAccounts(walletId, filter), accountAddress));
      // A long list is read a page at a time as it is scrolled; a short one is all in its first page.
      const first = await getAccounts(walletId, filter, { offset: 0, limit: PAGE_ROWS });
      if (first.length < PAGE_ROWS) return arraySource(first);
      const total = (await (countsBeside ?? getAccountCounts(walletId)))[filter];
      return new PagedRows(total, first, (offset, limit) => getAccounts(walletId, filter, { offset, limit }), redraw, loadFailed);
    },
    loadFailed,
    { reloadOn: `${filter}\n${accountAddress}\n${i18n.language}` },
  );
  // A list read again (or left) takes no more pages of the one it replaces.
  useEffect(() => () => (accounts instanceof PagedRows ? accounts.close() : undefined), [accounts]);
  // The balances shown are the table's: the visit reads the wallet's accounts from the chain into
  // it (the stored rows show meanwhile), and a refresh reads every wallet's. Where that failed the
  // stored balances stay, marked as not current with the reason, and a notice says so.
  const [readFailure, setReadFailure] = useState<string | null>(null);
  const readTitle = t("balancesNotRead");
  useEffect(() => {
    if (walletId === "") return;
    let current = true;
    syncWalletAccounts(walletId).then(
      () => {
        if (!current) return;
        setReadFailure(null);
        void reload();
      },
      (e: unknown) => {
        if (!current) return;
        setReadFailure(failureMessage(e));
        reportError(readTitle, e, `WalletId: ${walletId}`);
      },
    );
    return () => {
      current = false;
    };
  }, [walletId, reload, readTitle]);
  useRefreshListener(RefreshScope.ACCOUNTS, () => {
    void runFullSync({ scope: SyncScope.ACCOUNT, t: (key, options) => t(key, { ...options, ns: "lp" }) }).then((synced) => {
      setReadFailure(synced.ok ? null : synced.errors.join(" | "));
      return reload();
    });
  });
  usePageHotkey("n", () => setCreating(true));
  // The same function as long as what it uses is, so the grid leaves drawn cards alone.
  const card = useCallback(
    (account: TokenAccount) => (
      <TokenAccountCard
        account={account}
        onSend={(a) => navigate(PAGES.transfer.to({ mode: "spl", senderWalletId: walletId, accountAddress: a.address }))}
        onDetails={setShownAccount}
        notCurrent={readFailure}
      />
    ),
    [navigate, walletId, readFailure],
  );

  if (accounts === null) return <PageLoader />;
  const filtered = accountAddress !== "" && accounts.total === 1;
  return (
    <>
      <PageHeader
        order={1}
        title={t("title", { wallet: walletTitle }) + (filtered ? t("filteredSuffix") : "")}
        action={
          <Group gap="xs" wrap="nowrap">
            {showsFilters(accountAddress, counts) && (
              <Group gap={4} wrap="nowrap" role="group" aria-label="Filter">
                {FILTERS.map((f) => (
                  <Button
                    key={f.value}
                    size="xs"
                    variant={filter === f.value ? "filled" : "default"}
                    aria-pressed={filter === f.value}
                    onClick={() => setFilter(f.value)}
                  >
                    {t(f.key)}
                  </Button>
                ))}
              </Group>
            )}
            <Button onClick={() => setCreating(true)}>{t("createAccount")}</Button>
          </Group>
        }
      />
      <VirtualGrid source={accounts} rowHeight={TOKEN_ACCOUNT_CARD_HEIGHT} itemKey={(account) => account.address}>
        {card}
      </VirtualGrid>
      <TokenAccountDrawer
        walletId={walletId}
        account={shownAccount}
        onClose={() => setShownAccount(null)}
        onChanged={() => void reload()}
      />
      <CreateTokenAccountDialog
        walletId={walletId}
        opened={creating}
        onClose={() => setCreating(false)}
        onCreated={() => void reload()}
      />
    </>
  );
}
