import { describe, expect, it } from "vitest";
import {
  checkSolTransfer,
  checkTokenTransfer,
  isSolanaAddress,
  parseAmount,
  solAmountWhileTyping,
  solReceiverWhileTyping,
  tokenReceiverWhileTyping,
} from "./transferChecks";

const PAYER = "So11111111111111111111111111111111111111112";
const OTHER = "Vote111111111111111111111111111111111111111";

describe("isSolanaAddress", () => {
  it.each([
    [PAYER, true],
    [`  ${OTHER}\n`, true],
    ["1".repeat(32), true],
    ["1".repeat(44), true],
    ["1".repeat(31), false],
    ["1".repeat(45), false],
    ...["0", "O", "I", "l"].map((c): [string, boolean] => [c + "1".repeat(40), false]),
    ["0x" + "ab".repeat(20), false],
    ["", false],
  ])("%j → %s", (text, ok) => {
    expect(isSolanaAddress(text)).toBe(ok);
  });
});

describe("parseAmount", () => {
  it.each([
    ["0.1", 0.1],
    [" 2 ", 2],
    [".5", 0.5],
    ["1e3", 1000],
    ["-1", -1],
    ["", Number.NaN],
    ["abc", Number.NaN],
    ["0x10", Number.NaN],
    ["Infinity", Number.NaN],
    ["1.2.3", Number.NaN],
  ])("%j → %s", (text, n) => {
    expect(parseAmount(text)).toBe(n);
  });
});

describe("SOL tab while typing", () => {
  it.each([
    ["", PAYER, null],
    ["   ", PAYER, null],
    ["1".repeat(31), PAYER, "errors.invalidFormat"],
    [` ${PAYER} `, PAYER, "errors.receiverSame"],
    [OTHER, PAYER, null],
    [PAYER, null, null],
  ])("receiver %j with payer %s → %s", (text, payer, key) => {
    expect(solReceiverWhileTyping(text, payer)).toBe(key);
  });

  it.each([
    ["", 1, "errors.amountRequired"],
    [" ", null, "errors.amountRequired"],
    ["0", 1, "errors.amountGreaterZero"],
    ["-0.5", 1, "errors.amountGreaterZero"],
    ["x", 1, "errors.amountGreaterZero"],
    ["1.5", 1, "errors.amountExceeds"],
    ["1", 1, null],
    ["1000", null, null],
  ])("amount %j with balance %s → %s", (text, balance, key) => {
    expect(solAmountWhileTyping(text, balance)).toBe(key);
  });
});

describe("checkSolTransfer", () => {
  const form = { payerPublicKey: PAYER as string | null, receiver: OTHER, amount: "0.5", payerBalance: 1 as number | null };
  // The first failure in the page's order wins: sender, receiver, amount, balance.
  it.each([
    [{}, null],
    [{ payerPublicKey: null, receiver: "", amount: "" }, { field: "sender", key: "errors.senderNotFound" }],
    [{ receiver: "  ", amount: "" }, { field: "receiver", key: "errors.receiverRequired" }],
    [{ receiver: "1".repeat(31), amount: "" }, { field: "receiver", key: "errors.receiverInvalid" }],
    [{ receiver: ` ${PAYER}`, amount: "" }, { field: "receiver", key: "errors.receiverSame" }],
    [{ amount: "" }, { field: "amount", key: "errors.amountGreaterZero" }],
    [{ amount: "0" }, { field: "amount", key: "errors.amountGreaterZero" }],
    [{ amount: "2" }, { field: "amount", key: "errors.amountExceeds" }],
    [{ amount: "2", payerBalance: null }, null],
    [{ receiver: ` ${OTHER}\t` }, null],
  ])("%j → %j", (change, failure) => {
    expect(checkSolTransfer({ ...form, ...change })).toEqual(failure);
  });
});

describe("token tab", () => {
  it.each([
    ["", null],
    [OTHER, null],
    ["O" + "1".repeat(40), "errors.receiverInvalid"],
  ])("receiver %j while typing → %s", (text, key) => {
    expect(tokenReceiverWhileTyping(text)).toBe(key);
  });

  const account = { raw_balance: 5_000_000, decimals: 6 };
  const form = { sender: "w-1" as string | null, account: account as typeof account | null, receiver: OTHER, amount: "5" };
  it.each([
    [{}, null],
    [{ sender: null, receiver: "", amount: "" }, { field: "sender", key: "errors.senderNotSelected" }],
    [{ account: null }, { field: "sender", key: "errors.senderNotSelected" }],
    [{ receiver: "", amount: "" }, { field: "receiver", key: "errors.receiverRequired" }],
    [{ receiver: "bad", amount: "" }, { field: "receiver", key: "errors.receiverInvalid" }],
    // The token tab lets a wallet send to itself.
    [{ receiver: PAYER }, null],
    [{ amount: "0" }, { field: "amount", key: "errors.amountGreaterZero" }],
    [{ amount: "" }, { field: "amount", key: "errors.amountGreaterZero" }],
    [{ amount: "5.5" }, { field: "amount", key: "errors.amountExceeds" }],
    [{ amount: "5.000001" }, { field: "amount", key: "errors.amountExceeds" }],
    [{ amount: "0.000001" }, null],
  ])("%j → %j", (change, failure) => {
    expect(checkTokenTransfer({ ...form, ...change })).toEqual(failure);
  });
});
