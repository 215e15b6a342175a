// The storm shell over the magnetopause, tinted by NOAA's observed G level,
// its badge, the optional chime and the storm controls of the observatory box.
import { own } from '../../../shared/guards.js';
import * as THREE from '../../../vendor/three.module.js';
import { boundaryGeometry, placeAtBoundary } from './magnetopause.js';
import { playNotes, prepareAudio } from '../../../shared/sounds.js';
import { checkbox, element } from '../../../shared/dom.js';
import { mountInto } from '../../base/mount.js';
import { STORM_COLORS, observedStorm, stormBadge, stormSoundChange } from './storm-state.js';
import { PULSE_SESSION_CLEARED, SOLAR_DATA, SPACE_OBSERVER, listen } from '../../../shared/events.js';

const SHELL_THETA = 2.5;
const FADE_RATE = 2;
const LEVEL_RATE = 1.5;
const HIDDEN_BELOW = 0.002;
const CHIME_GAP_MS = 45000;

const vertexShader = `
varying vec2 vUv;
varying float vFacing;
#include <common>
#include <logdepthbuf_pars_vertex>
void main() {
  vUv = uv;
  vec4 mv = modelViewMatrix * vec4(position * 1.03, 1.0);
  vec3 n = normalize(normalMatrix * normalize(position));
  vFacing = abs(dot(n, normalize(-mv.xyz)));
  gl_Position = projectionMatrix * mv;
#include <logdepthbuf_vertex>
}`;

const fragmentShader = `
uniform vec3 uColor;
uniform float uLevel;
uniform float uFade;
uniform float uClock;
varying vec2 vUv;
varying float vFacing;
#include <logdepthbuf_pars_fragment>
void main() {
#include <logdepthbuf_fragment>
  float strength = uLevel / 5.0;
  float rim = pow(1.0 - vFacing, 2.0);
  float filaments = pow(0.5 + 0.5 * sin(6.2831853 * 18.0 * vUv.x + 1.2 * sin(9.0 * vUv.y - 0.6 * uClock)), 14.0);
  float rings = pow(0.5 + 0.5 * sin(44.0 * vUv.y - 1.3 * uClock), 18.0);
  float crown = smoothstep(2.5, 3.5, uLevel) * exp(-vUv.y * vUv.y * 30.0) * (0.5 + 0.5 * sin(6.2831853 * 9.0 * vUv.x + uClock));
  float alpha = 0.04 + 0.1 * rim + (0.05 + 0.16 * strength) * filaments + 0.09 * strength * rings + 0.22 * strength * crown;
  gl_FragColor = vec4(uColor, clamp(alpha * uFade, 0.0, 1.0));
}`;

function buildControls() {
  const [effectsRow, effects] = checkbox('storm-effects', 'Storm effects · observed G1–G5', true);
  const [soundRow, sound] = checkbox('storm-sound', 'Sound on live storm changes', false);
  const [autoViewRow] = checkbox('storm-auto-view', 'Prioritise live storms during Play animation', true);
  const fieldset = element(
    'fieldset',
    { id: 'storm-controls', className: 'storm-controls' },
    element('legend', { text: 'Storm effect' }),
    effectsRow,
    soundRow,
    autoViewRow,
    element('p', { className: 'note', text: 'Illustrative colours and motion, not measured plasma or an aurora map. Sound is a quiet notification, not recorded space audio.' }),
  );
  // With the box's settings rows when they exist.
  mountInto(['space-settings', 'space-observatory'], fieldset);
  return { effects, sound };
}

// Starts the audio output on the user's tick; a device that cannot start unticks the box.
function startAudio(box) {
  const context = prepareAudio();
  if (!context) {
    box.checked = false;
    return null;
  }
  if (context.state === 'suspended') {
    Promise.resolve()
      .then(() => context.resume())
      .catch(() => {
        box.checked = false;
      });
  }
  return context;
}

