// The typed bridge: every command and plugin operation the page calls, with the shape of its
// arguments and the decoder that narrows its answer, and every event it follows. Each domain's
// commands are declared in its own file beside this one; this file joins them.
import { rawEmit, rawInvoke, rawListen } from "../bridge";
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
  const answer = await rawInvoke(cmd, args[0] ?? {});
  try {
    return answers[cmd](answer);
  } catch (e) {
    const why = e instanceof DecodeError ? `: ${e.message}` : "";
    throw new Error(`Unexpected answer of ${cmd}${why}`, { cause: e });
  }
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
