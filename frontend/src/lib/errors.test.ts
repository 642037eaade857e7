import { describe, expect, it } from "vitest";
import { errorSummary, errorText, hasDetailsBeyondSummary, isNodeUnreachable } from "./errors";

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
});
