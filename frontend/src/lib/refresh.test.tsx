import { act, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../test/fakeBridge";
import { broadcastRefresh, RefreshScope, useRefreshListener, type RefreshScopeValue } from "./refresh";

function Listener({ scope, reload }: { scope: RefreshScopeValue; reload: () => void }) {
  useRefreshListener(scope, reload);
  return null;
}

const settle = () => act(async () => {});

describe("broadcastRefresh and useRefreshListener", () => {
  it("emits the scope, default all", () => {
    const fake = installFakeBridge();
    broadcastRefresh();
    broadcastRefresh(RefreshScope.MINTS);
    expect(fake.emitted).toEqual([
      { event: "pelmor:refresh", payload: { scope: "all" } },
      { event: "pelmor:refresh", payload: { scope: "mints" } },
    ]);
  });

  it("reloads on all and its own scope, once per event, and never merges", async () => {
    installFakeBridge();
    const reload = vi.fn();
    render(<Listener scope="mints" reload={reload} />);
    await settle();
    broadcastRefresh("mints");
    broadcastRefresh("all");
    broadcastRefresh("boxes");
    broadcastRefresh("mints");
    expect(reload).toHaveBeenCalledTimes(3);
  });

  it("holds one subscription across re-renders and none after unmount", async () => {
    const fake = installFakeBridge();
    const reload = vi.fn();
    const { rerender, unmount } = render(<Listener scope="boxes" reload={reload} />);
    await settle();
    rerender(<Listener scope="wallets" reload={reload} />);
    await settle();
    expect(fake.listenerCount("pelmor:refresh")).toBe(1);
    broadcastRefresh("boxes");
    expect(reload).not.toHaveBeenCalled();
    unmount();
    expect(fake.listenerCount("pelmor:refresh")).toBe(0);
  });

  it("ends a subscription confirmed only after the page left", async () => {
    const fake = installFakeBridge();
    const { unmount } = render(<Listener scope="boxes" reload={() => {}} />);
    unmount();
    await settle();
    expect(fake.listenerCount("pelmor:refresh")).toBe(0);
  });
});
