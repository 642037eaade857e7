import * as THREE from "three";
import { releaseContext } from "./gate";
import { AutoDriver, drawingSize, normalisePointer, Pointer } from "./motion";
import { FramePace } from "./pace";
import { FluidSimulation, type SimulationSettings } from "./simulation";

export interface FluidSettings extends SimulationSettings {
  autoDemo: boolean;
  autoSpeed: number;
  autoIntensity: number;
  takeoverDuration: number;
  autoResumeDelay: number;
  autoRampDuration: number;
}

function createRenderer(gl: WebGL2RenderingContext): THREE.WebGLRenderer | null {
  try {
    // The context the gate measured, on its own canvas: one context for the question and the drawing.
    const renderer = new THREE.WebGLRenderer({ canvas: gl.canvas as HTMLCanvasElement, context: gl, antialias: true, alpha: true });
    renderer.autoClear = false;
    renderer.setClearColor(new THREE.Color(0x000000), 0);
    return renderer;
  } catch {
    // No WebGL here after all: the background stays empty and the page works as before.
    releaseContext(gl);
    return null;
  }
}

/**
 * Builds the background inside `host`, drawing with `gl` (a context the gate let through), and
 * answers the function that releases everything.
 */
export function startFluid(host: HTMLElement, settings: FluidSettings, gl: WebGL2RenderingContext): () => void {
  const renderer = createRenderer(gl);
  if (!renderer) return () => {};

  const canvas = renderer.domElement;
  canvas.style.display = "block";
  canvas.style.width = "100%";
  canvas.style.height = "100%";
  host.appendChild(canvas);

  const measure = () => {
    const rect = host.getBoundingClientRect();
    return drawingSize(rect.width, rect.height, window.devicePixelRatio);
  };
  let size = measure();
  renderer.setPixelRatio(size.pixelRatio);
  renderer.setSize(size.width, size.height, false);

  let sim: FluidSimulation;
  try {
    sim = new FluidSimulation(renderer, settings, size.width, size.height);
  } catch {
    renderer.dispose();
    releaseContext(gl);
    canvas.remove();
    return () => {};
  }

  const pointer = new Pointer();
  const driver = new AutoDriver({
    enabled: settings.autoDemo,
    speed: settings.autoSpeed,
    resumeDelayMs: settings.autoResumeDelay,
    rampSeconds: settings.autoRampDuration,
  });
  let lastInteraction = performance.now();
  const pace = new FramePace();
  let visible = true;
  let frame: number | null = null;
  let resizePending = false;

  const resize = () => {
    size = measure();
    renderer.setPixelRatio(size.pixelRatio);
    renderer.setSize(size.width, size.height, false);
    sim.resize(size.width, size.height);
  };

  const loop = () => {
    frame = null;
    // Frames this slow would hold up typing in the form: the background gives way for good.
    if (pace.tooSlow(performance.now())) {
      release();
      return;
    }
    if (resizePending) {
      resizePending = false;
      resize();
    }
    const now = performance.now();
    driver.update(now, lastInteraction, pointer);
    const diff = pointer.update(driver.active ? settings.autoIntensity : 1);
    try {
      sim.step(pointer.coords, diff);
    } catch {
      stop();
      return;
    }
    schedule();
  };

  const schedule = () => {
    if (frame === null && visible && !document.hidden) frame = requestAnimationFrame(loop);
  };
  const stop = () => {
    if (frame !== null) cancelAnimationFrame(frame);
    frame = null;
    pace.pause();
  };

  const pointAt = (clientX: number, clientY: number) => {
    const p = normalisePointer(clientX, clientY, host.getBoundingClientRect());
    if (!p) {
      pointer.isOver = false;
      return;
    }
    pointer.isOver = true;
    driver.stop();
    lastInteraction = performance.now();
    pointer.set(p);
  };

  const onMouseMove = (e: MouseEvent) => pointAt(e.clientX, e.clientY);
  const onTouch = (e: TouchEvent) => {
    const t = e.touches[0];
    if (e.touches.length === 1 && t) pointAt(t.clientX, t.clientY);
  };
  const onLeave = () => {
    pointer.isOver = false;
  };
  const onVisibility = () => (document.hidden ? stop() : schedule());
  const onWindowResize = () => resize();

  window.addEventListener("resize", onWindowResize);
  window.addEventListener("mousemove", onMouseMove);
  window.addEventListener("touchstart", onTouch, { passive: true });
  window.addEventListener("touchmove", onTouch, { passive: true });
  window.addEventListener("touchend", onLeave);
  document.addEventListener("mouseleave", onLeave);
  document.addEventListener("visibilitychange", onVisibility);

  const seen = new IntersectionObserver(
    (entries) => {
      const last = entries[entries.length - 1];
      visible = !!last && last.isIntersecting && last.intersectionRatio > 0;
      if (visible) schedule();
      else stop();
    },
    { threshold: [0, 0.01, 0.1] },
  );
  seen.observe(host);
  const sized = new ResizeObserver(() => {
    resizePending = true;
  });
  sized.observe(host);

  schedule();

  let released = false;
  const release = () => {
    if (released) return;
    released = true;
    stop();
    seen.disconnect();
    sized.disconnect();
    window.removeEventListener("resize", onWindowResize);
    window.removeEventListener("mousemove", onMouseMove);
    window.removeEventListener("touchstart", onTouch);
    window.removeEventListener("touchmove", onTouch);
    window.removeEventListener("touchend", onLeave);
    document.removeEventListener("mouseleave", onLeave);
    document.removeEventListener("visibilitychange", onVisibility);
    sim.dispose();
    renderer.dispose();
    releaseContext(gl);
    canvas.remove();
  };
  return release;
}
