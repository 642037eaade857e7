import { notifications } from "@mantine/notifications";
import { act, renderHook, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../test/deferred";
import { installFakeBridge } from "../test/fakeBridge";
import { TestProviders } from "../test/render";
import { testI18n } from "../test/i18n";
import { useSession } from "../session/SessionProvider";
import { EVENT_STAGES_ONLY, pressClock, REPEATED_PRESS_MS, useAction, useChainAction, type OwnStages } from "./action";
import { STILL_PROCESSING_MS } from "./stillProcessing";

describe("useAction", () => {
  it("runs one work at a time: a start while one runs is dropped, even before the next render", async () => {
    const { result } = renderHook(() => useAction());
    const answer = deferred<void>();
    const started: string[] = [];
    let first: Promise<void> = Promise.resolve();
    let second: Promise<void> = Promise.resolve();
    act(() => {
      // Two presses handled in one go, as a key repeat or a double click can be.
      first = result.current.run(async () => {
        started.push("first");
        await answer.promise;
      });
      second = result.current.run(async () => {
        started.push("second");
      });
    });
    expect(started).toEqual(["first"]);
    expect(result.current.running).toBe(true);
    await act(async () => {
      answer.resolve();
      await Promise.all([first, second]);
    });
    expect(result.current.running).toBe(false);
    await act(() => result.current.run(async () => void started.push("after the answer")));
    expect(started).toEqual(["first", "after the answer"]);
  });

  it("is free again after a work that failed", async () => {
    const { result } = renderHook(() => useAction());
    await act(async () => {
      await result.current.run(() => Promise.reject(new Error("refused"))).catch(() => {});
    });
    expect(result.current.running).toBe(false);
    let ran = false;
    await act(() => result.current.run(async () => void (ran = true)));
    expect(ran).toBe(true);
  });
});

describe("useChainAction", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  // [own stages, how the work ends, the stage while it runs, the stage after it]
  const rows: [string, OwnStages, "answers" | "fails", string | null, string | null][] = [
    ["freeze: starting, then cleared", { start: "starting", end: "cleared" }, "answers", "starting", null],
    ["freeze failed: cleared as well", { start: "starting", end: "cleared" }, "fails", "starting", null],
    ["mint creation: done", { start: "starting", end: "outcome" }, "answers", "starting", "done"],
    ["mint creation failed: error", { start: "starting", end: "outcome" }, "fails", "starting", "error"],
    ["account creation: the command's last stage stays", EVENT_STAGES_ONLY, "answers", null, "logging"],
  ];
  it.each(rows)("%s", async (_name, stages, ending, during, after) => {
    const fake = installFakeBridge();
    const { result } = renderHook(() => useChainAction({ progress: "account-create-progress", stages }), { wrapper: TestProviders });
    await act(async () => {});
    act(() => fake.emit("account-create-progress", "old"));
    const answer = deferred<void>();
    const failures: unknown[] = [];
    let run: Promise<void> = Promise.resolve();
    act(() => {
      run = result.current.run(() => answer.promise, (e) => failures.push(e));
    });
    expect(result.current).toMatchObject({ busy: true, overlay: true, stage: during });
    act(() => fake.emit("account-create-progress", "logging"));
    await act(async () => {
      if (ending === "answers") answer.resolve();
      else answer.reject("send: blockhash not found");
      await run;
    });
    // A failure reaches the presenter, never the caller; the lock is free again either way.
    expect(failures).toEqual(ending === "fails" ? ["send: blockhash not found"] : []);
    expect(result.current).toMatchObject({ busy: false, overlay: false, stage: after });
  });

  it("drops a second start while one runs, even before the next render", async () => {
    const { result } = renderHook(() => useChainAction(), { wrapper: TestProviders });
    const answer = deferred<void>();
    const started: string[] = [];
    let first: Promise<void> = Promise.resolve();
    act(() => {
      first = result.current.run(async () => {
        started.push("first");
        await answer.promise;
      }, () => {});
      void result.current.run(async () => void started.push("second"), () => {});
    });
    await act(async () => {
      answer.resolve();
      await first;
    });
    expect(started).toEqual(["first"]);
  });

  it.each([
    ["lifted", false],
    ["kept", true],
  ] as const)("after 30 s raises the notice; the overlay is %s, the lock stays until the answer", async (overlay, shown) => {
    vi.useFakeTimers();
    notifications.clean();
    const { result } = renderHook(
      () => useChainAction({ stillProcessing: { title: "Transfer still processing", message: "slow", overlay } }),
      { wrapper: TestProviders },
    );
    const answer = deferred<void>();
    let run: Promise<void> = Promise.resolve();
    act(() => {
      run = result.current.run(() => answer.promise, () => {});
    });
    act(() => {
      vi.advanceTimersByTime(STILL_PROCESSING_MS - 1);
    });
    expect(result.current.overlay).toBe(true);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(result.current).toMatchObject({ busy: true, overlay: shown });
    vi.useRealTimers();
    expect(await screen.findByText("Transfer still processing")).toBeVisible();
    await act(async () => {
      answer.resolve();
      await run;
    });
    expect(result.current).toMatchObject({ busy: false, overlay: false });
  });

  // A transaction whose wait ended without an answer may still land: the user must not read it as
  // failed (and send it again), so it never reaches the page's failure presenter.
  it("shows an unknown outcome in its own notice with the signature, not as the page's failure", async () => {
    await testI18n();
    notifications.clean();
    installFakeBridge();
    const signature = "3nRTx7oMnW5kqz1a4YBy6Vb9eYJqWz3n8XkR2qA1sTtP9mLcV7dQeFh2GkJ4uW8yZa6BcD5eF7gH9iJ1kL3mN5p";
    const reason = `send: outcome unknown for signature ${signature}: error sending request: Connection refused; look it up before sending again`;
    const { result } = renderHook(
      () => useChainAction({ progress: "mint-create-progress", stages: { start: "starting", end: "outcome" } }),
      { wrapper: TestProviders },
    );
    const failures: unknown[] = [];
    for (const [work, presented] of [
      [() => Promise.reject(reason), 0],
      // Any other failure is still the page's to show.
      [() => Promise.reject("send: RPC response error -32002: refused"), 1],
    ] as const) {
      await act(() => result.current.run(work, (e) => failures.push(e)));
      expect(failures).toHaveLength(presented);
    }
    expect(await screen.findByText("Outcome unknown")).toBeVisible();
    expect(screen.getByText(`Transaction ${signature} was sent, but it is not known whether it was executed. Look it up before sending it again.`)).toBeVisible();
    expect(screen.getByText(reason)).toBeVisible();
    expect(screen.getAllByText("Outcome unknown")).toHaveLength(1);
  });

  it("leaves no error stage behind an unknown outcome, whichever stages the page keeps", async () => {
    await testI18n();
    const signature = "3nRTx7oMnW5kqz1a4YBy6Vb9eYJqWz3n8XkR2qA1sTtP9mLcV7dQeFh2GkJ4uW8yZa6BcD5eF7gH9iJ1kL3mN5p";
    const reason = `send: outcome unknown for signature ${signature}: error sending request; look it up before sending again`;
    for (const stages of [EVENT_STAGES_ONLY, { start: "starting", end: "outcome" } as const]) {
      notifications.clean();
      const fake = installFakeBridge();
      const { result, unmount } = renderHook(() => useChainAction({ progress: "account-create-progress", stages }), {
        wrapper: TestProviders,
      });
      await act(async () => {});
      await act(() =>
        result.current.run(async () => {
          // The command sends its "error" stage before it answers the unknown outcome.
          fake.emit("account-create-progress", "error");
          await Promise.resolve();
          throw reason;
        }, () => {}),
      );
      expect(result.current.stage).toBeNull();
      unmount();
    }
  });

  it("takes a press within a double click's interval of the last start for its repeat, even after the answer", async () => {
    const now = pressClock.now;
    let clock = 1_000;
    pressClock.now = () => clock;
    try {
      const { result } = renderHook(() => useChainAction(), { wrapper: TestProviders });
      const work = vi.fn(async () => {});
      await act(() => result.current.run(work, () => {}));
      expect(work).toHaveBeenCalledTimes(1);
      // The first one has answered already; the second click of the double click starts nothing.
      clock += REPEATED_PRESS_MS - 1;
      await act(() => result.current.run(work, () => {}));
      expect(work).toHaveBeenCalledTimes(1);
      // A press of its own, later.
      clock += 1;
      await act(() => result.current.run(work, () => {}));
      expect(work).toHaveBeenCalledTimes(2);
    } finally {
      pressClock.now = now;
    }
  });

  it("tells its work whether the page session ended while it waited", async () => {
    const { result } = renderHook(() => ({ action: useChainAction(), session: useSession() }), { wrapper: TestProviders });
    for (const loggedOut of [false, true]) {
      const answer = deferred<void>();
      let ended: boolean | null = null;
      let run: Promise<void> = Promise.resolve();
      act(() => {
        run = result.current.action.run(async ({ sessionEnded }) => {
          await answer.promise;
          ended = sessionEnded();
        }, () => {});
      });
      if (loggedOut) act(() => result.current.session.setSession(null));
      await act(async () => {
        answer.resolve();
        await run;
      });
      expect(ended).toBe(loggedOut);
    }
  });
});
