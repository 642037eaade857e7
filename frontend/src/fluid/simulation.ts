import * as THREE from "three";
import {
  advectionFrag,
  colorFrag,
  divergenceFrag,
  faceVert,
  forceFrag,
  mouseVert,
  poissonFrag,
  projectionFrag,
  viscousFrag,
} from "./shaders";
import { gridSize, isAppleHandheld, paletteBytes } from "./motion";

export interface SimulationSettings {
  colors: string[];
  mouseForce: number;
  cursorSize: number;
  isViscous: boolean;
  viscous: number;
  iterationsViscous: number;
  iterationsPoisson: number;
  dt: number;
  BFECC: boolean;
  resolution: number;
  isBounce: boolean;
}

function parseColor(c: string): [number, number, number] {
  const col = new THREE.Color(c);
  return [col.r, col.g, col.b];
}

class Pass {
  readonly scene = new THREE.Scene();
  readonly camera = new THREE.Camera();
  readonly material: THREE.ShaderMaterial;

  constructor(fragmentShader: string, uniforms: Record<string, THREE.IUniform>, vertexShader = faceVert) {
    this.material = new THREE.ShaderMaterial({ vertexShader, fragmentShader, uniforms, depthTest: false, depthWrite: false });
    this.scene.add(new THREE.Mesh(new THREE.PlaneGeometry(2, 2), this.material));
  }

  render(renderer: THREE.WebGLRenderer, target: THREE.WebGLRenderTarget | null): void {
    renderer.setRenderTarget(target);
    renderer.render(this.scene, this.camera);
    renderer.setRenderTarget(null);
  }

  dispose(): void {
    this.scene.traverse((o) => {
      if (o instanceof THREE.Mesh || o instanceof THREE.LineLoop) o.geometry.dispose();
    });
    this.material.dispose();
  }
}

/** Stable-fluids solver on render targets, drawn to the renderer's canvas by speed. */
export class FluidSimulation {
  private readonly targets: Record<string, THREE.WebGLRenderTarget> = {};
  private readonly px = new THREE.Vector2();
  private readonly fboSize = new THREE.Vector2();
  private readonly boundarySpace = new THREE.Vector2();
  private readonly palette: THREE.DataTexture;
  private readonly advection: Pass;
  private readonly force: Pass;
  private readonly forceMesh: THREE.Mesh;
  private readonly viscous: Pass;
  private readonly divergence: Pass;
  private readonly poisson: Pass;
  private readonly projection: Pass;
  private readonly output: Pass;
  private readonly border: THREE.LineLoop;

  constructor(
    private readonly renderer: THREE.WebGLRenderer,
    private readonly s: SimulationSettings,
    width: number,
    height: number,
  ) {
    const bytes = paletteBytes(s.colors, parseColor);
    this.palette = new THREE.DataTexture(bytes, bytes.length / 4, 1, THREE.RGBAFormat);
    this.palette.magFilter = THREE.LinearFilter;
    this.palette.minFilter = THREE.LinearFilter;
    this.palette.wrapS = THREE.ClampToEdgeWrapping;
    this.palette.wrapT = THREE.ClampToEdgeWrapping;
    this.palette.generateMipmaps = false;
    this.palette.needsUpdate = true;

    const common = { px: { value: this.px }, boundarySpace: { value: this.boundarySpace } };
    this.advection = new Pass(advectionFrag, {
      ...common,
      velocity: { value: null },
      dt: { value: s.dt },
      isBFECC: { value: s.BFECC },
      fboSize: { value: this.fboSize },
    });
    this.border = new THREE.LineLoop(new THREE.BufferGeometry(), this.advection.material);
    this.border.visible = s.isBounce;
    this.advection.scene.add(this.border);

    this.force = new Pass(
      forceFrag,
      { px: { value: this.px }, force: { value: new THREE.Vector2() }, center: { value: new THREE.Vector2() }, scale: { value: new THREE.Vector2(s.cursorSize, s.cursorSize) } },
      mouseVert,
    );
    this.force.material.blending = THREE.AdditiveBlending;
    this.force.material.transparent = true;
    this.forceMesh = this.force.scene.children[0] as THREE.Mesh;
    (this.forceMesh.geometry as THREE.PlaneGeometry).dispose();
    this.forceMesh.geometry = new THREE.PlaneGeometry(1, 1);

    this.viscous = new Pass(viscousFrag, { ...common, velocity: { value: null }, velocityNew: { value: null }, v: { value: s.viscous }, dt: { value: s.dt } });
    this.divergence = new Pass(divergenceFrag, { ...common, velocity: { value: null }, dt: { value: s.dt } });
    this.poisson = new Pass(poissonFrag, { ...common, pressure: { value: null }, divergence: { value: null } });
    this.projection = new Pass(projectionFrag, { ...common, pressure: { value: null }, velocity: { value: null }, dt: { value: s.dt } });
    this.output = new Pass(colorFrag, { boundarySpace: { value: new THREE.Vector2() }, velocity: { value: null }, palette: { value: this.palette } });

    this.resize(width, height);
  }

