import { describe, expect, it } from "vitest";
import { createStore, resetStores } from "./store";

describe("createStore", () => {
  it("puts every store back to its first state on reset", () => {
    const counter = createStore<{ n: number; bump: () => void }>((set) => ({ n: 0, bump: () => set((s) => ({ n: s.n + 1 })) }));
    const named = createStore<{ name: string | null }>(() => ({ name: null }));
    counter.getState().bump();
    counter.getState().bump();
    named.setState({ name: "x" });
    resetStores();
    expect(counter.getState().n).toBe(0);
    expect(named.getState().name).toBeNull();
    counter.getState().bump();
    expect(counter.getState().n).toBe(1);
  });
});
