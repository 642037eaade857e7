import { describe, expect, it } from "vitest";
import { errorSummary, errorText, hasDetailsBeyondSummary, isNodeUnreachable, unknownOutcomeSignature } from "./errors";

describe("errorText", () => {
  const cyclic: Record<string, unknown> = { a: 1 };
  cyclic.self = cyclic;

  it.each([
    ["a text", "boom", "boom"],
    ["an empty text", "", ""],
    ["an object with a text message", { message: "x" }, "x"],
    ["an Error", new Error("bad"), "bad"],
    // A page that must show something for it says so itself (the recovery's "Unknown error").
    ["an Error without a message", new Error(""), ""],
    ["an object whose message is a number", { message: 42 }, '{"message":42}'],
    ["a plain object", { code: 7 }, '{"code":7}'],
    ["null", null, "null"],
    ["undefined", undefined, "undefined"],
    ["a cyclic object", cyclic, "[object Object]"],
  ])("%s", (_name, reason, want) => {
    expect(errorText(reason)).toBe(want);
  });

  // The updater's notices say what failed when the reason has no text; the analytics page names
  // its own Errors as String() writes them.
  it.each([
    ["a text, with a fallback", "refused", { fallback: "Failed" }, "refused"],
    ["an empty text, with a fallback", "", { fallback: "Failed" }, "Failed"],
    ["an Error without a message, with a fallback", new Error(""), { fallback: "Failed" }, "Failed"],
    ["a plain object, with a fallback", { code: 7 }, { fallback: "Failed" }, "Failed"],
    ["undefined, with a fallback", undefined, { fallback: "Failed" }, "Failed"],
    ["an Error, named", new TypeError("bad"), { named: true }, "TypeError: bad"],
    ["a text, named", "boom", { named: true }, "boom"],
  ])("%s", (_name, reason, options, want) => {
    expect(errorText(reason, options)).toBe(want);
  });
});

describe("errorSummary", () => {
  it.each([
    ["a text without logs", "Internal error: sign: keypair-pubkey mismatch", "Internal error: sign: keypair-pubkey mismatch"],
    [
      "a refused preflight: the program logs are cut",
      "send tx: RPC response error -32002: the signer is not the mint's freeze authority (x); 2 log messages:\n  a\n  b\n",
      "send tx: RPC response error -32002: the signer is not the mint's freeze authority (x)",
    ],
    ["logs cut to their beginning by the back end", "RPC response error -32002: m; 5000 log messages:\n  l\n… (9 bytes)", "RPC response error -32002: m"],
    ["a text that only mentions logs", "5 log messages were expected", "5 log messages were expected"],
  ])("%s", (_name, text, want) => {
    expect(errorSummary(text)).toBe(want);
    expect(hasDetailsBeyondSummary(text)).toBe(want !== text);
  });
});

describe("isNodeUnreachable", () => {
  it.each([
    ["a refused connection", "rpc get_balance failed: error sending request: Couldn't connect to server", true],
    ["a dropped connection", "error sending request: Empty reply from server", true],
    ["a time-out", "get_token_accounts_by_owner: error sending request: Operation timed out after 30000 milliseconds", true],
    ["a request not sent after a time-out", "not asked: the node did not answer an earlier request in time", true],
    ["a gateway in the node's stead", "HTTP status 502", true],
    ["an answer too large is an answer", "error sending request: response body larger than 1 MiB", false],
    // The aggregator's own failures name its URL: it is no RPC node.
    ["the aggregator", "quote http request failed: error sending request for url (http://127.0.0.1:1/swap/v1/quote)", false],
    ["a node's error", "RPC response error -32602: Invalid param: not a Token mint", false],
    ["a server error", "HTTP status 500", false],
    ["no failure", null, false],
  ])("%s", (_name, reason, want) => {
    expect(isNodeUnreachable(reason)).toBe(want);
  });

  // Behind the back end's own steps, however deep, the node is still told unreachable.
  it.each([
    "Internal error: get_token_accounts_by_owner: error sending request: Connection refused",
    "Internal error: get_token_accounts_by_owner: not asked: the node did not answer an earlier request in time",
    "Internal error: blockhash: error sending request: Connection refused",
    "Internal error: load mints failed: Internal error: HTTP status 503",
    "3 of 9 wallets could not be synchronized: Internal error: RPC error: error sending request: x",
    `order transaction does not match the order: the account ${"1".repeat(32)} could not be read: HTTP status 504`,
  ])("behind the back end's steps: %s", (reason) => {
    expect(isNodeUnreachable(reason)).toBe(true);
  });

  // A node's words, wherever the back end puts them, are no step of its own.
  it.each([
    "RPC response error -32000: error sending request: Connection refused",
    "Internal error: mint info: RPC response error -32000: error sending request: x",
    "1 of 9 wallets could not be synchronized: Internal error: RPC error: RPC response error -32005: HTTP status 502",
    "order transaction does not match the order: the simulation failed: error sending request: x",
    "Internal error: HTTP status 502 from the node",
  ])("a peer's words: %s", (reason) => {
    expect(isNodeUnreachable(reason)).toBe(false);
  });
});

describe("unknownOutcomeSignature", () => {
  const SIG = "3nRTx7oMnW5kqz1a4YBy6Vb9eYJqWz3n8XkR2qA1sTtP9mLcV7dQeFh2GkJ4uW8yZa6BcD5eF7gH9iJ1kL3mN5p";
  const unknown = `outcome unknown for signature ${SIG}: error sending request: Connection refused; look it up before sending again`;

  // The SOL transfer's and the other sending commands' own send step.
  it.each(["send_and_confirm_transaction: ", "send: "])("after %j", (step) => {
    expect(unknownOutcomeSignature(step + unknown)).toBe(SIG);
  });

  // A node's message quoting the phrase is the node's failure, not the back end's unknown outcome;
  // nor is the phrase behind a step that sends nothing, or without the send step.
  it.each([
    `send: RPC response error -32002: ${unknown}`,
    `Internal error: mint info: RPC response error -32603: ${unknown}`,
    `Internal error: get_token_accounts_by_owner: ${unknown}`,
    `Internal error: send: ${unknown}`,
    unknown,
    "send: RPC response error -32002: Transaction simulation failed: Blockhash not found",
    null,
  ])("none in %j", (reason) => {
    expect(unknownOutcomeSignature(reason)).toBeNull();
  });
});
