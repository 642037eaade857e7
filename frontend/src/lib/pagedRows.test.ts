import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../test/deferred";
import { KEPT_PAGES_AROUND, PagedRows, pagesOf, SETTLE_MS } from "./pagedRows";

describe("pagesOf", () => {
  it.each([
    { first: 0, last: 10, want: [0] },
    { first: 0, last: 11, want: [0, 1] },
    { first: 9, last: 21, want: [0, 1, 2] },
    { first: 20, last: 30, want: [2] },
    { first: 5, last: 5, want: [] },
    { first: 7, last: 3, want: [] },
  ])("rows $first to $last of pages of 10", ({ first, last, want }) => {
    expect(pagesOf(first, last, 10)).toEqual(want);
  });
});

// A back end of `total` numbered rows whose answers the test releases one by one.
function backEnd(total: number) {
  const rows = Array.from({ length: total }, (_, i) => i);
  const pending: { offset: number; limit: number; answer: ReturnType<typeof deferred<number[]>> }[] = [];
  const read = vi.fn((offset: number, limit: number) => {
    const answer = deferred<number[]>();
    pending.push({ offset, limit, answer });
    return answer.promise;
  });
  const release = async (offset: number) => {
    const i = pending.findIndex((p) => p.offset === offset);
    const [p] = pending.splice(i, 1);
    p!.answer.resolve(rows.slice(p!.offset, p!.offset + p!.limit));
    await Promise.resolve();
    await Promise.resolve();
  };
  return { rows, read, pending, release };
}

describe("PagedRows", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("asks for the pages that the shown rows lack in one read, one read at a time, and holds the answers in place", async () => {
    vi.useFakeTimers();
    const back = backEnd(1000);
    const changed = vi.fn();
    const list = new PagedRows(1000, back.rows.slice(0, 10), back.read, changed, undefined, 10);
    expect(list.total).toBe(1000);
    expect(list.itemAt(9)).toBe(9);
    expect(list.itemAt(10)).toBeUndefined();

    list.show(5, 25);
    list.show(8, 28); // the same pages while they are read: no second request
    list.show(8, 38); // one more while the first read is under way: read after it
    expect(back.read.mock.calls).toEqual([[10, 20]]);
    await back.release(10);
    expect(changed).toHaveBeenCalledTimes(1);
    expect([list.itemAt(10), list.itemAt(25), list.itemAt(29)]).toEqual([10, 25, 29]);
    expect(back.read.mock.calls).toEqual([
      [10, 20],
      [30, 10],
    ]);
    await back.release(30);
    expect(list.itemAt(35)).toBe(35);

    // Rows beyond the end are never asked for.
    list.show(990, 1200);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    expect(back.read.mock.calls.at(-1)).toEqual([990, 10]);
  });

  it("reads only where a long scroll comes to rest, and keeps no page it passed", async () => {
    vi.useFakeTimers();
    const back = backEnd(100_000);
    const changed = vi.fn();
    const list = new PagedRows(100_000, back.rows.slice(0, 10), back.read, changed, undefined, 10);
    // A little scroll from the top: the next page is read at once.
    list.show(5, 15);
    expect(back.read.mock.calls).toEqual([[10, 10]]);
    // Then a drag of the scroll bar: a new window every frame, while that read is under way.
    for (let first = 50; first < 99_970; first += 700) {
      list.show(first, first + 30);
      await vi.advanceTimersByTimeAsync(16);
    }
    // The page read before the drag arrives after it went on: it is not kept.
    await back.release(10);
    expect(changed).not.toHaveBeenCalled();
    expect(list.itemAt(15)).toBeUndefined();
    list.show(99_975, 100_000);
    await vi.advanceTimersByTimeAsync(SETTLE_MS - 1);
    expect(back.read.mock.calls).toHaveLength(1);
    // The grid fills its rows meanwhile: the same pages, no new wait.
    list.show(99_970, 100_000);
    await vi.advanceTimersByTimeAsync(1);
    // The pages where it rests, in one read, and no other.
    expect(back.read.mock.calls).toEqual([
      [10, 10],
      [99_970, 30],
    ]);
    await back.release(99_970);
    expect(back.pending).toEqual([]);
    expect(changed).toHaveBeenCalledTimes(1);
    expect([list.itemAt(99_970), list.itemAt(99_999)]).toEqual([99_970, 99_999]);
    expect(list.heldRows).toBe(30);
  });

  it("lets go of pages far from those shown, so what it holds stays bounded however far it scrolls", async () => {
    vi.useFakeTimers();
    const back = backEnd(100_000);
    const list = new PagedRows(100_000, back.rows.slice(0, 10), back.read, () => {}, undefined, 10);
    for (let first = 0; first < 100_000; first += 500) {
      list.show(first, first + 30);
      await vi.advanceTimersByTimeAsync(SETTLE_MS);
      while (back.pending.length > 0) await back.release(back.pending[0]!.offset);
      expect(list.itemAt(first + 29)).toBe(first + 29);
      expect(list.heldRows).toBeLessThanOrEqual((2 * KEPT_PAGES_AROUND + 4) * 10);
    }
    // A page let go is read again when it is shown again.
    expect(list.itemAt(0)).toBeUndefined();
    const before = back.read.mock.calls.length;
    list.show(0, 5);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    expect(back.read.mock.calls.length).toBe(before + 1);
  });

  it("ends the list where a short answer ends it", async () => {
    const back = backEnd(25);
    const list = new PagedRows(40, back.rows.slice(0, 10), back.read, () => {}, undefined, 10);
    list.show(10, 40);
    await back.release(10);
    expect(list.total).toBe(25);
    expect([list.itemAt(24), list.itemAt(25)]).toEqual([24, undefined]);
    // A first page shorter than a page is the whole list.
    expect(new PagedRows(40, [1, 2], back.read, () => {}, undefined, 10).total).toBe(2);
  });

  it("reports a failed read and asks again when the rows are shown again; drops answers after close", async () => {
    const failures: unknown[] = [];
    let fail = true;
    const read = vi.fn((offset: number) => (fail ? Promise.reject("database is locked") : Promise.resolve([offset])));
    const changed = vi.fn();
    const list = new PagedRows(100, [0], read, changed, (e) => failures.push(e), 1);
    list.show(1, 2);
    await vi.waitFor(() => expect(failures).toEqual(["database is locked"]));
    expect(list.itemAt(1)).toBeUndefined();
    // Not asked again while the grid stays: only once it shows the rows again.
    expect(read).toHaveBeenCalledTimes(1);
    fail = false;
    list.show(1, 2);
    await vi.waitFor(() => expect(list.itemAt(1)).toBe(1));

    list.show(2, 3);
    list.close();
    await Promise.resolve();
    await Promise.resolve();
    expect(list.itemAt(2)).toBeUndefined();
    expect(changed).toHaveBeenCalledTimes(1);
    list.show(3, 4);
    expect(read).toHaveBeenCalledTimes(3);
  });
});
