import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, expect, it } from "vitest";
import { backEndCommands, backEndCommandsOf, contractFaults, pageCommands, type CommandKeys } from "./commandContract";

const SRC = dirname(import.meta.dirname);
// The command driver of the build: `make test` names it (and a driver named but missing fails);
// a front-end run of its own takes the default build folder's, if there is one.
const NAMED = process.env.PELMOR_INVOKE;
const DRIVER = NAMED ?? join(SRC, "..", "..", "build", "pelmor-invoke");

// Read once: a type-checker over the commands' files takes a second or two.
let page: CommandKeys | undefined;
const thePage = () => (page ??= pageCommands(SRC));

const keys = (...list: [string, boolean][]) => list.map(([key, required]) => ({ key, required }));

describe("the page's commands and the back end's command table", () => {
  it.skipIf(NAMED === undefined && !existsSync(DRIVER))("name the same commands with the same argument keys", () => {
    const backEnd = backEndCommandsOf(DRIVER);
    expect(backEnd.size).toBeGreaterThan(40);
    expect(contractFaults(thePage(), backEnd)).toEqual([]);
  });

  it("reads the page's side from its types: intersections, optional keys, no arguments, no plugin operations", () => {
    const page = thePage();
    expect(page.get("mint_update")).toEqual(keys(["id", true], ["symbol", true], ["address", true], ["decimals", true]));
    expect(page.get("get_accounts")).toEqual(
      keys(["walletId", true], ["filter", true], ["offset", false], ["limit", false], ["search", false]),
    );
    expect(page.get("logout")).toEqual([]);
    expect([...page.keys()].filter((name) => name.startsWith("plugin:"))).toEqual([]);
    expect(page.size).toBeGreaterThan(40);
  });

  it("reads the back end's side from the driver's lines", () => {
    const lines = ['{"command":"logout","args":[]}', '{"command":"get_sol_balance_cmd","args":[{"key":"pubkey","required":true}]}', ""];
    expect(backEndCommands(lines.join("\n"))).toEqual(
      new Map([
        ["logout", []],
        ["get_sol_balance_cmd", keys(["pubkey", true])],
      ]),
    );
  });

  const BACK_END: CommandKeys = new Map([
    ["mint_update", keys(["id", true], ["symbol", true], ["decimals", true])],
    ["list_transactions", keys(["limit", false], ["offset", false])],
    ["pool_prepare", keys(["input", true])],
  ]);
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
  ])("finds %s", (_name, page, faults) => {
    expect(contractFaults(page, BACK_END)).toEqual(faults);
  });
});
