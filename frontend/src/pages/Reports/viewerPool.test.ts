import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

// The viewer element, recording what it is asked and whether it was in the document then.
const calls: [string, boolean][] = [];
let flushed: Promise<unknown> = Promise.resolve();
class FakeViewer extends HTMLElement {
  private note(name: string) {
    calls.push([name, this.isConnected]);
  }
  load() {
    this.note("load");
    return Promise.resolve();
  }
  restore() {
    this.note("restore");
    return Promise.resolve();
  }
  flush() {
    this.note("flush");
    return flushed;
  }
  eject() {
    this.note("eject");
    return Promise.resolve();
  }
  delete() {
    this.note("delete");
    return Promise.resolve();
  }
}

function engine() {
  const table = { delete: vi.fn(async () => {}) };
  return { table: vi.fn(async () => table), made: table };
}

async function freshPool() {
  vi.resetModules();
  return import("./viewerPool");
}

describe("viewer rehearsal", () => {
  beforeAll(() => customElements.define("perspective-viewer", FakeViewer));
  beforeEach(() => {
    calls.length = 0;
    flushed = Promise.resolve();
  });
  afterEach(() => document.body.replaceChildren());

  it("draws the view once out of sight, and the first visit takes that viewer emptied", async () => {
    const { rehearseViewer, takeViewer } = await freshPool();
    const sample = engine();
    const config = { group_by: ["symbol"] };
    const restore = vi.spyOn(FakeViewer.prototype, "restore");

    await rehearseViewer(Promise.resolve(sample), config);
    await rehearseViewer(Promise.resolve(sample), config);
    expect(sample.table).toHaveBeenCalledTimes(1);
    // Drawn in the document, emptied, then taken out of it with its made-up table gone.
    expect(calls).toEqual([
      ["load", true],
      ["restore", true],
      ["flush", true],
      ["eject", false],
    ]);
    expect(restore).toHaveBeenCalledWith(config);
    expect(sample.made.delete).toHaveBeenCalled();
    expect(document.querySelector("perspective-viewer")).toBeNull();

    const first = takeViewer();
    const second = takeViewer();
    expect(first).toBeInstanceOf(FakeViewer);
    expect(calls.filter(([name]) => name === "delete")).toEqual([]);
    expect(second).not.toBe(first);
    restore.mockRestore();
  });

  it("gives way to a visit during the rehearsal: out of the document at once, and never handed on", async () => {
    const { rehearseViewer, takeViewer } = await freshPool();
    let drawn: () => void = () => {};
    flushed = new Promise<void>((resolve) => (drawn = resolve));
    const sample = engine();
    const rehearsal = rehearseViewer(Promise.resolve(sample), {});
    await vi.waitFor(() => expect(calls.map(([name]) => name)).toContain("flush"));
    const rehearsed = document.querySelector("perspective-viewer");
    expect(rehearsed).not.toBeNull();

    const visit = takeViewer();
    expect(visit).not.toBe(rehearsed);
    expect(document.querySelector("perspective-viewer")).toBeNull();
    drawn();
    await rehearsal;
    expect(calls.at(-1)).toEqual(["delete", false]);
    expect(sample.made.delete).toHaveBeenCalled();
    expect(takeViewer()).not.toBe(rehearsed);
  });

  it("hands a visit the viewer it made before drawing anything, and makes no table then", async () => {
    const { rehearseViewer, takeViewer } = await freshPool();
    const sample = engine();
    let started: (made: typeof sample) => void = () => {};
    const rehearsal = rehearseViewer(new Promise((resolve) => (started = resolve)), {});
    await vi.waitFor(() => expect(document.querySelector("perspective-viewer")).not.toBeNull());
    const made = document.querySelector("perspective-viewer");

    expect(takeViewer()).toBe(made);
    expect(made!.isConnected).toBe(false);
    started(sample);
    await rehearsal;
    expect(calls).toEqual([]);
    expect(sample.table).not.toHaveBeenCalled();
    expect(takeViewer()).not.toBe(made);
  });
});
