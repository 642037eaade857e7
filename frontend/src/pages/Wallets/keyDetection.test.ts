import { describe, expect, it } from "vitest";
import { detectPublicKeyScheme, detectSecretScheme } from "./keyDetection";

const b58 = (n: number, fill = "A") => fill.repeat(n);
const hex = (n: number) => "ab12".repeat(Math.ceil(n / 4)).slice(0, n);

describe("detectPublicKeyScheme", () => {
  it.each([
    ["empty", "", null],
    ["blank", "   ", null],
    ["a real Solana key", "So11111111111111111111111111111111111111112", "solana_ed25519"],
    ["32 base58 characters", b58(32), "solana_ed25519"],
    ["44 base58 characters", b58(44), "solana_ed25519"],
    ["31 base58 characters", b58(31), null],
    ["45 base58 characters", b58(45), null],
    ["with a 0", b58(39) + "0", null],
    ["with an O", b58(39) + "O", null],
    ["with an I", b58(39) + "I", null],
    ["with an l", b58(39) + "l", null],
    ["surrounded by white space", `  ${b58(40)}\n`, "solana_ed25519"],
    ["an EVM address", "0x" + hex(40), "evm_secp256k1"],
    ["an EVM address in capitals", "0x" + hex(40).toUpperCase(), "evm_secp256k1"],
    ["0x and 39 hex digits", "0x" + hex(39), null],
    ["0x and 41 hex digits", "0x" + hex(41), null],
    ["0x and base58 characters", "0x" + b58(40, "z"), null],
    ["an EVM private key", "0x" + hex(64), null],
  ])("%s", (_name, text, want) => {
    expect(detectPublicKeyScheme(text)).toBe(want);
  });
});

describe("detectSecretScheme", () => {
  it.each([
    ["empty", "", null],
    ["39 base58 characters", b58(39), null],
    ["40 base58 characters", b58(40), "solana_ed25519"],
    ["88 base58 characters (a keypair)", b58(88, "3"), "solana_ed25519"],
    ["surrounded by white space", `\t${b58(44)} `, "solana_ed25519"],
    ["with a character outside base58", b58(60) + "+", null],
    ["an EVM private key", "0x" + hex(64), "evm_secp256k1"],
    ["0x and 63 hex digits", "0x" + hex(63), null],
    ["0x and 65 hex digits", "0x" + hex(65), null],
    ["an EVM address", "0x" + hex(40), null],
  ])("%s", (_name, text, want) => {
    expect(detectSecretScheme(text)).toBe(want);
  });
});
