import { useEffect, useRef, type CSSProperties } from "react";
import { probeBackground, releaseContext } from "./gate";
import { whenInputQuiet } from "./inputPause";
import type { FluidSettings } from "./startFluid";

export interface FluidBackgroundProps extends Partial<FluidSettings> {
  style?: CSSProperties;
  className?: string;
}

export const FLUID_DEFAULTS: FluidSettings = {
  colors: ["#5227FF", "#FF9FFC", "#B19EEF"],
  mouseForce: 20,
  cursorSize: 100,
  isViscous: false,
  viscous: 30,
  iterationsViscous: 32,
  iterationsPoisson: 32,
  dt: 0.014,
  BFECC: true,
  resolution: 0.5,
  isBounce: false,
  autoDemo: true,
  autoSpeed: 0.5,
  autoIntensity: 2.2,
  takeoverDuration: 0.25,
  autoResumeDelay: 1000,
  autoRampDuration: 0.6,
};

/**
 * A slowly moving, colourful fluid behind the login form. Decorative: no pointer input is
 * taken from the page, assistive technology skips it, and where it would cost the user (reduced
 * motion, no WebGL, WebGL too slow to draw it, as in software) it draws nothing. It starts at
 * the first pause in the user's input; three.js and the simulation are loaded, in a chunk of
 * their own, only then.
 */
export function FluidBackground({ style, className, ...given }: FluidBackgroundProps) {
  const host = useRef<HTMLDivElement>(null);
  const settings: FluidSettings = { ...FLUID_DEFAULTS, ...given };
  // Same values, same key: re-rendering the page (typing in the form) keeps the animation.
  const key = JSON.stringify(settings);

  useEffect(() => {
    const el = host.current;
    if (!el) return;
    const parsed = JSON.parse(key) as FluidSettings;
    let release = () => {};
    let gone = false;
    // The question is asked once the user pauses, not between two keystrokes: on some machines
    // making the context takes a noticeable moment.
    const cancelWait = whenInputQuiet(() => {
      const { verdict, gl } = probeBackground();
      // The verdict is written on the element, for the curious and for tests.
      el.dataset.background = verdict;
      if (!gl) return;
      release = () => releaseContext(gl);
      import("./startFluid")
        .then(({ startFluid }) => {
          if (!gone) release = startFluid(el, parsed, gl);
        })
        .catch(() => {
          // The chunk did not load: the background stays empty and the page works as before.
        });
    });
    return () => {
      gone = true;
      cancelWait();
      release();
    };
  }, [key]);

  return (
    <div
      ref={host}
      aria-hidden="true"
      className={className}
      style={{
        width: "100%",
        height: "100%",
        position: "relative",
        overflow: "hidden",
        pointerEvents: "none",
        touchAction: "none",
        ...style,
      }}
    />
  );
}
