import { describe, expect, it } from "vitest";
import { stringifyInPieces } from "./slicedJson";

const nodes = [...Array(450)].map((_, i) => ({
  id: `ta:${i}`,
  position: { x: i * 230, y: 180 },
  data: { kind: "tokenAccount", label: i % 7 === 0 ? "« ünïcode \u2028 \"quoted\" »" : `A${i}`, gone: undefined },
  style: {},
}));

describe("stringifyInPieces", () => {
  it.each<[string, unknown]>([
    ["a snapshot of long lists", { topology: { nodes, edges: nodes.map((n) => ({ id: n.id, source: "w", target: n.id })), mints: [], edgeType: "default", viewport: { x: 1, y: 2, zoom: 0.5 } } }],
    ["members JSON leaves out and list entries it writes as null", { a: undefined, f: () => 1, b: [undefined, () => 2, null, 3], c: { d: undefined }, e: [] }],
    ["values with their own JSON form", { when: new Date(0), list: [new Date(1)], custom: { toJSON: () => ({ shown: true }) } }],
    ["a list longer than a slice, nested deeper than the opened levels", { deep: { deeper: { deepest: nodes } } }],
    ["plain values at the top", [null, 0, "text", true, [[1, [2]]]]],
    ["null", null],
  ])("writes %s as JSON.stringify does", async (_, value) => {
    const text = JSON.stringify(value);
    const pieces = await stringifyInPieces(value, { pause: async () => {}, pieceChars: 4000 });
    expect(pieces.join("")).toBe(text);
    // Every piece but the last reaches the length asked for.
    for (const piece of pieces.slice(0, -1)) expect(piece.length).toBeGreaterThanOrEqual(4000);
    if (text.length < 4000) expect(pieces).toEqual([text]);
  });

  it("gives the thread back whenever a task has written for its budget, and only then", async () => {
    let clock = 0;
    const pauses: number[] = [];
    // Every look at the clock finds 3 ms more: a budget of 8 ms is spent after three slices.
    const now = () => (clock += 3);
    const pieces = await stringifyInPieces({ topology: { nodes } }, { budgetMs: 8, now, pause: async () => void pauses.push(clock) });
    expect(pieces.join("")).toBe(JSON.stringify({ topology: { nodes } }));
    // Five slices of at most 100 nodes: one pause after the third looks at the clock.
    expect(pauses).toHaveLength(1);
    const none: number[] = [];
    await stringifyInPieces({ topology: { nodes } }, { budgetMs: 1000, now, pause: async () => void none.push(clock) });
    expect(none).toEqual([]);
  });
});
