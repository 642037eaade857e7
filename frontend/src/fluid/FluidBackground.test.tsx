import { render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import * as gate from "./gate";
import * as inputPause from "./inputPause";
import * as start from "./startFluid";
import { FluidBackground } from "./FluidBackground";

afterEach(() => {
  vi.restoreAllMocks();
});

// The user has paused: the background asks its question at once.
function pausedInput() {
  vi.spyOn(inputPause, "whenInputQuiet").mockImplementation((work) => {
    work();
    return () => {};
  });
}

describe("FluidBackground", () => {
  it("draws nothing without WebGL and leaves the page working", () => {
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    const { container, unmount } = render(<FluidBackground colors={["#5227FF"]} />);
    const host = container.firstElementChild as HTMLElement;
    expect(host).toHaveAttribute("aria-hidden", "true");
    expect(host.style.pointerEvents).toBe("none");
    expect(host.querySelector("canvas")).toBeNull();
    unmount();
    quiet.mockRestore();
  });

  it("starts nothing where the gate says no, and shows its verdict on the element", async () => {
    pausedInput();
    vi.spyOn(gate, "probeBackground").mockReturnValue({ verdict: "no-webgl", gl: null });
    const spy = vi.spyOn(start, "startFluid");
    const { container, unmount } = render(<FluidBackground colors={["#5227FF"]} />);
    await new Promise((r) => setTimeout(r, 0));
    expect(container.firstElementChild).toHaveAttribute("data-background", "no-webgl");
    expect(spy).not.toHaveBeenCalled();
    unmount();
  });

  it("asks nothing before the user pauses", () => {
    const waited = vi.spyOn(inputPause, "whenInputQuiet");
    const probe = vi.spyOn(gate, "probeBackground");
    const { unmount } = render(<FluidBackground />);
    expect(waited).toHaveBeenCalledTimes(1);
    expect(probe).not.toHaveBeenCalled();
    unmount();
  });

  it("is rebuilt when a setting changes but not when the page re-renders with the same values", async () => {
    pausedInput();
    const gl = {} as WebGL2RenderingContext;
    vi.spyOn(gate, "probeBackground").mockReturnValue({ verdict: "run", gl });
    const release = vi.fn();
    const spy = vi.spyOn(start, "startFluid").mockImplementation(() => release);
    const { rerender, unmount } = render(<FluidBackground colors={["#111111", "#222222"]} autoResumeDelay={3000} />);
    await waitFor(() => expect(spy).toHaveBeenCalledTimes(1));
    rerender(<FluidBackground colors={["#111111", "#222222"]} autoResumeDelay={3000} />);
    rerender(<FluidBackground colors={["#111111", "#333333"]} autoResumeDelay={3000} />);
    await waitFor(() => expect(spy).toHaveBeenCalledTimes(2));
    expect(release).toHaveBeenCalledTimes(1);
    expect(spy.mock.calls[1]![1]).toMatchObject({ colors: ["#111111", "#333333"], autoResumeDelay: 3000, mouseForce: 20 });
    expect(spy.mock.calls[1]![2]).toBe(gl);
    unmount();
    expect(release).toHaveBeenCalledTimes(2);
  });

  it("starts nothing when it goes away before the simulation has loaded, and lets the context go", async () => {
    pausedInput();
    vi.spyOn(gate, "probeBackground").mockReturnValue({ verdict: "run", gl: {} as WebGL2RenderingContext });
    const released = vi.spyOn(gate, "releaseContext").mockImplementation(() => {});
    const spy = vi.spyOn(start, "startFluid").mockImplementation(() => () => {});
    const { unmount } = render(<FluidBackground />);
    unmount();
    await new Promise((r) => setTimeout(r, 0));
    expect(spy).not.toHaveBeenCalled();
    expect(released).toHaveBeenCalledTimes(1);
  });
});
