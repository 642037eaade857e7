// Page-wide state lives in zustand stores made here, and only here, so that every test starts
// from the same state: `resetStores()` (called after each test by vitest.setup.ts) puts each
// store back to the state it was created with.
//
//   export const counterStore = createStore<Counter>((set) => ({ n: 0, bump: () => set((s) => ({ n: s.n + 1 })) }));
//   const n = useStore(counterStore, (s) => s.n);              // in a component
//   counterStore.getState().bump();                            // elsewhere
//
// Never put a secret (seed phrase, secret key, password) in a store: stores outlive the element
// that showed it.
import { createStore as createZustandStore, type StateCreator, type StoreApi } from "zustand/vanilla";

const resets = new Set<() => void>();

export function createStore<T>(init: StateCreator<T, [], []>): StoreApi<T> {
  const store = createZustandStore<T>()(init);
  const initial = store.getInitialState();
  resets.add(() => store.setState(initial, true));
  return store;
}

export function resetStores(): void {
  for (const reset of resets) reset();
}
