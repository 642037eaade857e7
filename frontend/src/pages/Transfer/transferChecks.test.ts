import { describe, expect, it } from "vitest";
import {
  checkSolTransfer,
  checkTokenTransfer,
  isSolanaAddress,
  solAmountWhileTyping,
  solPreview,
  solReceiverWhileTyping,
  tokenAmountWhileTyping,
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

  const INVALID = { key: "errors.amountInvalid", values: { example: "1000.5" } };
  it.each([
    ["", 1, { key: "errors.amountRequired" }],
    [" ", null, { key: "errors.amountRequired" }],
    ["0", 1, { key: "errors.amountGreaterZero" }],
    ["-0.5", 1, { key: "errors.amountGreaterZero" }],
    // What the field cannot read is said so, never read some other way (1.0005, -13).
    ["x", 1, INVALID],
    ["1,000.5", null, INVALID],
    ["1e-3", null, INVALID],
    ["0.0000000001", null, { key: "errors.amountDecimals", values: { symbol: "SOL", decimals: 9 } }],
    ["0.00015", null, { key: "errors.amountBelowFee", values: { fee: "0.00015" } }],
    ["1.5", 1, { key: "errors.amountExceeds" }],
    // The whole balance leaves nothing for the network's fee.
    ["1", 1, { key: "errors.amountAndFeeExceed", values: { fee: "0.000005" } }],
    ["0.999996", 1, { key: "errors.amountAndFeeExceed", values: { fee: "0.000005" } }],
    ["0.999995", 1, null],
    ["1000", null, null],
  ])("amount %j with balance %s → %j", (text, balance, message) => {
    expect(solAmountWhileTyping(text, balance)).toEqual(message);
  });

  it("previews what the recipient gets and the fees of a sendable amount", () => {
    expect(solPreview("0.0005")).toEqual({ lamports: 500_000n, received: 350_000n, providerFee: 150_000n, networkFee: 5_000n });
    expect(solPreview("1")).toMatchObject({ received: 999_850_000n });
    expect(solPreview("0.00015")).toBeNull();
    expect(solPreview("1e-3")).toBeNull();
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
    [{ amount: "1" }, { field: "amount", key: "errors.amountAndFeeExceed", values: { fee: "0.000005" } }],
    [{ amount: "0,5" }, { field: "amount", key: "errors.amountInvalid", values: { example: "1000.5" } }],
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

  const account = { raw_balance: 5_000_000, decimals: 6, name: "PEL" };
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
    // Once rounded to 2 and to 0: refused in words before anything is sent.
    [{ amount: "1.5", account: { raw_balance: 5, decimals: 0, name: "ZERO" } }, { field: "amount", key: "errors.amountDecimals", values: { symbol: "ZERO", decimals: 0 } }],
    [{ amount: "0.4", account: { raw_balance: 5, decimals: 0, name: "ZERO" } }, { field: "amount", key: "errors.amountDecimals", values: { symbol: "ZERO", decimals: 0 } }],
    [{ amount: "0.0000001" }, { field: "amount", key: "errors.amountDecimals", values: { symbol: "PEL", decimals: 6 } }],
    [{ amount: "0.05", account: { raw_balance: 5, decimals: 1, name: "ONE" } }, { field: "amount", key: "errors.amountDecimalsOne", values: { symbol: "ONE", decimals: 1 } }],
    [{ amount: "1e3" }, { field: "amount", key: "errors.amountInvalid", values: { example: "1000.5" } }],
  ])("%j → %j", (change, failure) => {
    expect(checkTokenTransfer({ ...form, ...change })).toEqual(failure);
  });

  it("says while typing what cannot be read or sent as typed, and an amount above a known balance", () => {
    expect(tokenAmountWhileTyping("1,5", null)).toMatchObject({ key: "errors.amountInvalid" });
    expect(tokenAmountWhileTyping("1.5", null)).toBeNull();
    expect(tokenAmountWhileTyping("1.5", { raw_balance: 1, decimals: 0, name: "ZERO" })).toMatchObject({ key: "errors.amountDecimals" });
    expect(tokenAmountWhileTyping("99", account)).toEqual({ key: "errors.amountExceeds" });
    expect(tokenAmountWhileTyping("5.000001", account)).toEqual({ key: "errors.amountExceeds" });
    expect(tokenAmountWhileTyping("5", account)).toBeNull();
    // Compared in raw units: 1485.5 of 1485 is above it, however the numbers round.
    expect(tokenAmountWhileTyping("1485.5", { raw_balance: 1485, decimals: 0, name: "TST" })).toMatchObject({ key: "errors.amountDecimals" });
    expect(tokenAmountWhileTyping("1485.5", { raw_balance: 1_485_000_000, decimals: 6, name: "TST" })).toEqual({ key: "errors.amountExceeds" });
    // A balance not known (being read again after a transfer) refuses nothing yet.
    expect(tokenAmountWhileTyping("99", account, false)).toBeNull();
    expect(tokenAmountWhileTyping("0", account)).toBeNull();
  });
});
