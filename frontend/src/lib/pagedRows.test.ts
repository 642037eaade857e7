import { describe, expect, it, vi } from "vitest";
import { deferred } from "../test/deferred";
import { KEPT_PAGES_AROUND, PagedRows, pagesOf } from "./pagedRows";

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
  it("asks once for each page that the shown rows lack, and holds the answers in place", async () => {
    const back = backEnd(1000);
    const changed = vi.fn();
    const list = new PagedRows(1000, back.rows.slice(0, 10), back.read, changed, undefined, 10);
    expect(list.total).toBe(1000);
    expect(list.itemAt(9)).toBe(9);
    expect(list.itemAt(10)).toBeUndefined();

    list.show(5, 25);
    list.show(8, 28); // the same pages while they are read: no second request
    expect(back.read.mock.calls).toEqual([
      [10, 10],
      [20, 10],
    ]);
    await back.release(20);
    expect(changed).toHaveBeenCalledTimes(1);
    expect(list.itemAt(25)).toBe(25);
    expect(list.itemAt(15)).toBeUndefined();
    await back.release(10);
    expect([list.itemAt(10), list.itemAt(19)]).toEqual([10, 19]);

    // Rows beyond the end are never asked for.
    list.show(990, 1200);
    expect(back.read.mock.calls.at(-1)).toEqual([990, 10]);
  });

  it("lets go of pages far from those shown, so what it holds stays bounded however far it scrolls", async () => {
    const back = backEnd(100_000);
    const list = new PagedRows(100_000, back.rows.slice(0, 10), back.read, () => {}, undefined, 10);
    for (let first = 0; first < 100_000; first += 500) {
      list.show(first, first + 30);
      while (back.pending.length > 0) await back.release(back.pending[0]!.offset);
      expect(list.itemAt(first + 29)).toBe(first + 29);
      expect(list.heldRows).toBeLessThanOrEqual((2 * KEPT_PAGES_AROUND + 4) * 10);
    }
    // A page let go is read again when it is shown again.
    expect(list.itemAt(0)).toBeUndefined();
    const before = back.read.mock.calls.length;
    list.show(0, 5);
    expect(back.read.mock.calls.length).toBe(before + 1);
  });

  it("ends the list where a short answer ends it", async () => {
    const back = backEnd(25);
    const list = new PagedRows(40, back.rows.slice(0, 10), back.read, () => {}, undefined, 10);
    list.show(10, 40);
    await back.release(20);
    expect(list.total).toBe(25);
    // A first page shorter than a page is the whole list.
    expect(new PagedRows(40, [1, 2], back.read, () => {}, undefined, 10).total).toBe(2);
  });

  it("reports a failed read and asks again when the rows are shown again; drops answers after close", async () => {
    const failures: unknown[] = [];
    let fail = true;
    const read = vi.fn((offset: number) => (fail ? Promise.reject("database is locked") : Promise.resolve([offset])));
    const changed = vi.fn();
    const list = new PagedRows(100, [0], read, changed, (e) => failures.push(e), 1);
    list.show(5, 6);
    await vi.waitFor(() => expect(failures).toEqual(["database is locked"]));
    expect(list.itemAt(5)).toBeUndefined();
    fail = false;
    list.show(5, 6);
    await vi.waitFor(() => expect(list.itemAt(5)).toBe(5));

    list.show(7, 8);
    list.close();
    await Promise.resolve();
    await Promise.resolve();
    expect(list.itemAt(7)).toBeUndefined();
    expect(changed).toHaveBeenCalledTimes(1);
    list.show(9, 10);
    expect(read).toHaveBeenCalledTimes(3);
  });
});
