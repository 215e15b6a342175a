// The drawn Milky Way map beside the sky it stands for, in chromium: the map as
// the sky sphere reads it (equatorial, right ascension 0 at the centre) and the
// same map turned into galactic coordinates, each with the named places of the
// sky marked at their catalogue positions. Its picture is milky-way-map.png.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, generatedFile, screenshotDir } from '../testing/page_harness.mjs';
import { skyUV } from '../../../ui/space/base/sky-frame.js';
import { MAGELLANIC_CLOUDS, STAR_CLOUDS } from '../../../scripts/page-assets/milky-way-map.mjs';

const SHOTS = screenshotDir('milky-way');
const RAD = Math.PI / 180;
// The galactic frame's axes in ICRS (Hipparcos, ESA SP-1200 vol. 1, 1.5.3).
const AXES = [[-0.0548755604, 0.4941094279, -0.8676661490], [-0.8734370902, -0.4448296300, -0.1980763734], [-0.4838350155, 0.7469822445, 0.4559837762]];
function fromGalactic(l, b) {
  const g = [Math.cos(b * RAD) * Math.cos(l * RAD), Math.cos(b * RAD) * Math.sin(l * RAD), Math.sin(b * RAD)];
  const [x, y, z] = AXES.map((row) => row[0] * g[0] + row[1] * g[1] + row[2] * g[2]);
  return [((Math.atan2(y, x) / RAD) + 360) % 360, Math.asin(z) / RAD];
}
// The map's (u, v) of an equatorial direction, as the page's skyUV gives it.
const mapUV = (ra, dec) => skyUV([Math.cos(dec * RAD) * Math.cos(ra * RAD), Math.sin(dec * RAD), -Math.cos(dec * RAD) * Math.sin(ra * RAD)]);

// [label, galactic l, b]: where someone who knows the sky looks.
const PLACES = [
  ['Galactic centre (Sagittarius)', 0, 0],
  ...STAR_CLOUDS.filter(([name]) => /Scutum|Cygnus/.test(name)).map(([name, l, b]) => [name, l, b]),
  ['Great Rift (Aquila)', 32, 3.2],
  ['Coalsack', 302.8, 0],
  ['Anticentre (Auriga)', 180, 0],
  ['Deneb', 84.28, 2.0],
  ['Altair', 47.74, -8.91],
];
const CLOUDS = MAGELLANIC_CLOUDS.filter(([name]) => !/bar/.test(name)).map(([name, ra, dec]) => [name, ra, dec]);

