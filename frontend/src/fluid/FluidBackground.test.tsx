import { render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import * as start from "./startFluid";
import { FluidBackground } from "./FluidBackground";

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

  it("is rebuilt when a setting changes but not when the page re-renders with the same values", () => {
    const release = vi.fn();
    const spy = vi.spyOn(start, "startFluid").mockImplementation(() => release);
    const { rerender, unmount } = render(<FluidBackground colors={["#111111", "#222222"]} autoResumeDelay={3000} />);
    rerender(<FluidBackground colors={["#111111", "#222222"]} autoResumeDelay={3000} />);
    expect(spy).toHaveBeenCalledTimes(1);
    rerender(<FluidBackground colors={["#111111", "#333333"]} autoResumeDelay={3000} />);
    expect(spy).toHaveBeenCalledTimes(2);
    expect(release).toHaveBeenCalledTimes(1);
    expect(spy.mock.calls[1]![1]).toMatchObject({ colors: ["#111111", "#333333"], autoResumeDelay: 3000, mouseForce: 20 });
    unmount();
    expect(release).toHaveBeenCalledTimes(2);
    spy.mockRestore();
  });
});
