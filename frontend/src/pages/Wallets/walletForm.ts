// The wallet dialog's decisions, apart from its elements: which scheme the typed key shows, and
// what a press of the main button hands to the page (or that it does nothing).
import type { WalletKind } from "../../api/wallets";
import type { KeyScheme } from "../../shell/commands";
import { detectPublicKeyScheme, detectSecretScheme } from "./keyDetection";

export type DialogMode = "create" | "edit";

/** What the dialog hands to the page's save handler. */
export interface WalletSaveValues {
  title: string;
  description: string;
  mode?: WalletKind;
  keyScheme?: KeyScheme;
  base58Secret?: string;
  publicKey?: string;
}

export function detectedSchemeFor(kind: WalletKind, publicKey: string, secret: string): KeyScheme | null {
  if (kind === "watch") return detectPublicKeyScheme(publicKey);
  if (kind === "import") return detectSecretScheme(secret);
  return null;
}

export interface WalletFormInput {
  mode: DialogMode;
  kind: WalletKind;
  title: string;
  description: string;
  secret: string;
  publicKey: string;
  chosenScheme: KeyScheme;
  detectedScheme: KeyScheme | null;
}

export interface WalletSubmitPlan {
  values: WalletSaveValues;
  /** A secret-key import is followed by the full sync, whatever the import's outcome. */
  syncAfter: boolean;
}

/**
 * The press of the main button: null when a watch-only key or a secret is missing or not
 * recognised (nothing is sent and nothing is said), else the values for the page. Title and
 * description go as typed; keys trimmed.
 */
export function planWalletSubmit(input: WalletFormInput): WalletSubmitPlan | null {
  const { mode, kind, title, description } = input;
  if (mode === "edit") return { values: { title, description }, syncAfter: false };
  const secret = input.secret.trim();
  const publicKey = input.publicKey.trim();
  if (kind === "watch" && (publicKey === "" || detectPublicKeyScheme(publicKey) === null)) return null;
  if (kind === "import" && (secret === "" || detectSecretScheme(secret) === null)) return null;
  const values: WalletSaveValues = {
    title,
    description,
    mode: kind,
    keyScheme: kind === "derived" ? input.chosenScheme : (input.detectedScheme ?? input.chosenScheme),
  };
  if (kind === "import") values.base58Secret = secret;
  if (kind === "watch") values.publicKey = publicKey;
  return { values, syncAfter: kind === "import" };
}
