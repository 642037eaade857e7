// The contract between the page and the back end: the commands of shell/commands/ (their names
// and the keys of their arguments, as the page's types declare them) against the back end's
// command table, as `pelmor-invoke --command-table` prints it. The shell's plugin operations
// ("plugin:…") have tables of their own in the shell and are left out.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import ts from "typescript";

/** One argument of a command: its key and whether it must be given. */
export interface ArgumentKey {
  key: string;
  required: boolean;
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
    found.set(
      command.name,
      checker.getPropertiesOfType(checker.getTypeOfSymbol(args)).map((arg) => ({
        key: arg.name,
        required: (arg.flags & ts.SymbolFlags.Optional) === 0,
      })),
    );
  }
  return found;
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
 * key on one side only, or a key the back end requires that the page may leave out. The back
 * end's commands that the page does not call are no fault.
 */
export function contractFaults(page: CommandKeys, backEnd: CommandKeys): string[] {
  const faults: string[] = [];
  for (const [name, pageArgs] of page) {
    const backEndArgs = backEnd.get(name);
    if (backEndArgs === undefined) {
      faults.push(`${name}: the back end has no such command`);
      continue;
    }
    const theirs = new Map(backEndArgs.map((a) => [a.key, a]));
    const ours = new Map(pageArgs.map((a) => [a.key, a]));
    for (const { key } of pageArgs) {
      if (!theirs.has(key)) faults.push(`${name}: the back end takes no argument ${key}`);
    }
    for (const { key, required } of backEndArgs) {
      const mine = ours.get(key);
      if (mine === undefined) faults.push(`${name}: the page declares no argument ${key}`);
      else if (required && !mine.required) faults.push(`${name}: the back end requires ${key}, which the page may leave out`);
    }
  }
  return faults;
}
