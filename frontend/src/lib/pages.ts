// The page table: every page of the logged-in window with its route and the path to it, the
// module that draws it and when that is loaded, the texts it reads and when they are loaded, what
// the refresh button reloads on it, its entry in the main menu and its shortcut. The router, the
// loading of the pages' code and texts, the refresh rules, the shortcuts and the menu read it, and
// every path in the window is built here, its ids and titles encoded alike. A page's module is
// named, not imported: this table is read before any page's code has loaded (the window's
// shortcuts work on the login page), and the pages read it for their links
// (./pageCode.ts loads the modules).
//
//   navigate(PAGES.wallets.to(box));
//   const { t } = useTranslation(PAGES.boxes.texts.names);
import {
  IconArrowsLeftRight,
  IconBox,
  IconChartBar,
  IconCoin,
  IconDroplet,
  IconHome2,
  IconKey,
  IconTable,
  type Icon,
} from "@tabler/icons-react";
import { RefreshScope, type RefreshScopeValue } from "./refresh";

export interface PageTexts {
  /** The text namespaces the page reads (with those of its cards, drawers and dialogs). */
  names: readonly string[];
  /**
   * "frame": asked for once the logged-in frame is drawn, so the page never waits for them;
   * "chunk": with the page's own chunk when it is loaded ahead.
   */
  loaded: "frame" | "chunk";
}

export interface MenuEntry {
  section: "navigation" | "reports";
  /** A key of the menu's texts ("mnu"), or a text shown as it is. */
  label: { key: string } | { text: string };
  icon: Icon;
}

export interface PageCode {
  /** The page's module under pages/, as "Folder/File": it exports the page under the file's name. */
  module: string;
  /**
   * When the module is loaded: "frame" with the logged-in frame, which waits for it; "quiet" (a
   * large page) once the frame has nothing else to do, after which the module's
   * `whenLoadedAhead` runs if it has one; "asked" when its own folder asks, as a visit looks
   * likely. A page not yet loaded is loaded when chosen.
   */
  loaded: "frame" | "quiet" | "asked";
}

export interface PageRow {
  /** The route's pattern for the router. */
  route: string;
  /** The path to the page; the one place its string is made. */
  to: (...args: never[]) => string;
  code: PageCode;
  texts?: PageTexts;
  /** What the refresh button and Ctrl+Shift+R reload while the page is shown; "all" without it. */
  refresh?: RefreshScopeValue;
  menu?: MenuEntry;
  /** The key that, with Ctrl, opens the page. */
  shortcut?: string;
}

const part = encodeURIComponent;

// `path` with a query of the parameters given, in their order; those without a value are left out.
function withQuery(path: string, params: readonly (readonly [string, string | undefined])[]): string {
  const given = params.filter((p): p is readonly [string, string] => p[1] !== undefined);
  return given.length === 0 ? path : `${path}?${given.map(([name, value]) => `${name}=${part(value)}`).join("&")}`;
}

/** What the transfer page opens with: a sender's SOL, or one of its token accounts. */
export type TransferStart =
  | { mode: "sol"; senderWalletId: string }
  | { mode: "spl"; senderWalletId: string; accountAddress: string };

/** A wallet's token accounts; the account shown first, and the wallet's title for the header. */
export interface AccountsOf {
  boxId: string;
  walletId: string;
  title?: string;
  accountAddress?: string;
}

