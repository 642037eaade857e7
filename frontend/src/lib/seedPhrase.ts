// The words of a seed phrase as the pages count and show them: the phrase trimmed at both ends
// and split at every run of white space, so no empty word appears.

export function seedWords(phrase: string): string[] {
  const trimmed = phrase.trim();
  return trimmed === "" ? [] : trimmed.split(/\s+/);
}
