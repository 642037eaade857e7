import { getWalletVault } from "../../api/wallets";

/**
 * Reads the signing wallet's secret key (no password asked) and hands it straight to `call`, the
 * one chain command that needs it: the key lives only for that call, never in a dialog's state.
 */
export async function withSignerSecret<T>(walletId: string, call: (secret: string) => Promise<T>): Promise<T> {
  const vault = await getWalletVault(walletId);
  return call(vault.secret_key);
}
