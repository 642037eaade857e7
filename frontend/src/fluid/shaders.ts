// GLSL of the fluid passes (three.js ShaderMaterial supplies `position` and `uv`).

export const faceVert = /* glsl */ `
uniform vec2 boundarySpace;
varying vec2 vUv;
void main() {
  vec3 pos = position;
  vec2 scale = 1.0 - boundarySpace * 2.0;
  pos.xy = pos.xy * scale;
  vUv = vec2(0.5) + pos.xy * 0.5;
  gl_Position = vec4(pos, 1.0);
}`;

export const mouseVert = /* glsl */ `
uniform vec2 center;
uniform vec2 scale;
uniform vec2 px;
varying vec2 vUv;
void main() {
  vec2 pos = position.xy * scale * 2.0 * px + center;
  vUv = uv;
  gl_Position = vec4(pos, 0.0, 1.0);
}`;

export const advectionFrag = /* glsl */ `
uniform sampler2D velocity;
uniform float dt;
uniform bool isBFECC;
uniform vec2 fboSize;
varying vec2 vUv;
void main() {
  vec2 ratio = max(fboSize.x, fboSize.y) / fboSize;
  if (!isBFECC) {
    vec2 vel = texture2D(velocity, vUv).xy;
    gl_FragColor = vec4(texture2D(velocity, vUv - vel * dt * ratio).xy, 0.0, 0.0);
  } else {
    vec2 spotNew = vUv;
    vec2 velOld = texture2D(velocity, vUv).xy;
    vec2 spotOld = spotNew - velOld * dt * ratio;
    vec2 velNew1 = texture2D(velocity, spotOld).xy;
    vec2 spotNew2 = spotOld + velNew1 * dt * ratio;
    vec2 err = spotNew2 - spotNew;
    vec2 spotNew3 = spotNew - err / 2.0;
    vec2 vel2 = texture2D(velocity, spotNew3).xy;
    vec2 spotOld2 = spotNew3 - vel2 * dt * ratio;
    gl_FragColor = vec4(texture2D(velocity, spotOld2).xy, 0.0, 0.0);
  }
}`;

export const forceFrag = /* glsl */ `
uniform vec2 force;
varying vec2 vUv;
void main() {
  vec2 circle = (vUv - 0.5) * 2.0;
  float d = 1.0 - min(length(circle), 1.0);
  d *= d;
  gl_FragColor = vec4(force * d, 0.0, 1.0);
}`;

export const viscousFrag = /* glsl */ `
uniform sampler2D velocity;
uniform sampler2D velocityNew;
uniform float v;
uniform vec2 px;
uniform float dt;
varying vec2 vUv;
void main() {
  vec2 old = texture2D(velocity, vUv).xy;
  vec2 n0 = texture2D(velocityNew, vUv + vec2(px.x * 2.0, 0.0)).xy;
  vec2 n1 = texture2D(velocityNew, vUv - vec2(px.x * 2.0, 0.0)).xy;
  vec2 n2 = texture2D(velocityNew, vUv + vec2(0.0, px.y * 2.0)).xy;
  vec2 n3 = texture2D(velocityNew, vUv - vec2(0.0, px.y * 2.0)).xy;
  vec2 nv = 4.0 * old + v * dt * (n0 + n1 + n2 + n3);
  nv /= 4.0 * (1.0 + v * dt);
  gl_FragColor = vec4(nv, 0.0, 0.0);
}`;

export const divergenceFrag = /* glsl */ `
uniform sampler2D velocity;
uniform float dt;
uniform vec2 px;
varying vec2 vUv;
void main() {
  float x0 = texture2D(velocity, vUv - vec2(px.x, 0.0)).x;
  float x1 = texture2D(velocity, vUv + vec2(px.x, 0.0)).x;
  float y0 = texture2D(velocity, vUv - vec2(0.0, px.y)).y;
  float y1 = texture2D(velocity, vUv + vec2(0.0, px.y)).y;
  gl_FragColor = vec4((x1 - x0 + y1 - y0) / 2.0 / dt);
}`;

export const poissonFrag = /* glsl */ `
uniform sampler2D pressure;
uniform sampler2D divergence;
uniform vec2 px;
varying vec2 vUv;
void main() {
  float p0 = texture2D(pressure, vUv + vec2(px.x * 2.0, 0.0)).r;
  float p1 = texture2D(pressure, vUv - vec2(px.x * 2.0, 0.0)).r;
  float p2 = texture2D(pressure, vUv + vec2(0.0, px.y * 2.0)).r;
  float p3 = texture2D(pressure, vUv - vec2(0.0, px.y * 2.0)).r;
  float div = texture2D(divergence, vUv).r;
  gl_FragColor = vec4((p0 + p1 + p2 + p3) / 4.0 - div);
}`;

export const projectionFrag = /* glsl */ `
uniform sampler2D pressure;
uniform sampler2D velocity;
uniform vec2 px;
uniform float dt;
varying vec2 vUv;
void main() {
  float p0 = texture2D(pressure, vUv + vec2(px.x, 0.0)).r;
  float p1 = texture2D(pressure, vUv - vec2(px.x, 0.0)).r;
  float p2 = texture2D(pressure, vUv + vec2(0.0, px.y)).r;
  float p3 = texture2D(pressure, vUv - vec2(0.0, px.y)).r;
  vec2 vel = texture2D(velocity, vUv).xy;
  vec2 gradP = vec2(p0 - p1, p2 - p3) * 0.5;
  gl_FragColor = vec4(vel - gradP * dt, 0.0, 1.0);
}`;

export const colorFrag = /* glsl */ `
uniform sampler2D velocity;
uniform sampler2D palette;
varying vec2 vUv;
void main() {
  vec2 vel = texture2D(velocity, vUv).xy;
  float s = clamp(length(vel), 0.0, 1.0);
  vec3 c = texture2D(palette, vec2(s, 0.5)).rgb;
  gl_FragColor = vec4(mix(vec3(0.0), c, s), s);
}`;
