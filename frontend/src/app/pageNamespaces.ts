// The translation files of the pages whose lists can run to thousands of rows. They are asked
// for with the logged-in frame (see ./frameLoader), so that choosing such a page for the first
// time draws it at once instead of showing the page loader while its files arrive.

/** The token accounts of a wallet: the page, its card, drawer and dialog, and the sync notices. */
export const TOKEN_ACCOUNTS_NAMESPACES = ["alp", "acc", "acd", "ccd", "lp"];

/** The mint list: the page, its card, its dialogs and the list file. */
export const MINTS_NAMESPACES = ["mlp", "mc", "md", "cmd", "mmd", "cad", "ime"];
