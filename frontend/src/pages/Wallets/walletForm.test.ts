import { describe, expect, it } from "vitest";
import { detectedSchemeFor, planWalletSubmit, type WalletFormInput } from "./walletForm";

const SECRET = "3".repeat(88);
const PUBKEY = "So11111111111111111111111111111111111111112";
const EVM_ADDRESS = "0x" + "ab".repeat(20);

const form = (over: Partial<WalletFormInput>): WalletFormInput => ({
  mode: "create",
  kind: "derived",
  title: " My wallet ",
  description: "",
  secret: "",
  publicKey: "",
  chosenScheme: "solana_ed25519",
  detectedScheme: null,
  ...over,
});

describe("detectedSchemeFor", () => {
  it.each([
    ["watch", PUBKEY, "", "solana_ed25519"],
    ["watch", EVM_ADDRESS, SECRET, "evm_secp256k1"],
    ["import", PUBKEY, SECRET, "solana_ed25519"],
    ["import", "", "short", null],
    ["derived", PUBKEY, SECRET, null],
  ] as const)("kind %s", (kind, publicKey, secret, want) => {
    expect(detectedSchemeFor(kind, publicKey, secret)).toBe(want);
  });
});

describe("planWalletSubmit", () => {
  it.each([
    ["watch without a key", form({ kind: "watch", publicKey: "  " })],
    ["watch with a key of 31 characters", form({ kind: "watch", publicKey: "A".repeat(31) })],
    ["import without a secret", form({ kind: "import" })],
    ["import with 39 characters", form({ kind: "import", secret: "A".repeat(39) })],
  ])("sends nothing for %s", (_name, input) => {
    expect(planWalletSubmit(input)).toBeNull();
  });

  it.each([
    [
      "a derived EVM wallet, title as typed",
      form({ chosenScheme: "evm_secp256k1" }),
      { values: { title: " My wallet ", description: "", mode: "derived", keyScheme: "evm_secp256k1" }, syncAfter: false },
    ],
    [
      "an import, secret trimmed, then the full sync",
      form({ kind: "import", secret: ` ${SECRET}\n`, detectedScheme: "solana_ed25519" }),
      {
        values: { title: " My wallet ", description: "", mode: "import", keyScheme: "solana_ed25519", base58Secret: SECRET },
        syncAfter: true,
      },
    ],
    [
      "an EVM address for watching, sent as detected",
      form({ kind: "watch", publicKey: EVM_ADDRESS, detectedScheme: "evm_secp256k1" }),
      {
        values: { title: " My wallet ", description: "", mode: "watch", keyScheme: "evm_secp256k1", publicKey: EVM_ADDRESS },
        syncAfter: false,
      },
    ],
    [
      "an edit: title and description only",
      form({ mode: "edit", kind: "import", description: "d" }),
      { values: { title: " My wallet ", description: "d" }, syncAfter: false },
    ],
  ])("plans %s", (_name, input, want) => {
    expect(planWalletSubmit(input)).toEqual(want);
  });
});
