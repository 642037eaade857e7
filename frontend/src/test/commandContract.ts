// The contract between the page and the back end: the commands of shell/commands/ (their names,
// the keys of their arguments and the members of their record arguments, as the page's types
// declare them) against the back end's command table, as `pelmor-invoke --command-table` prints
// it; and the beginnings of the back end's failure texts that the page reads (lib/errors.ts)
// against `pelmor-invoke --error-prefixes`. The shell's plugin operations ("plugin:…") have
// tables of their own in the shell and are left out.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import ts from "typescript";

/**
 * One argument of a command (or one member of a record): its key, whether it must be given, and
 * for a record (or a list of records) its members.
 */
export interface ArgumentKey {
  key: string;
  required: boolean;
  members?: ArgumentKey[];
}

/** Commands by name, each with its arguments. */
export type CommandKeys = Map<string, ArgumentKey[]>;

const PLUGIN_PREFIX = "plugin:";

/**
 * The commands the page declares in `Commands` (shell/commands/index.ts under `srcRoot`), each
 * with the properties of its `args` type: an optional property is one the page may leave out.
 */
export function pageCommands(srcRoot: string): CommandKeys {
  const index = join(srcRoot, "shell", "commands", "index.ts");
  const program = ts.createProgram([index], {
    target: ts.ScriptTarget.ES2022,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    allowImportingTsExtensions: true,
    strict: true,
    noEmit: true,
    skipLibCheck: true,
    lib: ["lib.es2022.d.ts", "lib.dom.d.ts"],
    types: [],
  });
  const checker = program.getTypeChecker();
  const source = program.getSourceFile(index);
  const module = source && checker.getSymbolAtLocation(source);
  const commands = module && checker.getExportsOfModule(module).find((s) => s.name === "Commands");
  if (!commands) throw new Error(`no Commands type exported by ${index}`);
  const found: CommandKeys = new Map();
  for (const command of checker.getPropertiesOfType(checker.getDeclaredTypeOfSymbol(commands))) {
    if (command.name.startsWith(PLUGIN_PREFIX)) continue;
    const args = checker.getTypeOfSymbol(command).getProperty("args");
    if (!args) throw new Error(`the page's command ${command.name} declares no args`);
    found.set(command.name, propertiesOf(checker, checker.getTypeOfSymbol(args), 0));
  }
  return found;
}

// Deeper than any record the page sends: a type that refers to itself ends here.
const DEEPEST_RECORD = 8;

// The properties of an object type, each with its own members when it holds a record (alone, in
// a list, or with null or undefined beside it).
function propertiesOf(checker: ts.TypeChecker, type: ts.Type, depth: number): ArgumentKey[] {
  return checker.getPropertiesOfType(type).map((property) => {
    const key: ArgumentKey = { key: property.name, required: (property.flags & ts.SymbolFlags.Optional) === 0 };
    const members = depth < DEEPEST_RECORD ? membersOf(checker, checker.getTypeOfSymbol(property), depth + 1) : undefined;
    if (members) key.members = members;
    return key;
  });
}

// The members of the record a value of `type` holds, or none for a plain value (a text, a number,
// a choice among texts).
function membersOf(checker: ts.TypeChecker, type: ts.Type, depth: number): ArgumentKey[] | undefined {
  let held = checker.getNonNullableType(type);
  if (checker.isArrayType(held)) {
    const [element] = checker.getTypeArguments(held as ts.TypeReference);
    if (element === undefined) return undefined;
    held = checker.getNonNullableType(element);
  }
  const isRecord = (held.flags & ts.TypeFlags.Object) !== 0 || held.isIntersection();
  if (!isRecord) return undefined;
  const members = propertiesOf(checker, held, depth);
  return members.length > 0 ? members : undefined;
}

/** The back end's commands from the lines of `pelmor-invoke --command-table`. */
export function backEndCommands(lines: string): CommandKeys {
  const found: CommandKeys = new Map();
  for (const line of lines.split("\n")) {
    if (line.trim() === "") continue;
    const { command, args } = JSON.parse(line) as { command: string; args: ArgumentKey[] };
    found.set(command, args);
  }
  return found;
}

/** The back end's table as the command driver at `driver` prints it. */
export function backEndCommandsOf(driver: string): CommandKeys {
  return backEndCommands(execFileSync(driver, ["--command-table"], { encoding: "utf8" }));
}

/**
 * Where the page's commands differ from the back end's: a command the back end does not have, a
 * key (of an argument, or of a member of a record argument, at any depth) on one side only, or
 * one the back end requires that the page may leave out. The back end's commands that the page
 * does not call are no fault, nor members the page's type gives an argument the back end takes
 * as it comes (any JSON value).
 */
export function contractFaults(page: CommandKeys, backEnd: CommandKeys): string[] {
  const faults: string[] = [];
  for (const [name, pageArgs] of page) {
    const backEndArgs = backEnd.get(name);
    if (backEndArgs === undefined) {
      faults.push(`${name}: the back end has no such command`);
      continue;
    }
    compareKeys(pageArgs, backEndArgs, "argument", "", (fault) => faults.push(`${name}: ${fault}`));
  }
  return faults;
}

function compareKeys(ours: ArgumentKey[], theirs: ArgumentKey[], kind: string, path: string, fault: (text: string) => void) {
  const theirsByKey = new Map(theirs.map((a) => [a.key, a]));
  const oursByKey = new Map(ours.map((a) => [a.key, a]));
  for (const { key } of ours) {
    if (!theirsByKey.has(key)) fault(`the back end takes no ${kind} ${path}${key}`);
  }
  for (const { key, required, members } of theirs) {
    const mine = oursByKey.get(key);
    if (mine === undefined) {
      fault(`the page declares no ${kind} ${path}${key}`);
      continue;
    }
    if (required && !mine.required) fault(`the back end requires ${path}${key}, which the page may leave out`);
    if (members === undefined) continue;
    if (mine.members === undefined) fault(`the back end reads the members of ${path}${key}, which the page declares none of`);
    else compareKeys(mine.members, members, "member", `${path}${key}.`, fault);
  }
}

/** The back end's error prefixes by name, from the lines of `pelmor-invoke --error-prefixes`. */
export function backEndPrefixes(lines: string): Map<string, string> {
  const found = new Map<string, string>();
  for (const line of lines.split("\n")) {
    if (line.trim() === "") continue;
    const { name, text } = JSON.parse(line) as { name: string; text: string };
    found.set(name, text);
  }
  return found;
}

/** The back end's error prefixes as the command driver at `driver` prints them. */
export function backEndPrefixesOf(driver: string): Map<string, string> {
  return backEndPrefixes(execFileSync(driver, ["--error-prefixes"], { encoding: "utf8" }));
}

/** Where the prefixes the page reads differ from those the back end writes, both ways. */
export function prefixFaults(page: Readonly<Record<string, string>>, backEnd: Map<string, string>): string[] {
  const faults: string[] = [];
  for (const [name, text] of Object.entries(page)) {
    const theirs = backEnd.get(name);
    if (theirs === undefined) faults.push(`${name}: the back end writes no such prefix`);
    else if (theirs !== text) faults.push(`${name}: the page reads ${JSON.stringify(text)}, the back end writes ${JSON.stringify(theirs)}`);
  }
  for (const [name, text] of backEnd) {
    if (!(name in page)) faults.push(`${name}: the page does not read the back end's ${JSON.stringify(text)}`);
  }
  return faults;
}
