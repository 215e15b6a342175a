// A notification's target taken to the scene: the space view opens on the
// coronal hole, the aurora, the storm or the CME it names, once the layer has
// it, within 20 s; a Pulse target returns to the Earth.
import { own } from '../../shared/guards.js';
import * as THREE from '../../vendor/three.module.js';
import { lonLatToXyz } from '../earth/globe-math.js';
import { frameCme } from './space-commands.js';
import { NOTIFICATION_OBJECT, NOTIFICATION_TARGET, listen, send } from '../../shared/events.js';

const $ = (id) => document.getElementById(id);
const KINDS = ['hole', 'aurora', 'storm', 'cme'];

export function installNotificationTargets({ earth, spaceCamera, controls, holes, view, cmeRecords, backToPulse }) {
  let pending = null;

  function take(t) {
    const kind = own(t, 'kind');
    if (kind === 'pulse') {
      backToPulse();
      return;
    }
    if (!KINDS.includes(kind)) return;
    $('solar-live')?.click();
    if (!spaceCamera.active) {
      controls.enterEducational();
      spaceCamera.enter();
    }
    const now = performance.now();
    pending = { target: t, kind, id: own(t, 'id'), from: now + 300, until: now + 20000, retryAt: 0 };
  }

  const showPanels = () => document.body.classList.remove('space-panels-hidden');
  // Each case says whether the target was reached.
  const reach = {
    cme(p, now) {
      const cme = (cmeRecords(view.physical) ?? []).find((r) => own(own(r, 'event'), 'id') === p.id);
      if (cme) frameCme(spaceCamera, cme);
      else spaceCamera.preset('sun-observation');
      send(NOTIFICATION_OBJECT, `cme:${p.id}`);
      showPanels();
      if (!cme) p.retryAt = now + 1000;
      return Boolean(cme);
    },
    hole(p) {
      spaceCamera.preset('sun-observation');
      const layer = $('space-coronal-holes-layer');
      if (layer && !layer.checked) layer.click();
      for (const id of ['space-observatory-panel', 'space-coronal-holes']) {
        const section = $(id);
        if (section) section.open = true;
      }
      const found = holes.focus(p.id);
      if (!found) return false;
      spaceCamera.surface('sun', found.point.clone().sub(found.centre).normalize());
      send(NOTIFICATION_OBJECT, `hole:${p.id}`);
      showPanels();
      return true;
    },
    aurora(p) {
      const lat = own(p.target, 'latitude');
      const lon = own(p.target, 'longitude');
      if (typeof lat === 'number' && typeof lon === 'number' && Number.isFinite(lat) && Number.isFinite(lon)) {
        const above = new THREE.Vector3(...lonLatToXyz(lon, lat, 1)).applyQuaternion(earth.getWorldQuaternion(new THREE.Quaternion()));
        spaceCamera.surface('earth', above);
      } else spaceCamera.preset('north');
      send(NOTIFICATION_OBJECT, 'aurora');
      showPanels();
      return true;
    },
    storm() {
      spaceCamera.preset('day');
      send(NOTIFICATION_OBJECT, 'earth');
      showPanels();
      return true;
    },
  };

  listen(NOTIFICATION_TARGET, (e) => {
    window.cvNotificationTarget = null;
    take(e.detail);
  });

  return {
    // Every frame: a target left by the page before it loaded, then the pending one.
    serve(now) {
      if (typeof window.cvNotificationTarget === 'object' && window.cvNotificationTarget !== null) {
        const t = window.cvNotificationTarget;
        window.cvNotificationTarget = null;
        take(t);
      }
      const p = pending;
      if (!p || now < p.from || now < p.retryAt) return;
      if (now >= p.until) {
        pending = null;
        if (p.kind === 'hole') send(NOTIFICATION_OBJECT, 'sun');
        return;
      }
      if (reach[p.kind](p, now)) pending = null;
    },
  };
}
