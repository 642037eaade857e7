// The typed bridge: every command and plugin operation the page calls, with the shape of its
// arguments and the decoder that narrows its answer, and every event it follows. Each domain's
// commands are declared in its own file beside this one; this file joins them.
import { stringifyInPieces, type SliceOptions } from "../slicedJson";
import { rawEmit, rawInvoke, rawInvokePieces, rawListen } from "../bridge";
import { DecodeError } from "../decode";
import { accountAnswers, type AccountCommands } from "./accounts";
import { boxAnswers, type BoxCommands } from "./boxes";
import type { AnswerDecoders, NoArgs } from "./contract";
import { payloads, type EventName, type Events } from "./events";
import { mintAnswers, type MintCommands } from "./mints";
import { pluginAnswers, type PluginCommands } from "./plugins";
import { reportAnswers, type ReportCommands } from "./reports";
import { sessionAnswers, type SessionCommands } from "./session";
import { transferAnswers, type TransferCommands } from "./transfers";
import { walletAnswers, type WalletCommands } from "./wallets";

export type * from "./accounts";
export type * from "./boxes";
export type * from "./events";
export type * from "./mints";
export type * from "./plugins";
export type * from "./reports";
export type * from "./session";
export type * from "./transfers";
export type * from "./wallets";

export type Commands = SessionCommands &
  BoxCommands &
  WalletCommands &
  AccountCommands &
  MintCommands &
  TransferCommands &
  ReportCommands &
  PluginCommands;

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]["args"];
export type CommandAnswer<K extends CommandName> = Commands[K]["answer"];

// Answers the page only passes on or ignores (a created row) are not decoded: "nothing" keeps a
// shape change on the back end from failing a command that has already done its work.
const answers: AnswerDecoders<Commands> = {
  ...sessionAnswers,
  ...boxAnswers,
  ...walletAnswers,
  ...accountAnswers,
  ...mintAnswers,
  ...transferAnswers,
  ...reportAnswers,
  ...pluginAnswers,
};

type ArgList<K extends CommandName> = NoArgs extends CommandArgs<K>
  ? [args?: CommandArgs<K>]
  : [args: CommandArgs<K>];

/**
 * Invokes one command. Rejects with the back end's error text (a string) or, when the answer
 * has an unexpected shape, with an Error naming the command but never echoing the answer,
 * which may hold key material.
 */
export async function invoke<K extends CommandName>(
  cmd: K,
  ...args: ArgList<K>
): Promise<CommandAnswer<K>> {
  return decodeAnswer(cmd, await rawInvoke(cmd, args[0] ?? {}));
}

function decodeAnswer<K extends CommandName>(cmd: K, answer: unknown): CommandAnswer<K> {
  try {
    return answers[cmd](answer);
  } catch (e) {
    const why = e instanceof DecodeError ? `: ${e.message}` : "";
    throw new Error(`Unexpected answer of ${cmd}${why}`, { cause: e });
  }
}

declare const argumentsOf: unique symbol;
/** The arguments of command `K` as JSON text in pieces, written by `argumentsText`. */
export type ArgumentsText<K extends CommandName> = readonly string[] & { readonly [argumentsOf]: K };

/**
 * The JSON text of a command's arguments, written a slice at a time (lib/slicedJson): for a
 * value large enough that writing it at once would hold the page's thread.
 */
export async function argumentsText<K extends CommandName>(
  _cmd: K,
  args: CommandArgs<K>,
  options?: SliceOptions,
): Promise<ArgumentsText<K>> {
  return (await stringifyInPieces(args, options)) as unknown as ArgumentsText<K>;
}

/** As `invoke`, with the arguments already written as text; the pieces go out a task apart. */
export async function invokeText<K extends CommandName>(cmd: K, args: ArgumentsText<K>): Promise<CommandAnswer<K>> {
  return decodeAnswer(cmd, await rawInvokePieces(cmd, [...args]));
}

/**
 * Subscribes to one event; answers the function that ends the subscription. A payload of the
 * wrong shape (or none) is dropped rather than handed on half-read.
 */
export function listen<E extends EventName>(
  event: E,
  handler: (payload: Events[E]) => void,
): Promise<() => void> {
  return rawListen(event, (raw) => {
    let payload: Events[E];
    try {
      payload = payloads[event](raw);
    } catch {
      return;
    }
    handler(payload);
  });
}

export function emit<E extends EventName>(event: E, payload: Events[E]): Promise<void> {
  return rawEmit(event, payload);
}
