/** One text for any rejection reason: the back end rejects with plain texts, the shell with values. */
export function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (typeof reason === "object" && reason !== null && "message" in reason) {
    const message = (reason as { message: unknown }).message;
    if (typeof message === "string") return message;
  }
  try {
    const json = JSON.stringify(reason);
    if (json !== undefined) return json;
  } catch {
    // cyclic or otherwise unserialisable: fall through to the plain form
  }
  return String(reason);
}

/** The message of an Error, else the reason's plain string form. */
export function messageOf(reason: unknown): string {
  return reason instanceof Error ? reason.message : String(reason);
}
