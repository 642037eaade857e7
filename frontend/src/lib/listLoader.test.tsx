import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { deferred } from "../test/deferred";
import { useEntityDialog, useListLoader } from "./listLoader";

describe("useListLoader", () => {
  it("shows the answer of the latest load, even when an earlier one answers last", async () => {
    const first = deferred<string[]>();
    const second = deferred<string[]>();
    const fetch = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const { result } = renderHook(() => useListLoader(fetch, () => {}));
    expect(result.current.items).toBeNull();
    act(() => void result.current.reload());
    await act(async () => second.resolve(["new"]));
    await act(async () => first.resolve(["old"]));
    expect(result.current.items).toEqual(["new"]);
  });

  it("shows a part handed over before the first answer, the loader again when the rest fails, and never shortens an answer shown", async () => {
    const answers = [deferred<string[]>(), deferred<string[]>(), deferred<string[]>()];
    let call = 0;
    const fetch = (show: (part: string[]) => void) => {
      const answer = answers[call++]!.promise;
      show(["a"]);
      return answer;
    };
    const onError = vi.fn();
    const { result } = renderHook(() => useListLoader(fetch, onError, { keepOnError: true }));
    expect(result.current.items).toEqual(["a"]);
    await act(async () => answers[0]!.reject("database is locked"));
    expect(onError).toHaveBeenCalledWith("database is locked");
    expect(result.current.items).toBeNull();

    act(() => void result.current.reload());
    expect(result.current.items).toEqual(["a"]);
    await act(async () => answers[1]!.resolve(["a", "b"]));
    expect(result.current.items).toEqual(["a", "b"]);
    act(() => void result.current.reload());
    expect(result.current.items).toEqual(["a", "b"]);
    await act(async () => answers[2]!.resolve(["a", "c"]));
    expect(result.current.items).toEqual(["a", "c"]);

    // A part handed over by a load overtaken since, or after its own answer, is not shown.
    const shows: ((part: string[]) => void)[] = [];
    const held = deferred<string[]>();
    const { result: later } = renderHook(() =>
      useListLoader((show: (part: string[]) => void) => (shows.push(show), shows.length === 2 ? held.promise : new Promise<string[]>(() => {})), () => {}),
    );
    act(() => void later.current.reload());
    act(() => shows[1]!(["new"]));
    act(() => shows[0]!(["old"]));
    expect(later.current.items).toEqual(["new"]);
    await act(async () => held.resolve(["new", "whole"]));
    act(() => shows[1]!(["new"]));
    expect(later.current.items).toEqual(["new", "whole"]);
  });

  it("hands a failure to its caller and leaves an empty list", async () => {
    const onError = vi.fn();
    const { result } = renderHook(() => useListLoader(() => Promise.reject("database is locked"), onError));
    await act(async () => {});
    expect(onError).toHaveBeenCalledWith("database is locked");
    expect(result.current.items).toEqual([]);
  });
});

describe("useEntityDialog", () => {
  it("gives every opening its own key and forgets the record only when asked", () => {
    const { result } = renderHook(() => useEntityDialog<"new" | "edit", { id: string }>("new"));
    act(() => result.current.open("edit", { id: "a" }));
    const firstKey = result.current.openKey;
    expect(result.current).toMatchObject({ opened: true, mode: "edit", entity: { id: "a" } });
    act(() => result.current.close());
    expect(result.current).toMatchObject({ opened: false, entity: { id: "a" } });
    act(() => result.current.open("edit", { id: "a" }));
    expect(result.current.openKey).not.toBe(firstKey);
    act(() => result.current.close(true));
    expect(result.current.entity).toBeNull();
  });
});
