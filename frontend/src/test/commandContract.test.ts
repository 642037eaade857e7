import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, expect, it } from "vitest";
import { BACK_END_PREFIXES } from "../lib/errors";
import {
  backEndCommands,
  backEndCommandsOf,
  backEndPrefixes,
  backEndPrefixesOf,
  contractFaults,
  pageCommands,
  prefixFaults,
  type ArgumentKey,
  type CommandKeys,
} from "./commandContract";

const SRC = dirname(import.meta.dirname);
// The command driver of the build: `make test` names it (and a driver named but missing fails);
// a front-end run of its own takes the default build folder's, if there is one.
const NAMED = process.env.PELMOR_INVOKE;
const DRIVER = NAMED ?? join(SRC, "..", "..", "build", "pelmor-invoke");

// Read once: a type-checker over the commands' files takes a second or two.
let page: CommandKeys | undefined;
const thePage = () => (page ??= pageCommands(SRC));

const keys = (...list: [string, boolean][]) => list.map(([key, required]) => ({ key, required }));
const withMembers = (key: string, required: boolean, members: ArgumentKey[]): ArgumentKey => ({ key, required, members });
const NO_DRIVER = NAMED === undefined && !existsSync(DRIVER);

describe("the page's commands and the back end's command table", () => {
  it.skipIf(NO_DRIVER)("name the same commands with the same argument keys and record members", () => {
    const backEnd = backEndCommandsOf(DRIVER);
    expect(backEnd.size).toBeGreaterThan(40);
    expect(contractFaults(thePage(), backEnd)).toEqual([]);
  });

  it.skipIf(NO_DRIVER)("read the same error prefixes as the back end writes", () => {
    const backEnd = backEndPrefixesOf(DRIVER);
    expect(backEnd.size).toBeGreaterThan(20);
    expect(prefixFaults(BACK_END_PREFIXES, backEnd)).toEqual([]);
  });

  it("reads the page's side from its types: intersections, optional keys, no arguments, no plugin operations", () => {
    const page = thePage();
    expect(page.get("mint_update")).toEqual(keys(["id", true], ["symbol", true], ["address", true], ["decimals", true]));
    expect(page.get("get_accounts")).toEqual(
      keys(["walletId", true], ["filter", true], ["offset", false], ["limit", false], ["search", false]),
    );
    expect(page.get("logout")).toEqual([]);
    // Record arguments with their members, those of a list of records among them.
    expect(page.get("create_account")).toEqual([withMembers("input", true, keys(["walletId", true], ["mint", true], ["program", false]))]);
    expect(page.get("mint_import_json")).toEqual([
      withMembers("payload", true, [
        { key: "version", required: true },
        { key: "cluster", required: true },
        withMembers("mints", true, keys(["symbol", true], ["address", true], ["decimals", true])),
      ]),
    ]);
    expect(page.get("mint_mint_to_existing")?.[0]?.members?.find((m) => m.key === "recipient_owner")).toEqual({ key: "recipient_owner", required: false });
    expect([...page.keys()].filter((name) => name.startsWith("plugin:"))).toEqual([]);
    expect(page.size).toBeGreaterThan(40);
  });

  it("reads the back end's side from the driver's lines", () => {
    const lines = [
      '{"command":"logout","args":[]}',
      '{"command":"get_sol_balance_cmd","args":[{"key":"pubkey","required":true}]}',
      '{"command":"create_account","args":[{"key":"input","required":true,"members":[{"key":"mint","required":true}]}]}',
      "",
    ];
    expect(backEndCommands(lines.join("\n"))).toEqual(
      new Map([
        ["logout", []],
        ["get_sol_balance_cmd", keys(["pubkey", true])],
        ["create_account", [withMembers("input", true, keys(["mint", true]))]],
      ]),
    );
    expect(backEndPrefixes('{"name":"send","text":"send: "}\n')).toEqual(new Map([["send", "send: "]]));
  });

  const TRANSFER_INPUT = keys(["mint", true], ["amount_ui", true], ["program", false]);
  const ROWS = keys(["symbol", true], ["address", true]);
  const BACK_END: CommandKeys = new Map([
    ["mint_update", keys(["id", true], ["symbol", true], ["decimals", true])],
    ["list_transactions", keys(["limit", false], ["offset", false])],
    ["pool_prepare", keys(["input", true])],
    ["account_transfer_tokens", [withMembers("input", true, TRANSFER_INPUT)]],
    ["mint_import_json", [withMembers("payload", true, [{ key: "version", required: true }, withMembers("mints", true, ROWS)])]],
    ["config_set", keys(["key", true], ["value", true])],
  ]);
  const transfer = (members: ArgumentKey[]): CommandKeys => new Map([["account_transfer_tokens", [withMembers("input", true, members)]]]);
  const mintImport = (rows: ArgumentKey[]): CommandKeys =>
    new Map([["mint_import_json", [withMembers("payload", true, [{ key: "version", required: true }, withMembers("mints", true, rows)])]]]);
  it.each<[string, CommandKeys, string[]]>([
    ["the same keys, and back-end commands the page does not call", new Map([["mint_update", keys(["id", true], ["symbol", true], ["decimals", true])]]), []],
    ["a key the page may leave out that the back end may too", new Map([["list_transactions", keys(["limit", false], ["offset", true])]]), []],
    ["a command the back end lacks", new Map([["mint_remove", keys(["id", true])]]), ["mint_remove: the back end has no such command"]],
    [
      "a renamed key",
      new Map([["mint_update", keys(["id", true], ["symbol", true], ["decimalPlaces", true])]]),
      ["mint_update: the back end takes no argument decimalPlaces", "mint_update: the page declares no argument decimals"],
    ],
    [
      "a required key the page may leave out",
      new Map([["mint_update", keys(["id", true], ["symbol", false], ["decimals", true])]]),
      ["mint_update: the back end requires symbol, which the page may leave out"],
    ],
    ["an optional key the page does not declare", new Map([["list_transactions", keys(["limit", false])]]), ["list_transactions: the page declares no argument offset"]],
    ["the same members of a record", transfer(TRANSFER_INPUT), []],
    [
      "a member renamed on the page",
      transfer(keys(["mint", true], ["amountUi", true], ["program", false])),
      ["account_transfer_tokens: the back end takes no member input.amountUi", "account_transfer_tokens: the page declares no member input.amount_ui"],
    ],
    [
      "a required member the page may leave out",
      transfer(keys(["mint", true], ["amount_ui", false], ["program", false])),
      ["account_transfer_tokens: the back end requires input.amount_ui, which the page may leave out"],
    ],
    ["an optional member the page does not declare", transfer(keys(["mint", true], ["amount_ui", true])), ["account_transfer_tokens: the page declares no member input.program"]],
    [
      "a record the page declares no members of",
      new Map([["account_transfer_tokens", keys(["input", true])]]),
      ["account_transfer_tokens: the back end reads the members of input, which the page declares none of"],
    ],
    ["a member renamed in a list of records", mintImport(keys(["symbol", true], ["mint", true])), [
      "mint_import_json: the back end takes no member payload.mints.mint",
      "mint_import_json: the page declares no member payload.mints.address",
    ]],
    ["members of a value the back end takes as it comes", new Map([["config_set", [{ key: "key", required: true }, withMembers("value", true, keys(["a", true]))]]]), []],
  ])("finds %s", (_name, page, faults) => {
    expect(contractFaults(page, BACK_END)).toEqual(faults);
  });

  const PREFIXES = new Map([
    ["send", "send: "],
    ["unreadableAccount", "the account {key} could not be read: "],
  ]);
  it.each<[string, Record<string, string>, string[]]>([
    ["the same prefixes", { send: "send: ", unreadableAccount: "the account {key} could not be read: " }, []],
    [
      "a prefix renamed on the page",
      { send: "sent: ", unreadableAccount: "the account {key} could not be read: " },
      ['send: the page reads "sent: ", the back end writes "send: "'],
    ],
    [
      "a prefix the back end does not write, and one the page does not read",
      { send: "send: ", rent: "rent: " },
      ["rent: the back end writes no such prefix", 'unreadableAccount: the page does not read the back end\'s "the account {key} could not be read: "'],
    ],
  ])("finds in the error prefixes %s", (_name, page, faults) => {
    expect(prefixFaults(page, PREFIXES)).toEqual(faults);
  });
});
