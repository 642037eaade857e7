// Narrowing of answers and payloads that arrive as `unknown` from the shell.

export type Decoder<T> = (value: unknown) => T;

export class DecodeError extends Error {
  constructor(what: string) {
    super(what);
    this.name = "DecodeError";
  }
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** For commands whose answer carries nothing: whatever comes back is dropped. */
export const nothing: Decoder<null> = () => null;

export const text: Decoder<string> = (value) => {
  if (typeof value !== "string") throw new DecodeError("expected a text");
  return value;
};

export const textOrNull: Decoder<string | null> = (value) =>
  value === null || value === undefined ? null : text(value);

export const bool: Decoder<boolean> = (value) => {
  if (typeof value !== "boolean") throw new DecodeError("expected true or false");
  return value;
};

export const numberOrNull: Decoder<number | null> = (value) => {
  if (value === null || value === undefined) return null;
  if (typeof value !== "number" || !Number.isFinite(value)) throw new DecodeError("expected a number");
  return value;
};

export const anything: Decoder<unknown> = (value) => value;

export function record<T>(fields: { [K in keyof T]: Decoder<T[K]> }): Decoder<T> {
  return (value) => {
    if (!isRecord(value)) throw new DecodeError("expected an object");
    const out: Partial<T> = {};
    for (const key of Object.keys(fields) as (keyof T)[]) {
      try {
        out[key] = fields[key](value[key as string]);
      } catch (e) {
        const why = e instanceof Error ? e.message : String(e);
        throw new DecodeError(`${String(key)}: ${why}`);
      }
    }
    return out as T;
  };
}

export function orNull<T>(decoder: Decoder<T>): Decoder<T | null> {
  return (value) => (value === null || value === undefined ? null : decoder(value));
}

export const number: Decoder<number> = (value) => {
  if (typeof value !== "number" || !Number.isFinite(value)) throw new DecodeError("expected a number");
  return value;
};

export const integer: Decoder<number> = (value) => {
  if (!Number.isInteger(value)) throw new DecodeError("expected a whole number");
  return value as number;
};

/** A text member that the back end may leave out or send as null: "" then. */
export const textOrEmpty: Decoder<string> = (value) => textOrNull(value) ?? "";

export function list<T>(decoder: Decoder<T>): Decoder<T[]> {
  return (value) => {
    if (!Array.isArray(value)) throw new DecodeError("expected a list");
    return value.map((item, index) => {
      try {
        return decoder(item);
      } catch (e) {
        const why = e instanceof Error ? e.message : String(e);
        throw new DecodeError(`[${index}]: ${why}`);
      }
    });
  };
}

/** Every member of an object, each value read by `decoder`, in the object's order. */
export function members<T>(decoder: Decoder<T>): Decoder<[string, T][]> {
  return (value) => {
    if (!isRecord(value)) throw new DecodeError("expected an object");
    return Object.entries(value).map(([key, item]) => {
      try {
        return [key, decoder(item)];
      } catch (e) {
        const why = e instanceof Error ? e.message : String(e);
        throw new DecodeError(`${key}: ${why}`);
      }
    });
  };
}
