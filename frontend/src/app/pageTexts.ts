// The card pages' texts, asked for once the logged-in frame is on screen. A page whose texts are
// not loaded yet suspends until they arrive, and React then holds the page back for up to 300 ms
// after its loader was shown (it batches the reveals of suspended content): with the texts already
// there, the page is drawn at once and asks for its records at the first render.
import type { i18n as I18n } from "i18next";
import { TOKEN_ACCOUNTS_PAGE_NAMESPACES } from "../pages/Accounts/TokenAccountsPage";
import { BOXES_PAGE_NAMESPACES } from "../pages/Boxes/BoxesPage";
import { MINTS_PAGE_NAMESPACES } from "../pages/Mints/MintsPage";
import { WALLETS_PAGE_NAMESPACES } from "../pages/Wallets/WalletsPage";

export const CARD_PAGE_NAMESPACES = [
  ...new Set([...BOXES_PAGE_NAMESPACES, ...WALLETS_PAGE_NAMESPACES, ...TOKEN_ACCOUNTS_PAGE_NAMESPACES, ...MINTS_PAGE_NAMESPACES]),
];

/** Loads the card pages' texts in the current language; a file that fails is asked for again by its page. */
export function loadCardPageTexts(instance: I18n): Promise<void> {
  return instance.loadNamespaces(CARD_PAGE_NAMESPACES).catch(() => {});
}
