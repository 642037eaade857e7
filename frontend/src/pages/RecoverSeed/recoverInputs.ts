import { seedWords } from "../../lib/seedPhrase";

export const MIN_SEED_WORDS = 12;

/** The recovery starts only with a title that is not blank and a phrase of at least 12 words. */
export function canStartImport(title: string, seedPhrase: string): boolean {
  return title.trim() !== "" && seedWords(seedPhrase).length >= MIN_SEED_WORDS;
}
