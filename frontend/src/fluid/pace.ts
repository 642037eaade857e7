// The pace of the background's animation frames. A machine whose frames come slower than the
// limit is busy drawing them (a weak or software GPU), and every such frame holds up the page's
// input: the background gives way to typing there instead.

// Slower than 30 frames a second: each frame takes more than two of the display's.
export const SLOW_FRAME_MS = 34;
export const FRAMES_JUDGED = 10;

export class FramePace {
  private last: number | null = null;
  private intervals: number[] = [];

  constructor(
    private readonly limitMs = SLOW_FRAME_MS,
    private readonly judged = FRAMES_JUDGED,
  ) {}

  /** Records a frame at `now` (ms); true once the median of the last frames' intervals is over the limit. */
  tooSlow(now: number): boolean {
    if (this.last !== null) {
      this.intervals.push(now - this.last);
      if (this.intervals.length > this.judged) this.intervals.shift();
    }
    this.last = now;
    if (this.intervals.length < this.judged) return false;
    const sorted = [...this.intervals].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)]! > this.limitMs;
  }

  /** Frames paused on purpose (hidden window, background off screen): the gap is no slowness. */
  pause(): void {
    this.last = null;
  }
}
