export type KeyKind = "hex64" | "password";
export type PolicyRule = "minLength" | "noSpaces" | "upper" | "lower" | "digit" | "special";

export function isHexKey(value: string): boolean {
  return /^[0-9a-f]{64}$/.test(value.trim().toLowerCase());
}

export function keyKind(value: string): KeyKind {
  return isHexKey(value) ? "hex64" : "password";
}

/** The first password rule the trimmed text breaks, or null. Only ASCII counts as letter or digit. */
export function checkPasswordPolicy(value: string): PolicyRule | null {
  const v = value.trim();
  if ([...v].length < 8) return "minLength";
  if (/\s/.test(v)) return "noSpaces";
  if (!/[A-Z]/.test(v)) return "upper";
  if (!/[a-z]/.test(v)) return "lower";
  if (!/[0-9]/.test(v)) return "digit";
  if (!/[^A-Za-z0-9]/.test(v)) return "special";
  return null;
}

/** The translation key of the key field's error, or null when the key may be used. */
export function validateKey(value: string): string | null {
  if (value.trim() === "") return "form.key.required";
  if (isHexKey(value)) return null;
  const rule = checkPasswordPolicy(value);
  return rule ? `form.key.policy.${rule}` : null;
}

type RandomFill = (bytes: Uint8Array<ArrayBuffer>) => Uint8Array<ArrayBuffer>;

export function generateHexKey(random: RandomFill = (b) => crypto.getRandomValues(b)): string {
  const bytes = random(new Uint8Array(32));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}
