import { describe, expect, it } from "vitest";
import { judgeBackground, measureDrawCost, PROBE_BUDGET_MS, probeBackground } from "./gate";

// A WebGL 2 context that accepts every call; the program links unless told otherwise.
function fakeContext({ links = true } = {}) {
  const calls: string[] = [];
  const gl = new Proxy(
    { LINK_STATUS: 0x8b82, canvas: {} },
    {
      get(target, name: string) {
        if (name in target) return target[name as keyof typeof target];
        return (...args: unknown[]) => {
          calls.push(name);
          if (name === "getProgramParameter") return args[1] === 0x8b82 ? links : 0;
          if (name === "getExtension") return { loseContext: () => calls.push("loseContext") };
          return {};
        };
      },
    },
  ) as unknown as WebGL2RenderingContext;
  return { gl, calls };
}

function page(gl: WebGL2RenderingContext | null, reducedMotion = false) {
  let contexts = 0;
  const win = {
    matchMedia: (query: string) => ({ matches: reducedMotion && query === "(prefers-reduced-motion: reduce)" }),
    document: { createElement: () => ({ getContext: () => (contexts++, gl) }) },
  } as unknown as Window;
  return { win, contexts: () => contexts };
}

describe("the login background's gate", () => {
  it("runs only with motion allowed and WebGL drawn fast enough", () => {
    const cases: [boolean, boolean, number | null, string][] = [
      [false, true, 0.4, "run"],
      [false, true, PROBE_BUDGET_MS, "run"],
      [false, true, PROBE_BUDGET_MS + 1, "slow-gpu"],
      [false, true, 35, "slow-gpu"],
      [false, true, null, "slow-gpu"],
      [false, false, null, "no-webgl"],
      [true, true, 0.4, "reduced-motion"],
      [true, false, null, "reduced-motion"],
    ];
    for (const [reducedMotion, webgl, probeMs, verdict] of cases) {
      expect(judgeBackground({ reducedMotion, webgl, probeMs }), `${reducedMotion} ${webgl} ${probeMs}`).toBe(verdict);
    }
  });

  it("asks for reduced motion before making any WebGL context", () => {
    const { win, contexts } = page(fakeContext().gl, true);
    expect(probeBackground(win)).toEqual({ verdict: "reduced-motion", gl: null });
    expect(contexts()).toBe(0);
  });

  it("times only the counted passes, after one that compiles, and cleans up after itself", () => {
    const { gl, calls } = fakeContext();
    const clock = [100, 103.5];
    expect(measureDrawCost(gl, () => clock.shift()!)).toBe(3.5);
    expect(calls.filter((c) => c === "drawArrays")).toHaveLength(9);
    expect(calls.filter((c) => c === "finish")).toHaveLength(2);
    for (const deleted of ["deleteFramebuffer", "deleteTexture", "deleteProgram", "deleteShader"]) {
      expect(calls).toContain(deleted);
    }
    expect(measureDrawCost(fakeContext({ links: false }).gl)).toBeNull();
  });

  it("hands a fast context to the background and lets a slow one go", () => {
    const fast = fakeContext();
    // A clock that stands still: the fake draws take no time, whatever else the machine is doing.
    const probe = probeBackground(page(fast.gl).win, () => 0);
    expect(probe.verdict === "run" ? probe.gl : null).toBe(fast.gl);
    expect(fast.calls).not.toContain("loseContext");

    const broken = fakeContext({ links: false });
    expect(probeBackground(page(broken.gl).win)).toEqual({ verdict: "slow-gpu", gl: null });
    expect(broken.calls).toContain("loseContext");
    expect(probeBackground(page(null).win)).toEqual({ verdict: "no-webgl", gl: null });
  });
});