// The menu lists its entries in this order.
export const PAGES = {
  home: {
    route: "/",
    code: { module: "Home/HomePage", loaded: "frame" },
    to: () => "/",
    menu: { section: "navigation", label: { key: "items.home" }, icon: IconHome2 },
    shortcut: "h",
  },
  boxes: {
    route: "/boxes",
    code: { module: "Boxes/BoxesPage", loaded: "frame" },
    to: () => "/boxes",
    texts: { names: ["blp", "bc", "bd", "sd"], loaded: "frame" },
    refresh: RefreshScope.BOXES,
    menu: { section: "navigation", label: { key: "items.boxes" }, icon: IconBox },
    shortcut: "b",
  },
  mints: {
    route: "/mints",
    code: { module: "Mints/MintsPage", loaded: "frame" },
    to: () => "/mints",
    texts: { names: ["mlp", "mc", "md", "cmd", "mmd", "cad", "ime"], loaded: "frame" },
    refresh: RefreshScope.MINTS,
    menu: { section: "navigation", label: { key: "items.mints" }, icon: IconCoin },
    shortcut: "m",
  },
  transfer: {
    route: "/transfer",
    code: { module: "Transfer/TransferPage", loaded: "frame" },
    to: (start?: TransferStart) =>
      withQuery("/transfer", [
        ["mode", start?.mode],
        ["senderWalletId", start?.senderWalletId],
        ["accountAddress", start?.mode === "spl" ? start.accountAddress : undefined],
      ]),
    menu: { section: "navigation", label: { key: "items.transfer" }, icon: IconArrowsLeftRight },
    shortcut: "t",
  },
  pool: {
    route: "/pool/cpmm",
    code: { module: "ComingSoon/ComingSoonPage", loaded: "frame" },
    to: () => "/pool/cpmm",
    menu: { section: "navigation", label: { text: "Pool" }, icon: IconDroplet },
  },
  recoverSeed: {
    route: "/recover-seed",
    code: { module: "RecoverSeed/RecoverSeedPage", loaded: "frame" },
    to: () => "/recover-seed",
    menu: { section: "navigation", label: { key: "items.recoverSeed" }, icon: IconKey },
    shortcut: "r",
  },
  transactionsGrid: {
    route: "/reports/transactions/ag",
    code: { module: "Reports/TransactionsGridPage", loaded: "quiet" },
    to: () => "/reports/transactions/ag",
    menu: { section: "reports", label: { text: "Table (AG Grid)" }, icon: IconTable },
    shortcut: "x",
  },
  transactionsAnalytics: {
    route: "/reports/transactions/perspective",
    code: { module: "Reports/TransactionsAnalyticsPage", loaded: "asked" },
    to: () => "/reports/transactions/perspective",
    menu: { section: "reports", label: { text: "Analytics (Perspective)" }, icon: IconChartBar },
  },
  topology: {
    route: "/topology",
    code: { module: "Topology/TopologyPage", loaded: "quiet" },
    to: () => "/topology",
    texts: { names: ["tg"], loaded: "chunk" },
    shortcut: "g",
  },
  wallets: {
    route: "/boxes/:boxId/wallets",
    code: { module: "Wallets/WalletsPage", loaded: "frame" },
    /** The box's wallets; `walletId` names the one the view scrolls to. */
    to: (box: { id: string; title: string }, walletId?: string) =>
      withQuery(`/boxes/${part(box.id)}/wallets`, [
        ["title", box.title],
        ["walletId", walletId],
      ]),
    texts: { names: ["wlp", "wc", "wd", "sdr"], loaded: "frame" },
    refresh: RefreshScope.WALLETS,
  },
  accounts: {
    route: "/boxes/:boxId/wallets/:walletId/accounts",
    code: { module: "Accounts/TokenAccountsPage", loaded: "frame" },
    to: ({ boxId, walletId, title, accountAddress }: AccountsOf) =>
      withQuery(`/boxes/${part(boxId)}/wallets/${part(walletId)}/accounts`, [
        ["accountAddress", accountAddress],
        ["title", title],
      ]),
    texts: { names: ["alp", "acc", "acd", "ccd", "lp"], loaded: "frame" },
    refresh: RefreshScope.ACCOUNTS,
  },
  swap: {
    route: "/swap/:walletId",
    code: { module: "ComingSoon/ComingSoonPage", loaded: "frame" },
    to: (walletId: string) => `/swap/${part(walletId)}`,
  },
} as const satisfies Record<string, PageRow>;

export type PageId = keyof typeof PAGES;

/** The pages as rows, in the table's order. */
export const PAGE_ROWS: readonly (readonly [PageId, PageRow])[] = Object.entries(PAGES) as [PageId, PageRow][];

/** Where the window goes on a logout; the login form is drawn whatever the path. */
export const LOGIN_PATH = "/login";
