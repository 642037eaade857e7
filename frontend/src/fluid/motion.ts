// The pointer and the wandering virtual pointer of the login background, kept free of WebGL
// so their rules can be tested on their own.

export interface Vec2 {
  x: number;
  y: number;
}

export function smoothstep(t: number): number {
  const c = Math.min(1, Math.max(0, t));
  return c * c * (3 - 2 * c);
}

/** A client position inside `rect` as −1 … 1 on both axes, upwards positive; null outside. */
export function normalisePointer(
  clientX: number,
  clientY: number,
  rect: { left: number; top: number; width: number; height: number },
): Vec2 | null {
  if (rect.width <= 0 || rect.height <= 0) return null;
  const nx = (clientX - rect.left) / rect.width;
  const ny = (clientY - rect.top) / rect.height;
  if (nx < 0 || nx > 1 || ny < 0 || ny > 1) return null;
  return { x: nx * 2 - 1, y: -(ny * 2 - 1) };
}

export class Pointer {
  coords: Vec2 = { x: 0, y: 0 };
  private old: Vec2 = { x: 0, y: 0 };
  diff: Vec2 = { x: 0, y: 0 };
  isOver = false;

  set(p: Vec2): void {
    this.coords = { ...p };
  }

  /** The movement since the last frame; nothing when the new position is exactly the origin. */
  update(intensity = 1): Vec2 {
    const atOrigin = this.coords.x === 0 && this.coords.y === 0;
    this.diff = atOrigin
      ? { x: 0, y: 0 }
      : { x: (this.coords.x - this.old.x) * intensity, y: (this.coords.y - this.old.y) * intensity };
    this.old = { ...this.coords };
    return this.diff;
  }
}

export interface DriverSettings {
  enabled: boolean;
  speed: number;
  resumeDelayMs: number;
  rampSeconds: number;
}

/** Moves the pointer by itself once the user has left it alone for the resume delay. */
export class AutoDriver {
  active = false;
  current: Vec2 = { x: 0, y: 0 };
  target: Vec2;
  private lastTime = 0;
  private activatedAt = 0;

  constructor(
    private readonly settings: DriverSettings,
    private readonly random: () => number = Math.random,
  ) {
    this.target = this.randomTarget();
  }

  private randomTarget(): Vec2 {
    return { x: (this.random() * 2 - 1) * 0.8, y: (this.random() * 2 - 1) * 0.8 };
  }

  /** One frame at `now` (ms). Answers whether the driver moved the pointer's position. */
  update(now: number, lastInteraction: number, pointer: Pointer): boolean {
    const s = this.settings;
    if (!s.enabled) return false;
    if (now - lastInteraction < s.resumeDelayMs || pointer.isOver) {
      this.active = false;
      return false;
    }
    if (!this.active) {
      this.active = true;
      this.current = { ...pointer.coords };
      this.lastTime = now;
      this.activatedAt = now;
    }
    let dt = (now - this.lastTime) / 1000;
    this.lastTime = now;
    if (dt > 0.2) dt = 0.016;
    const dx = this.target.x - this.current.x;
    const dy = this.target.y - this.current.y;
    const dist = Math.hypot(dx, dy);
    if (dist < 0.01) {
      this.target = this.randomTarget();
      return false;
    }
    const ramp = s.rampSeconds > 0 ? smoothstep((now - this.activatedAt) / (s.rampSeconds * 1000)) : 1;
    const move = Math.min(s.speed * dt * ramp, dist);
    this.current = { x: this.current.x + (dx / dist) * move, y: this.current.y + (dy / dist) * move };
    pointer.set(this.current);
    return true;
  }

  stop(): void {
    this.active = false;
  }
}

/** Palette colours as RGBA bytes: none gives white at both ends, one is used at both ends. */
export function paletteBytes(colors: readonly string[], parse: (c: string) => [number, number, number]): Uint8Array {
  const list = colors.length === 0 ? ["#ffffff", "#ffffff"] : colors.length === 1 ? [colors[0]!, colors[0]!] : colors;
  const out = new Uint8Array(list.length * 4);
  list.forEach((c, i) => {
    const [r, g, b] = parse(c);
    out.set([Math.round(r * 255), Math.round(g * 255), Math.round(b * 255), 255], i * 4);
  });
  return out;
}

export function drawingSize(width: number, height: number, devicePixelRatio: number) {
  return {
    width: Math.max(1, Math.floor(width)),
    height: Math.max(1, Math.floor(height)),
    pixelRatio: Math.min(devicePixelRatio || 1, 2),
  };
}

export function gridSize(width: number, height: number, resolution: number) {
  return {
    width: Math.max(1, Math.round(resolution * width)),
    height: Math.max(1, Math.round(resolution * height)),
  };
}

export function isAppleHandheld(userAgent: string): boolean {
  return /(iPad|iPhone|iPod)/i.test(userAgent);
}
