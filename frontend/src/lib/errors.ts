/**
 * The one text for a rejection reason. The back end and the shell reject with plain texts; the
 * page's own code rejects with Errors; anything else (never sent today) is shown as JSON.
 */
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
