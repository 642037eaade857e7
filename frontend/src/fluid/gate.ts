// Whether the login background may run on this machine. It is decorative, so it never runs where
// it would cost the user something: when reduced motion is asked for, without WebGL (the window
// turns WebGL off on a machine without a GPU), or when WebGL draws so slowly that its frames would
// hold up typing, as a software renderer does (the web view does not name its renderer, so the
// drawing itself is timed).

export type BackgroundVerdict = "run" | "reduced-motion" | "no-webgl" | "slow-gpu";

// The probe draws 8 passes over a 512 × 512 target with 16 texture reads a cell: about a third of
// one frame of the simulation at the login page's size. A GPU draws it in about a millisecond, a
// software renderer in tens; above this the simulation's frames would not fit in one display
// frame.
export const PROBE_BUDGET_MS = 5;
const PROBE_SIZE = 512;
const PROBE_PASSES = 8;

// The attributes three.js asks for with the background's settings, so that the probe's context
// is the one the background then draws with.
export const CONTEXT_ATTRIBUTES: WebGLContextAttributes = {
  alpha: true,
  antialias: true,
  depth: true,
  stencil: false,
  premultipliedAlpha: true,
  preserveDrawingBuffer: false,
};

/** The verdict from what the page found: `probeMs` is null without WebGL 2 or when the probe failed. */
export function judgeBackground(found: { reducedMotion: boolean; webgl: boolean; probeMs: number | null }): BackgroundVerdict {
  if (found.reducedMotion) return "reduced-motion";
  if (!found.webgl) return "no-webgl";
  return found.probeMs !== null && found.probeMs <= PROBE_BUDGET_MS ? "run" : "slow-gpu";
}

const VERTEX = `#version 300 es
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}`;

const FRAGMENT = `#version 300 es
precision highp float;
uniform sampler2D field;
uniform vec2 cell;
out vec4 color;
void main() {
  vec2 uv = gl_FragCoord.xy * cell;
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 16; i++) sum += texture(field, uv + vec2(float(i % 4), float(i / 4)) * cell);
  color = sum / 16.0;
}`;

/**
 * Milliseconds the GPU takes for the probe's passes, drawn off screen and waited for; null when
 * its program does not build. The shaders are compiled by a first pass that is not counted.
 */
export function measureDrawCost(gl: WebGL2RenderingContext, now: () => number = () => performance.now()): number | null {
  const shaders = [gl.createShader(gl.VERTEX_SHADER), gl.createShader(gl.FRAGMENT_SHADER)];
  const program = gl.createProgram();
  const textures = [gl.createTexture(), gl.createTexture()];
  const framebuffer = gl.createFramebuffer();
  try {
    [VERTEX, FRAGMENT].forEach((source, i) => {
      gl.shaderSource(shaders[i]!, source);
      gl.compileShader(shaders[i]!);
      gl.attachShader(program, shaders[i]!);
    });
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
    for (const texture of textures) {
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, PROBE_SIZE, PROBE_SIZE, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    }
    gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, textures[1]!, 0);
    gl.bindTexture(gl.TEXTURE_2D, textures[0]!);
    gl.useProgram(program);
    gl.uniform2f(gl.getUniformLocation(program, "cell"), 1 / PROBE_SIZE, 1 / PROBE_SIZE);
    gl.viewport(0, 0, PROBE_SIZE, PROBE_SIZE);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    gl.finish();
    const started = now();
    for (let pass = 0; pass < PROBE_PASSES; pass++) gl.drawArrays(gl.TRIANGLES, 0, 3);
    gl.finish();
    return now() - started;
  } finally {
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.bindTexture(gl.TEXTURE_2D, null);
    gl.useProgram(null);
    gl.deleteFramebuffer(framebuffer);
    textures.forEach((texture) => gl.deleteTexture(texture));
    gl.deleteProgram(program);
    shaders.forEach((shader) => gl.deleteShader(shader));
  }
}

export interface BackgroundProbe {
  verdict: BackgroundVerdict;
  /** With "run": the context the probe drew with, on a canvas of its own, for the background. */
  gl: WebGL2RenderingContext | null;
}

/** Lets a context go at once instead of when the collector finds it. */
export function releaseContext(gl: WebGL2RenderingContext): void {
  gl.getExtension("WEBGL_lose_context")?.loseContext();
}

export function probeBackground(win: Window = window, now: () => number = () => performance.now()): BackgroundProbe {
  // Asked first: with reduced motion no GL context is made at all.
  if (win.matchMedia?.("(prefers-reduced-motion: reduce)").matches) return { verdict: "reduced-motion", gl: null };
  const gl = win.document.createElement("canvas").getContext("webgl2", CONTEXT_ATTRIBUTES);
  if (!gl) return { verdict: "no-webgl", gl: null };
  const verdict = judgeBackground({ reducedMotion: false, webgl: true, probeMs: measureDrawCost(gl, now) });
  if (verdict === "run") return { verdict, gl };
  releaseContext(gl);
  return { verdict, gl: null };
}
