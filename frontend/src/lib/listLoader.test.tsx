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
