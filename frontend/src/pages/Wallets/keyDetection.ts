// Which key scheme a typed key looks like, as the wallet dialog shows it while the user types.
// A guess by form only: the back end parses the key and has the last word.
import type { KeyScheme } from "../../shell/commands";

const BASE58 = /^[1-9A-HJ-NP-Za-km-z]+$/;
const EVM_ADDRESS = /^0x[0-9a-fA-F]{40}$/;
const EVM_SECRET = /^0x[0-9a-fA-F]{64}$/;

/** An EVM address ("0x" + 40 hex digits) or a Solana public key (32 to 44 base58 characters). */
export function detectPublicKeyScheme(text: string): KeyScheme | null {
  const key = text.trim();
  if (key === "") return null;
  if (EVM_ADDRESS.test(key)) return "evm_secp256k1";
  if (!key.startsWith("0x") && BASE58.test(key) && key.length >= 32 && key.length <= 44) return "solana_ed25519";
  return null;
}

/** An EVM private key ("0x" + 64 hex digits) or a Solana secret (40 or more base58 characters). */
export function detectSecretScheme(text: string): KeyScheme | null {
  const key = text.trim();
  if (key === "") return null;
  if (EVM_SECRET.test(key)) return "evm_secp256k1";
  if (!key.startsWith("0x") && BASE58.test(key) && key.length >= 40) return "solana_ed25519";
  return null;
}