test('the Milky Way map beside the sky: the named places fall on its features', async () => {
  const file = generatedFile('pulse/assets/milky-way.png');
  assert.ok(file, 'the map is built (scripts/make-page-assets.sh or the build)');
  const map = `data:image/png;base64,${readFileSync(file).toString('base64')}`;
  const marks = [
    ...PLACES.map(([label, l, b]) => ({ label, l, b, ...mapUV(...fromGalactic(l, b)) })),
    ...CLOUDS.map(([label, ra, dec]) => ({ label, ra, dec, ...mapUV(ra, dec) })),
  ];
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1100, height: 1000 } });
    await page.setContent(`<!doctype html><html><body style="margin:0;background:#05070c;color:#c9d3e6;font:13px sans-serif">
      <main style="padding:12px 16px"></main></body></html>`);
    const drawn = await page.evaluate(async ({ map, marks, axes }) => {
      const img = new Image();
      img.src = map;
      await img.decode();
      const main = document.querySelector('main');
      const panel = (title, width, height) => {
        const figure = document.createElement('figure');
        figure.style.cssText = 'margin:0 0 14px;position:relative';
        const caption = document.createElement('figcaption');
        caption.textContent = title;
        caption.style.cssText = 'margin:0 0 4px;color:#e8edf7';
        const canvas = document.createElement('canvas');
        canvas.width = width; canvas.height = height;
        canvas.style.cssText = `display:block;width:${width}px;height:${height}px`;
        figure.append(caption, canvas);
        main.append(figure);
        return canvas;
      };
      // A display stretch only: the page draws the map at 12 % brightness.
      const equatorial = panel('The map as shipped: equatorial J2000, right ascension 0 at the centre, growing leftwards', 1024, 512);
      const eq = equatorial.getContext('2d');
      eq.drawImage(img, 0, 0, 1024, 512);
      const source = eq.getImageData(0, 0, 1024, 512);
      // The same map in galactic coordinates, l = 0 at the centre growing leftwards.
      const galacticCanvas = panel('The same map in galactic coordinates: longitude 0 (Sagittarius) at the centre, growing leftwards', 1024, 380);
      const gal = galacticCanvas.getContext('2d');
      const out = gal.createImageData(1024, 380);
      const RAD = Math.PI / 180;
      const top = 67.5; // galactic latitudes shown: ±67.5°
      let lit = 0;
      for (let y = 0; y < 380; y += 1) {
        const b = top - ((y + 0.5) / 380) * 2 * top;
        for (let x = 0; x < 1024; x += 1) {
          const l = (0.5 - (x + 0.5) / 1024) * 360;
          const g = [Math.cos(b * RAD) * Math.cos(l * RAD), Math.cos(b * RAD) * Math.sin(l * RAD), Math.sin(b * RAD)];
          const [ex, ey, ez] = axes.map((row) => row[0] * g[0] + row[1] * g[1] + row[2] * g[2]);
          const ra = Math.atan2(ey, ex) / RAD;
          const dec = Math.asin(Math.max(-1, Math.min(1, ez))) / RAD;
          const u = (((0.5 - ra / 360) % 1) + 1) % 1;
          const sx = Math.min(1023, Math.floor(u * 1024));
          const sy = Math.min(511, Math.floor(((90 - dec) / 180) * 512));
          for (let c = 0; c < 3; c += 1) out.data[(y * 1024 + x) * 4 + c] = source.data[(sy * 1024 + sx) * 4 + c];
          out.data[(y * 1024 + x) * 4 + 3] = 255;
          if (source.data[(sy * 1024 + sx) * 4 + 1] > 40) lit += 1;
        }
      }
      gal.putImageData(out, 0, 0);
      const label = (ctx, x, y, text) => {
        ctx.strokeStyle = '#ff9f43'; ctx.lineWidth = 1.5;
        ctx.beginPath(); ctx.arc(x, y, 7, 0, 2 * Math.PI); ctx.stroke();
        ctx.font = '12px sans-serif'; ctx.fillStyle = '#ffd29a';
        const right = x > 840;
        ctx.fillText(text, right ? x - 10 - ctx.measureText(text).width : x + 10, y - 9);
      };
      for (const m of marks) {
        label(eq, m.u * 1024, (1 - m.v) * 512, m.label);
        let l; let b;
        if (m.l !== undefined) {
          ({ l, b } = m);
        } else {
          const v = [Math.cos(m.dec * RAD) * Math.cos(m.ra * RAD), Math.cos(m.dec * RAD) * Math.sin(m.ra * RAD), Math.sin(m.dec * RAD)];
          const [gx, gy, gz] = [0, 1, 2].map((k) => axes[0][k] * v[0] + axes[1][k] * v[1] + axes[2][k] * v[2]);
          l = Math.atan2(gy, gx) / RAD; b = Math.asin(gz) / RAD;
        }
        const x = ((((0.5 - l / 360) % 1) + 1) % 1) * 1024;
        label(gal, x, ((top - b) / (2 * top)) * 380, m.label);
      }
      const note = document.createElement('p');
      note.textContent = 'Drawn by the build from a model of the Galaxy (scripts/page-assets/milky-way-map.mjs), from no picture. '
        + 'Circles: catalogue positions of the named places; the Magellanic Clouds at their SIMBAD centres.';
      main.append(note);
      return { lit };
    }, { map, marks, axes: AXES });
    assert.ok(drawn.lit > 5000, `the band is drawn (${drawn.lit} lit pixels)`);
    await page.screenshot({ path: join(SHOTS, 'milky-way-map.png'), fullPage: true });
    await page.close();
  } finally {
    await browser.close();
  }
});
