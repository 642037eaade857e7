// The user's arrangement of the graph: where each node stands, and the view's pan and zoom. A
// load lays the records it read over the stored arrangement (or lays them out afresh when none
// is stored), and every later change that moved a node or the view is stored again.
import type { Viewport } from "@xyflow/react";
import { useCallback, useEffect, useRef, useState } from "react";
import { loadTopologySnapshot, saveTopologySnapshotInSlices } from "../../api/topology";
import { errorText } from "../../lib/errors";
import { afterNextPaintOrTimeout } from "../../lib/inFrames";
import type { Box, MintWithSupply, TokenAccount, WalletWithBox } from "../../shell/commands";
import { nextMessage, runInSlices, type SliceTiming } from "../../shell/inSlices";
import {
  buildInitialGraph,
  isSnapshotOf,
  isWholeSnapshot,
  mergeAllTokenAccountsInSlices,
  mergeSnapshotInSlices,
  readSnapshot,
  toSnapshot,
  type Graph,
  type TokenNodesAhead,
  type TopologyNode,
  type TopologySnapshot,
} from "./graph";
import { firstGraphSteps } from "./firstGraph";
import { layoutGraphInSlices } from "./layout";
import { latestWinsWriter } from "./schedule";

/** The records a load read, which the graph is made of. */
export interface Records {
  boxes: Box[];
  wallets: WalletWithBox[];
  accountsByWallet: Map<string, TokenAccount[]>;
  mints: MintWithSupply[];
}

/**
 * The graph of `records`, its nodes where `arrangement` places them (what it does not place is
 * placed beside what it belongs to), or laid out afresh when there is no arrangement; null once
 * `isCurrent` says a later load took over. The token accounts' nodes made `ahead` are used where
 * there are.
 */
export async function arrangeGraph(
  { boxes, wallets, accountsByWallet, mints }: Records,
  arrangement: TopologySnapshot | null,
  isCurrent: () => boolean,
  ahead?: TokenNodesAhead,
): Promise<Graph | null> {
  // At a thousand wallets the steps below take a good part of a second, and the reading of the
  // answers before them tens of milliseconds: they run in tasks of their own, a slice at a time,
  // so the window keeps answering.
  await GRAPH_SLICES.pause();
  if (!isCurrent()) return null;
  if (arrangement !== null) {
    // The nodes are made of the records just read, so their balances are today's.
    const graph = await mergeSnapshotInSlices(arrangement, boxes, wallets, accountsByWallet, mints, GRAPH_SLICES, ahead);
    return isCurrent() ? graph : null;
  }
  const first = ahead && (await runInSlices(firstGraphSteps(boxes, wallets, accountsByWallet, mints, ahead), GRAPH_SLICES));
  if (first) return isCurrent() ? first : null;
  if (!isCurrent()) return null;
  const merged = await mergeAllTokenAccountsInSlices(buildInitialGraph(boxes, wallets), wallets, accountsByWallet, mints, GRAPH_SLICES, ahead);
  if (!isCurrent()) return null;
  const graph = await layoutGraphInSlices(merged, GRAPH_SLICES);
  return isCurrent() ? graph : null;
}

// The graph is made while the loader turns: slices of two frames, each given back through a
// message, which the engine does not hold back as it holds back chained timers (4 ms each).
const GRAPH_SLICES: Required<Pick<SliceTiming, "budgetMs" | "pause">> = { budgetMs: 24, pause: nextMessage };

// The stored text of a snapshot that no longer parses: the view lays its graph out afresh and
// its next write replaces the text, instead of failing every load for good.
const UNREADABLE_SNAPSHOT = "json decode failed for key `topology_cache`";

async function readStoredSnapshot(): Promise<unknown> {
  try {
    return await loadTopologySnapshot();
  } catch (e) {
    if (errorText(e).startsWith(UNREADABLE_SNAPSHOT)) return null;
    throw e;
  }
}

/** A read of the stored arrangement. */
export interface ArrangementRead {
  /** The stored value: null when there is none, or when it no longer parses. */
  value: Promise<unknown>;
  /** The arrangement in the value read, null when it holds none to use. */
  arrangement: (value: unknown) => TopologySnapshot | null;
}

/**
 * Reads the stored arrangement (`read`) and, once `ready` (a first load made the graph), stores
 * `nodes` and `viewport` whenever they differ from what the database holds.
 */
export function useArrangement(ready: boolean, nodes: TopologyNode[], viewport: Viewport | null) {
  // What the database holds, as far as the page knows: what it last wrote, or what a load read
  // while none of its writes was under way. A change that leaves the stored value as it is (the
  // library measuring or selecting nodes, a visit that moved nothing) writes nothing.
  const stored = useRef<TopologySnapshot | null>(null);
  const writes = useRef({ running: 0, ended: 0 });
  // A write sends every node's place, a megabyte at ten thousand nodes: it waits until the frame
  // showing the change has been drawn, and is written to text and handed to the shell a slice
  // at a time, so that no task of the window's thread holds it long.
  const [writer] = useState(() =>
    latestWinsWriter(async ({ nodes, viewport }: { nodes: TopologyNode[]; viewport: Viewport | null }) => {
      if (stored.current !== null && isSnapshotOf(stored.current, nodes, viewport)) return;
      const snapshot = toSnapshot(nodes, viewport);
      stored.current = null;
      writes.current.running++;
      try {
        await saveTopologySnapshotInSlices(snapshot);
        stored.current = snapshot;
      } finally {
        writes.current.running--;
        writes.current.ended++;
      }
    }, (run) => afterNextPaintOrTimeout(run)),
  );

  // Every change after the first load writes the arrangement when it moved a node or the view;
  // a refresh that changed nothing keeps the same list and so writes nothing.
  useEffect(() => {
    if (ready) writer.write({ nodes, viewport });
  }, [ready, nodes, viewport, writer]);

  const read = useCallback((): ArrangementRead => {
    // A read that no write of the page's own crossed finds what the database holds.
    const quiet = writes.current.running === 0;
    const writesEnded = writes.current.ended;
    return {
      value: readStoredSnapshot(),
      arrangement: (value) => {
        const arrangement = value === null ? null : readSnapshot(value);
        if (quiet && writes.current.running === 0 && writes.current.ended === writesEnded) {
          stored.current = arrangement !== null && isWholeSnapshot(value, arrangement) ? arrangement : null;
        }
        return arrangement;
      },
    };
  }, []);

  return { read };
}
