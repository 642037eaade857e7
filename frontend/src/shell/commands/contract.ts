// What every domain's part of the command map is made of: a map `name -> {args, answer}` and a
// table of the decoders that narrow each answer.
import type { Decoder } from "../decode";

export type NoArgs = Record<string, never>;
export type TitleDescription = { title: string; description: string };

/** The answers' decoders of a command map, one per command. */
export type AnswerDecoders<C extends { [K in keyof C]: { answer: unknown } }> = {
  [K in keyof C]: Decoder<C[K]["answer"]>;
};
