import { describe, expect, it } from "vitest";
import { AutoDriver, drawingSize, gridSize, isAppleHandheld, normalisePointer, paletteBytes, Pointer, smoothstep } from "./motion";

const settings = { enabled: true, speed: 0.5, resumeDelayMs: 3000, rampSeconds: 0.6 };

describe("pointer", () => {
  it("normalises positions inside the box, upwards positive, and refuses outside ones", () => {
    const rect = { left: 10, top: 20, width: 200, height: 100 };
    expect(normalisePointer(10, 20, rect)).toEqual({ x: -1, y: 1 });
    expect(normalisePointer(210, 120, rect)).toEqual({ x: 1, y: -1 });
    expect(normalisePointer(110, 70, rect)).toEqual({ x: 0, y: -0 });
    expect(normalisePointer(9, 70, rect)).toBeNull();
    expect(normalisePointer(10, 20, { ...rect, width: 0 })).toBeNull();
  });

  it.each([
    ["at the start", [], { x: 0, y: 0 }, 1, { x: 0, y: 0 }],
    ["the first move from the centre", [], { x: 0.5, y: 0.5 }, 1, { x: 0.5, y: 0.5 }],
    ["a later move, times the intensity", [{ x: 0.5, y: 0.5 }], { x: 0.6, y: 0.3 }, 2, { x: 0.2, y: -0.4 }],
    ["a move onto the centre", [{ x: 0.5, y: 0.5 }], { x: 0, y: 0 }, 1, { x: 0, y: 0 }],
  ])("moves %s", (_name, before: { x: number; y: number }[], at, intensity, want) => {
    const p = new Pointer();
    for (const position of before) {
      p.set(position);
      p.update();
    }
    p.set(at);
    const d = p.update(intensity);
    expect(d.x).toBeCloseTo(want.x);
    expect(d.y).toBeCloseTo(want.y);
  });
});

describe("AutoDriver", () => {
  it("stays off while the pointer rests inside and until the resume delay has passed", () => {
    const p = new Pointer();
    const driver = new AutoDriver(settings, () => 1);
    p.isOver = true;
    expect(driver.update(10_000, 0, p)).toBe(false);
    p.isOver = false;
    expect(driver.update(2_999, 0, p)).toBe(false);
    expect(driver.active).toBe(false);
    driver.update(3_000, 0, p);
    expect(driver.active).toBe(true);
  });

  it("ramps up smoothly, never overshoots its target, then picks a new one", () => {
    let r = 1;
    const driver = new AutoDriver({ ...settings, rampSeconds: 0 }, () => r);
    expect(driver.target).toEqual({ x: 0.8, y: 0.8 });
    const p = new Pointer();
    p.set({ x: 0.79, y: 0.8 });
    driver.update(5_000, 0, p);
    driver.update(5_100, 0, p);
    expect(p.coords.x).toBeCloseTo(0.8);
    r = 0;
    expect(driver.update(5_116, 0, p)).toBe(false);
    expect(driver.target).toEqual({ x: -0.8, y: -0.8 });
    expect(driver.update(5_132, 0, p)).toBe(true);
  });

  it("counts a frame gap above 0.2 s as 0.016 s and eases the start", () => {
    const driver = new AutoDriver(settings, () => 1);
    const p = new Pointer();
    driver.update(5_000, 0, p);
    driver.update(6_000, 0, p); // ramp is full after 0.6 s, gap counts 0.016 s
    expect(p.coords.x).toBeCloseTo(0.5 * 0.016 * Math.SQRT1_2, 5);
    expect(smoothstep(0)).toBe(0);
    expect(smoothstep(0.5)).toBe(0.5);
    expect(smoothstep(2)).toBe(1);
  });

  it("is stopped by an interaction and restarts from the pointer's position", () => {
    const driver = new AutoDriver(settings, () => 1);
    const p = new Pointer();
    driver.update(5_000, 0, p);
    expect(driver.active).toBe(true);
    p.set({ x: -0.5, y: 0 });
    expect(driver.update(5_100, 5_050, p)).toBe(false);
    expect(driver.active).toBe(false);
    driver.update(9_000, 5_050, p);
    expect(driver.current).toEqual({ x: -0.5, y: 0 });
  });

  it("does nothing when switched off", () => {
    const driver = new AutoDriver({ ...settings, enabled: false });
    expect(driver.update(100_000, 0, new Pointer())).toBe(false);
  });
});

describe("sizes and palette", () => {
  it("keeps at least one pixel and cell and caps the pixel ratio at 2", () => {
    expect(drawingSize(0, 0, 3)).toEqual({ width: 1, height: 1, pixelRatio: 2 });
    expect(drawingSize(801.7, 600, 1)).toEqual({ width: 801, height: 600, pixelRatio: 1 });
    expect(gridSize(1, 1, 0.5)).toEqual({ width: 1, height: 1 });
    expect(gridSize(0, 0, 0.5)).toEqual({ width: 1, height: 1 });
    expect(gridSize(801, 600, 0.5)).toEqual({ width: 401, height: 300 });
  });

  it("fills empty and single-colour palettes", () => {
    const parse = (c: string): [number, number, number] => (c === "#ffffff" ? [1, 1, 1] : [1, 0, 0]);
    expect([...paletteBytes([], parse)]).toEqual([255, 255, 255, 255, 255, 255, 255, 255]);
    expect([...paletteBytes(["#ff0000"], parse)]).toEqual([255, 0, 0, 255, 255, 0, 0, 255]);
    expect(paletteBytes(["a", "b", "c"], parse)).toHaveLength(12);
  });

  it("names Apple handhelds for half-float targets", () => {
    expect(isAppleHandheld("Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)")).toBe(true);
    expect(isAppleHandheld("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15")).toBe(false);
  });
});