// boundary(): the magnetopause's { response, current } of the frame.
export function createStormEffects(scene, { boundary = () => null } = {}) {
  const surface = boundaryGeometry(SHELL_THETA);
  const material = new THREE.ShaderMaterial({
    vertexShader,
    fragmentShader,
    uniforms: { uColor: { value: new THREE.Color(STORM_COLORS[0]) }, uLevel: { value: 0 }, uFade: { value: 0 }, uClock: { value: 0 } },
    transparent: true,
    depthWrite: false,
    side: THREE.DoubleSide,
    // Additive light sums the same in one pass as in three.js's back-then-front two.
    forceSinglePass: true,
    blending: THREE.AdditiveBlending,
  });
  const shell = new THREE.Mesh(surface.geometry, material);
  shell.name = 'storm-shell';
  shell.visible = false;
  shell.frustumCulled = false;
  scene?.add?.(shell);

  const badge = document.createElement('p');
  badge.id = 'storm-effect-status';
  badge.className = 'storm-effect-status';
  badge.setAttribute('role', 'status');
  badge.hidden = true;
  document.body.append(badge);

  const controls = buildControls();
  controls.sound.addEventListener('change', () => {
    if (controls.sound.checked) startAudio(controls.sound);
  });

  const target = new THREE.Color(STORM_COLORS[0]);
  let snapshot = null;
  let apparent = false;
  let active = false;
  let previous = null;
  let chimedAt = -Infinity;
  let fade = 0;
  let level = 0;
  let lastFrame = null;
  let badgeText = '';

  function chime(g) {
    const now = performance.now();
    if (now - chimedAt < CHIME_GAP_MS) return;
    if (!startAudio(controls.sound)) return;
    chimedAt = now;
    const base = 180 + 32 * g;
    playNotes([base, base * 1.25, base * 1.5], { gap: 0.12, peak: 0.025, rise: 0.04, fall: 0.9 });
  }

  listen(SOLAR_DATA, (e) => {
    snapshot = e.detail;
    const live = own(snapshot, 'live') !== false;
    const t = own(snapshot, 'selectedTime');
    const time = live || !Number.isFinite(t) ? Date.now() / 1000 : t;
    const next = observedStorm(snapshot, time);
    const change = stormSoundChange(previous, next, live);
    if (next) previous = next;
    if (change && controls.sound.checked && active && document.visibilityState === 'visible') chime(next.g);
  });
  listen(SPACE_OBSERVER, (e) => {
    apparent = own(e.detail, 'apparent') === true;
  });
  listen(PULSE_SESSION_CLEARED, () => {
    snapshot = null;
    previous = null;
    fade = 0;
    shell.visible = false;
    badge.hidden = true;
  });

  return {
    update({ seconds, bodies, inSpace, physical, reducedMotion: reduced }) {
      const now = performance.now();
      const dt = lastFrame === null ? 0 : Math.min(0.25, Math.max(0, (now - lastFrame) / 1000));
      lastFrame = now;
      active = Boolean(inSpace);
      const storm = snapshot ? observedStorm(snapshot, seconds) : null;
      const hasBodies = Boolean(own(own(bodies, 'earth'), 'position') && own(own(bodies, 'sun'), 'position'));
      const eligible = active && controls.effects.checked && storm !== null && storm.g > 0 && hasBodies && !(physical && apparent);
      const magnetopause = boundary();
      const response = own(magnetopause, 'response');
      const valid = own(response, 'valid') === true;
      const current = own(magnetopause, 'current') ?? { r0: 10, alpha: 0.58 };

      const goal = eligible && valid ? 1 : 0;
      if (eligible) target.setHex(STORM_COLORS[storm.g]);
      const snap = Boolean(reduced);
      fade = snap ? goal : fade + (goal - fade) * (1 - Math.exp(-FADE_RATE * dt));
      if (eligible) {
        const k = snap ? 1 : 1 - Math.exp(-LEVEL_RATE * dt);
        level += (storm.g - level) * k;
        material.uniforms.uColor.value.lerp(target, k);
      }
      material.uniforms.uLevel.value = level;
      material.uniforms.uFade.value = fade;
      material.uniforms.uClock.value = reduced ? 0 : now / 1000;
      shell.visible = fade > HIDDEN_BELOW && hasBodies;
      if (shell.visible) {
        surface.shape(current.r0, current.alpha);
        placeAtBoundary(shell, bodies, current.r0, physical);
      }

      const text = eligible ? stormBadge(storm.g, valid) : '';
      if (text !== badgeText) {
        badgeText = text;
        badge.textContent = text;
        badge.hidden = text === '';
        badge.dataset.level = eligible ? String(storm.g) : '';
      }
    },
  };
}
