// What the page keeps for the window's whole life (a grid rehearsed out of sight, say) is never
// ended by the page itself. A test's document ends long before a window would: it ends these
// first, so that their own timers find them ended instead of firing into a document that is gone.
const kept = new Set<() => void>();

/** Registers `end`, which ends something kept for the window's life; answers a function that unregisters it. */
export function keepForWindow(end: () => void): () => void {
  kept.add(end);
  return () => kept.delete(end);
}

/** Ends everything kept for the window's life. */
export function endKeptForWindow(): void {
  const ends = [...kept];
  kept.clear();
  for (const end of ends) end();
}