  private floatType(): THREE.TextureDataType {
    if (typeof navigator !== "undefined" && isAppleHandheld(navigator.userAgent)) return THREE.HalfFloatType;
    return this.renderer.extensions.has("EXT_color_buffer_float") ? THREE.FloatType : THREE.HalfFloatType;
  }

  /** Resizes the grid for a drawing of `width` × `height` CSS pixels; old fields are dropped. */
  resize(width: number, height: number): void {
    const grid = gridSize(width, height, this.s.resolution);
    this.fboSize.set(grid.width, grid.height);
    this.px.set(1 / grid.width, 1 / grid.height);
    this.boundarySpace.copy(this.s.isBounce ? new THREE.Vector2(0, 0) : this.px);
    const type = this.floatType();
    for (const name of ["vel0", "vel1", "visc0", "visc1", "div", "pres0", "pres1"]) {
      const old = this.targets[name];
      if (old) {
        old.setSize(grid.width, grid.height);
      } else {
        this.targets[name] = new THREE.WebGLRenderTarget(grid.width, grid.height, {
          type,
          depthBuffer: false,
          stencilBuffer: false,
          minFilter: THREE.LinearFilter,
          magFilter: THREE.LinearFilter,
          wrapS: THREE.ClampToEdgeWrapping,
          wrapT: THREE.ClampToEdgeWrapping,
        });
      }
    }
    const ex = 1 - this.px.x;
    const ey = 1 - this.px.y;
    this.border.geometry.setAttribute(
      "position",
      new THREE.BufferAttribute(new Float32Array([-ex, -ey, 0, ex, -ey, 0, ex, ey, 0, -ex, ey, 0]), 3),
    );
  }

  private t(name: string): THREE.WebGLRenderTarget {
    return this.targets[name]!;
  }

  /** One step, with the pointer at `center` (−1 … 1) having moved by `diff` since the last one. */
  step(center: { x: number; y: number }, diff: { x: number; y: number }): void {
    const r = this.renderer;
    const s = this.s;
    const a = this.advection.material.uniforms;
    a.velocity!.value = this.t("vel0").texture;
    this.advection.render(r, this.t("vel1"));

    const f = this.force.material.uniforms;
    const halfX = s.cursorSize * this.px.x;
    const halfY = s.cursorSize * this.px.y;
    const clampTo = (v: number, half: number, cell: number) => Math.min(Math.max(v, -1 + half + cell * 2), 1 - half - cell * 2);
    (f.center!.value as THREE.Vector2).set(clampTo(center.x, halfX, this.px.x), clampTo(center.y, halfY, this.px.y));
    (f.force!.value as THREE.Vector2).set((diff.x / 2) * s.mouseForce, (diff.y / 2) * s.mouseForce);
    this.force.render(r, this.t("vel1"));

    let velocity = this.t("vel1");
    if (s.isViscous) {
      const v = this.viscous.material.uniforms;
      v.velocity!.value = this.t("vel1").texture;
      let input = this.t("vel1");
      for (let i = 0; i < s.iterationsViscous; i++) {
        const out = i % 2 === 0 ? this.t("visc0") : this.t("visc1");
        v.velocityNew!.value = input.texture;
        this.viscous.render(r, out);
        input = out;
      }
      velocity = input;
    }

    const d = this.divergence.material.uniforms;
    d.velocity!.value = velocity.texture;
    this.divergence.render(r, this.t("div"));

    const p = this.poisson.material.uniforms;
    p.divergence!.value = this.t("div").texture;
    let pIn = this.t("pres0");
    let pOut = this.t("pres1");
    for (let i = 0; i < s.iterationsPoisson; i++) {
      p.pressure!.value = pIn.texture;
      this.poisson.render(r, pOut);
      [pIn, pOut] = [pOut, pIn];
    }

    const pr = this.projection.material.uniforms;
    pr.velocity!.value = velocity.texture;
    pr.pressure!.value = pIn.texture;
    this.projection.render(r, this.t("vel0"));

    this.output.material.uniforms.velocity!.value = this.t("vel0").texture;
    r.setRenderTarget(null);
    r.clear();
    this.output.render(r, null);
  }

  dispose(): void {
    for (const t of Object.values(this.targets)) t.dispose();
    for (const pass of [this.advection, this.force, this.viscous, this.divergence, this.poisson, this.projection, this.output]) pass.dispose();
    this.palette.dispose();
  }
}
