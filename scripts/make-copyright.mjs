#!/usr/bin/env node
// Writes the copyright file of the installed program (Debian copyright-format
// 1.0): the project's licence for everything of its own, then one paragraph
// per third-party file the program embeds, with its source, copyright and
// licence, and the licence texts themselves. The embedded files come from a
// list the build writes (third-party.json): each names its packed path and
// either the provenance record the build wrote for it, the npm package it was
// copied from, or the Debian header the program compiles in. Texts are read
// from the npm packages' own licence files and from the Debian packages'
// copyright files, never typed in here, except for the terms of Natural
// Earth, ESA's Hipparcos Catalogue and NASA's OMNI2, which no package carries. A file whose licence a proprietary program
// may not embed stops the script (scripts/licences.mjs).
// usage: node make-copyright.mjs --list FILE --license FILE --node-modules DIR
//                                --name TEXT --output FILE [--doc-root DIR]
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { licenceAllowed, refusal } from './licences.mjs';

const FORMAT = 'https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/';
// "npm NAME VERSION" as records name a package; the version ends before any comma.
const NPM_NAME = /\bnpm (@?[a-z0-9][\w.-]*(?:\/[\w.-]+)?) (\d[\w.-]*\w)/g;
const HOMEPAGE = 'https://corvane.app';

// Terms of the data sets that reach us without a licence file of their own;
// a text may be read from a Debian package's copyright file.
const DATA_TERMS = [
  {
    match: /Natural Earth/,
    copyright: 'Natural Earth (naturalearthdata.com), public domain',
    license: 'public-domain-Natural-Earth',
    text: [
      'All versions of Natural Earth raster and vector map data found on',
      'naturalearthdata.com are in the public domain. You may use the maps in any',
      'manner, including modifying the content and design, electronic',
      'dissemination, and offset printing. The primary authors, Tom Patterson and',
      'Nathaniel Vaughn Kelso, and all other contributors renounce all financial',
      'claim to the maps and invite you to use them for personal, educational, and',
      'commercial purposes. No permission is needed to use Natural Earth. Crediting',
      'the authors is unnecessary.',
      '(https://www.naturalearthdata.com/about/terms-of-use/)',
    ],
  },
  {
    match: /Hipparcos/,
    copyright: 'ESA 1997, The Hipparcos and Tycho Catalogues, ESA SP-1200',
    license: 'LicenseRef-agency-measurements',
    text: [
      'Measurements (positions, proper motions, magnitudes, colours) taken unmodified',
      'from the European Space Agency\'s own catalogue file hip_main.dat, selected by',
      'the project\'s own rule (V below 6) and written in its own format. ESA states no',
      'licence for the catalogue; the measurements are embedded with the credit it',
      'asks for: "ESA 1997, The Hipparcos and Tycho Catalogues, ESA SP-1200".',
      '(https://www.cosmos.esa.int/web/hipparcos/catalogues)',
    ],
  },
  {
    match: /NASA\/GSFC SPDF OMNI2/,
    copyright: 'OMNI data: NASA/GSFC Space Physics Data Facility OMNIWeb (King and Papitashvili 2005; OMNI hourly DOI 10.48322/1shr-ht18), public domain',
    license: 'public-domain-NASA-OMNI',
    text: [
      'The OMNI2 hourly solar-wind plasma and magnetic-field values are NASA',
      'spacecraft measurements, a work of the U.S. Government, in the public domain.',
      'SPDF asks for the acknowledgement "OMNI data: NASA/GSFC Space Physics Data',
      'Facility OMNIWeb" (OMNI hourly DOI 10.48322/1shr-ht18).',
      '(https://omniweb.gsfc.nasa.gov/html/citing.html)',
    ],
  },
  {
    match: /GFZ Kp/,
    copyright: 'Kp index: GFZ German Research Centre for Geosciences, Matzka et al. 2021, CC BY 4.0',
    license: 'CC-BY-4.0',
    text: (docRoot) => standaloneLicence(docRoot, 'libuv1', 'CC-BY-4.0'),
  },
  {
    match: /GeoNames/,
    copyright: 'GeoNames (geonames.org)',
    license: 'CC-BY-4.0',
    // The licence's full text as Debian's libuv1 (which cmake needs) carries it.
    text: (docRoot) => standaloneLicence(docRoot, 'libuv1', 'CC-BY-4.0'),
  },
];

// SPDX identifiers of package.json as copyright-format names.
const DEBIAN_NAMES = new Map([
  ['MIT', 'Expat'],
  ['ISC', 'ISC'],
  ['BSD-3-Clause', 'BSD-3-clause'],
  ['BSD-2-Clause', 'BSD-2-clause'],
  ['Apache-2.0', 'Apache-2.0'],
]);

function parseArgs(argv) {
  const args = { 'doc-root': '/usr/share/doc' };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i]?.replace(/^--/, '');
    if (!['list', 'license', 'node-modules', 'name', 'output', 'doc-root'].includes(key) || argv[i + 1] === undefined) {
      throw new Error(`usage: make-copyright.mjs --list FILE --license FILE --node-modules DIR --name TEXT --output FILE (got ${argv[i]})`);
    }
    args[key] = argv[i + 1];
  }
  for (const key of ['list', 'license', 'node-modules', 'name', 'output']) {
    if (!args[key]) throw new Error(`make-copyright.mjs: --${key} missing`);
  }
  return args;
}

// One field value as copyright-format lines: the first on the field's line,
// the others indented, blank lines as " .".
function field(name, first, rest = []) {
  const lines = [`${name}: ${first}`.trimEnd()];
  for (const line of rest) lines.push(line.trim() === '' ? ' .' : ` ${line.replace(/\s+$/, '')}`);
  return lines.join('\n');
}

const textLines = (text) => {
  const lines = text.replace(/\r\n/g, '\n').split('\n');
  while (lines.length && lines[0].trim() === '') lines.shift();
  while (lines.length && lines.at(-1).trim() === '') lines.pop();
  return lines;
};

// --- npm packages -----------------------------------------------------------

function npmPackage(nodeModules, name) {
  const dir = join(nodeModules, name);
  const manifest = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'));
  const licenseFile = readdirSync(dir).find((f) => /^(licen[cs]e|copying)(\.md|\.txt)?$/i.test(f));
  let text;
  if (licenseFile) {
    text = readFileSync(join(dir, licenseFile), 'utf8');
  } else {
    // No licence file: the notice at the head of the file the package exports.
    const entry = [manifest.module, manifest.main].find((f) => f && existsSync(join(dir, f)));
    const head = entry ? readFileSync(join(dir, entry), 'utf8').match(/^\s*\/\*([\s\S]*?)\*\//) : null;
    if (!head || !/licen[cs]e/i.test(head[1])) throw new Error(`npm ${name}: no licence file and no licence notice`);
    text = head[1].replace(/^\s*@preserve\s*$/m, '');
    const lines = textLines(text);
    const indent = Math.min(...lines.filter((l) => l.trim()).map((l) => l.match(/^\s*/)[0].length));
    text = lines.map((l) => l.slice(indent)).join('\n');
  }
  const lines = textLines(text);
  const copyright = lines.filter((l) => /^\s*Copyright\b/i.test(l) && !/copyright (notice|holders)/i.test(l)).map((l) => l.trim());
  const spdx = typeof manifest.license === 'string' ? manifest.license : 'unknown';
  const repository = typeof manifest.repository === 'string' ? manifest.repository : manifest.repository?.url;
  return {
    name,
    version: manifest.version,
    source: manifest.homepage ?? repository?.replace(/^git\+/, '').replace(/\.git$/, '') ?? `https://www.npmjs.com/package/${name}`,
    copyright: copyright.length ? copyright : [String(manifest.author?.name ?? manifest.author ?? name)],
    license: `${DEBIAN_NAMES.get(spdx) ?? spdx}-${name}`,
    text: lines,
  };
}

// --- Debian packages --------------------------------------------------------

function debianPackageOf(file) {
  try {
    return execFileSync('dpkg-query', ['-S', file], { encoding: 'utf8' }).split(':')[0].trim();
  } catch {
    return null;
  }
}

function debianVersion(name) {
  try {
    return execFileSync('dpkg-query', ['-W', '-f=${Version}', name], { encoding: 'utf8' }).trim();
  } catch {
    return 'unknown';
  }
}

// The paragraphs of a copyright-format file, each a Map of field to lines.
function paragraphs(text) {
  const out = [];
  let current = null;
  let last = null;
  for (const line of text.replace(/\r\n/g, '\n').split('\n')) {
    if (line.trim() === '') {
      if (current) out.push(current);
      current = null;
      continue;
    }
    current ??= new Map();
    const m = line.match(/^([A-Za-z-]+):\s?(.*)$/);
    if (m && !line.startsWith(' ')) {
      last = m[1];
      current.set(last, [m[2]]);
    } else if (last) {
      current.get(last).push(line.startsWith(' .') && line.trim() === '.' ? '' : line.slice(1));
    }
  }
  if (current) out.push(current);
  return out;
}

const globRegex = (pattern) =>
  new RegExp(`(^|/)${pattern.replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.')}$`);

// The licence of an installed file, from its Debian package's copyright file:
// the most specific Files paragraph whose pattern matches the file's path.
function debianTerms(docRoot, pkg, file) {
  const parsed = paragraphs(readFileSync(join(docRoot, pkg, 'copyright'), 'utf8'));
  const files = parsed.filter((p) => p.has('Files'));
  const match = files
    .filter((p) => p.get('Files').join(' ').split(/\s+/).some((pat) => pat && pat !== '*' && globRegex(pat).test(file)))
    .at(-1) ?? files.find((p) => p.get('Files')[0].trim() === '*');
  if (!match) throw new Error(`${pkg}: no Files paragraph for ${file}`);
  const [name, ...text] = match.get('License');
  const licence = name.trim();
  let body = text;
  if (!body.some((l) => l.trim())) {
    const standalone = parsed.find((p) => !p.has('Files') && p.get('License')?.[0].trim() === licence);
    body = standalone ? standalone.get('License').slice(1) : [];
  }
  if (!body.some((l) => l.trim())) throw new Error(`${pkg}: no text for the licence ${licence}`);
  return { copyright: match.get('Copyright').map((l) => l.trim()).filter(Boolean), licence, license: `${licence}-${pkg}`, text: body };
}

// The text of a stand-alone License paragraph of a Debian package's copyright file.
function standaloneLicence(docRoot, pkg, name) {
  const file = join(docRoot, pkg, 'copyright');
  if (!existsSync(file)) throw new Error(`${file} is missing: the text of ${name} is read from it (install ${pkg})`);
  const found = paragraphs(readFileSync(file, 'utf8')).find((p) => !p.has('Files') && p.get('License')?.[0].trim() === name);
  const text = found?.get('License').slice(1) ?? [];
  if (!text.some((l) => l.trim())) throw new Error(`${file}: no text of ${name}`);
  return text;
}

// Numbered sections of a package's own notes on its makers (stellarium-data's
// CREDITS.md, compressed as Debian installs it): a section runs from its
// number to the next number indented no deeper, or to the end of its block.
// "appendix N" is section N of the appendix.
function creditSections(docRoot, pkg, file, ids) {
  const path = join(docRoot, pkg, file);
  const bytes = existsSync(path) ? readFileSync(path) : gunzipSync(readFileSync(`${path}.gz`));
  const lines = bytes.toString('utf8').split('\n').map((l) => l.replace(/\t/g, '        ').replace(/\s+$/, ''));
  const appendix = lines.findIndex((l) => /^##\s+Appendix/i.test(l));
  const out = [];
  for (const id of ids) {
    const inAppendix = /^appendix\s+/i.test(id);
    const number = id.replace(/^appendix\s+/i, '');
    const head = new RegExp(`^(\\s*)${number.replace(/\./g, '\\.')}\\s`);
    const from = inAppendix ? appendix : 0;
    const at = from < 0 ? -1 : lines.findIndex((l, i) => i > from && head.test(l));
    if (at < 0) throw new Error(`${pkg} ${file}: no section ${id}`);
    const indent = lines[at].match(/^\s*/)[0].length;
    const section = [lines[at]];
    for (let i = at + 1; i < lines.length; i += 1) {
      const l = lines[i];
      if (/^(```|##\s)/.test(l)) break;
      if (l.trim() && l.match(/^\s*/)[0].length <= indent && /^\s*\d+(\.\d+[a-z]?)*\.?\s/.test(l)) break;
      section.push(l);
    }
    while (!section.at(-1).trim()) section.pop();
    const cut = Math.min(...section.filter((l) => l.trim()).map((l) => l.match(/^\s*/)[0].length));
    if (out.length) out.push('');
    out.push(...section.map((l, i) => `${i === 0 && inAppendix ? 'Appendix ' : ''}${l.slice(cut)}`));
  }
  return out;
}

// Texts of the licences a record may name for a source that is neither an npm
// package nor a Debian package's file with its own terms.
const LICENCE_TEXTS = new Map([
  ['CC-BY-4.0', (docRoot) => standaloneLicence(docRoot, 'libuv1', 'CC-BY-4.0')],
]);
const licenceName = (licence) => (/^CC[- ]BY[- ]4\.0$/i.test(licence ?? '') ? 'CC-BY-4.0' : licence);
// "(PACKAGE CREDITS.md, 4.5c and appendix 2)" at the end of a credit: where the package's notes say it.
const NOTES = /\s*\(([a-z0-9.+-]+) (CREDITS\.md), ([\w.]+(?:(?:\s*,\s*|\s+and\s+)[\w. ]+?)*)\)\s*$/;

// --- the paragraphs ---------------------------------------------------------

function build(args) {
  const list = JSON.parse(readFileSync(args.list, 'utf8'));
  const nodeModules = args['node-modules'];
  const docRoot = args['doc-root'];
  const licences = new Map(); // name -> text lines
  const addLicence = (name, text) => {
    if (!licences.has(name)) licences.set(name, text);
  };
  const npmCache = new Map();
  const npm = (name) => {
    if (!npmCache.has(name)) npmCache.set(name, npmPackage(nodeModules, name));
    return npmCache.get(name);
  };
  const filesParagraphs = [];
  const own = textLines(readFileSync(args.license, 'utf8'));
  const ownCopyright = own.find((l) => /^Copyright\b/.test(l)) ?? args.name;
  const ownHolder = ownCopyright.replace(/^Copyright\s+(\(c\)\s*)?/i, '');

  for (const entry of list.filter((e) => e.npm || e.record)) {
    const refused = refusal(entry.packed, entry, { nodeModules });
    if (refused) throw new Error(refused);
  }

  // Files copied from npm packages, one paragraph per package.
  const byPackage = new Map();
  for (const entry of list.filter((e) => e.npm)) {
    if (!byPackage.has(entry.npm)) byPackage.set(entry.npm, []);
    byPackage.get(entry.npm).push(entry.packed);
  }
  for (const [name, packed] of byPackage) {
    const p = npm(name);
    addLicence(p.license, p.text);
    filesParagraphs.push([
      field('Files', packed.join(' ')),
      field('Copyright', p.copyright[0], p.copyright.slice(1)),
      field('License', p.license),
      field('Comment', `Copied from npm ${name} ${p.version} (${p.source}).`),
    ]);
  }

  // Files the build made, from their provenance records.
  for (const entry of list.filter((e) => e.record)) {
    const record = JSON.parse(readFileSync(entry.record, 'utf8'));
    const sources = record.sources
      ? record.sources
      : [{ package: record.source, file: record.origin, credit: record.source, license: record.license }];
    const copyright = [];
    const names = [];
    const comment = [];
    for (const source of sources) {
      const text = `${source.package ?? ''} ${source.credit ?? ''}`;
      const notes = NOTES.exec(source.credit ?? '');
      // Every source's credit reaches the file as its record words it.
      const credit = (source.credit ?? '').replace(NOTES, '').trim();
      const known = names.length;
      // The maker first, then the package that carried the file.
      if (credit && source.license !== 'LicenseRef-proprietary') copyright.push(credit);
      for (const m of text.matchAll(NPM_NAME)) {
        const p = npm(m[1]);
        addLicence(p.license, p.text);
        copyright.push(...p.copyright);
        names.push(p.license);
      }
      if (source.license === 'LicenseRef-proprietary') {
        copyright.push(ownHolder);
        names.push('LicenseRef-proprietary');
        comment.push(`Drawn by the build with ${source.file}, from no third-party work.`, ...(credit ? [`${credit.replace(/\.$/, '')}.`] : []));
        continue;
      }
      for (const terms of DATA_TERMS.filter((t) => t.match.test(text))) {
        addLicence(terms.license, typeof terms.text === 'function' ? terms.text(docRoot) : terms.text);
        copyright.push(terms.copyright);
        names.push(terms.license);
      }
      const debian = /^Debian ([a-z0-9][a-z0-9.+-]+)/.exec(source.package ?? '')?.[1] ??
        /\(Debian ([a-z0-9][a-z0-9.+-]+)\)/.exec(source.package ?? '')?.[1] ??
        (source.file?.startsWith('/') ? debianPackageOf(source.file) : null);
      if (debian && notes && notes[1] === debian) {
        // The package's notes name the maker and the terms; a standard
        // licence is quoted in full, any other grant by those sections.
        const ids = notes[3].split(/\s*(?:,|\band\b)\s*/).filter(Boolean);
        const sections = creditSections(docRoot, debian, notes[2], ids);
        const standard = LICENCE_TEXTS.get(licenceName(source.license));
        const name = standard ? licenceName(source.license) : `${source.license.replace(/[^\w.]+/g, '-')}-${debian}`;
        addLicence(name, standard ? standard(docRoot) : sections);
        names.push(name);
        comment.push(`Made from ${source.file} of Debian ${debian} ${debianVersion(debian)}${standard
          ? `, whose ${notes[2]} says (${ids.join(', ')}):` : `; its terms are ${notes[2]}'s ${ids.join(' and ')}.`}`,
          ...(standard ? sections.map((l) => `  ${l}`) : []));
      } else if (debian) {
        const file = source.file?.startsWith('/') ? source.file : `/usr/share/${debian}/${source.file}`;
        const terms = debianTerms(docRoot, debian, file);
        addLicence(terms.license, terms.text);
        copyright.push(...terms.copyright);
        names.push(terms.license);
        comment.push(`Made from ${source.file} of Debian ${debian} ${debianVersion(debian)}.`);
      } else {
        if (names.length === known && LICENCE_TEXTS.has(licenceName(source.license))) {
          // Data from its provider under a standard licence, credited as the record says.
          addLicence(licenceName(source.license), LICENCE_TEXTS.get(licenceName(source.license))(docRoot));
          names.push(licenceName(source.license));
        }
        if (names.length === known) throw new Error(`${entry.packed}: the record ${entry.record} names a source of "${source.license}" whose terms this script does not carry`);
        if (source.file) {
          // The first package the record names holds the file; any others gave to it.
          const [holder, ...others] = [...(source.package ?? '').matchAll(NPM_NAME)].map((m) => `npm ${m[1]} ${m[2]}`);
          const helpers = others.length ? `, with ${others.join(' and ')}` : '';
          const from = holder ?? source.package;
          comment.push(from ? `Made from ${source.file} of ${from}${helpers}.` : `Made from ${source.file}.`);
        }
      }
      if (source.license) comment.push(`The provenance record gives its licence as "${source.license}".`);
    }
    if (!names.length) throw new Error(`${entry.packed}: the record ${entry.record} names no source this script knows`);
    comment.push(`${record.bytes} bytes, SHA-256 ${record.sha256}.`);
    const unique = (xs) => [...new Set(xs)];
    const holders = unique(copyright);
    filesParagraphs.push([
      field('Files', entry.packed),
      field('Copyright', holders[0], holders.slice(1)),
      field('License', unique(names).join(' and ')),
      field('Comment', comment[0], comment.slice(1)),
    ]);
  }

  // Header code compiled in, with the terms of its Debian package.
  for (const entry of list.filter((e) => e.header)) {
    const pkg = debianPackageOf(entry.header);
    if (!pkg) throw new Error(`${entry.header}: no Debian package owns it`);
    const terms = [entry.header, ...(entry.parts ?? [])].map((file) => debianTerms(docRoot, pkg, file));
    for (const t of terms) {
      if (!licenceAllowed(t.licence)) {
        throw new Error(`${entry.packed} (${entry.header}) is under "${t.licence}" (Debian ${pkg} copyright), which a proprietary program may not embed`);
      }
      addLicence(t.license, t.text);
    }
    const unique = (xs) => [...new Set(xs)];
    const holders = unique(terms.flatMap((t) => t.copyright));
    filesParagraphs.push([
      field('Files', entry.packed),
      field('Copyright', holders[0], holders.slice(1)),
      field('License', unique(terms.map((t) => t.license)).join(' and ')),
      field('Comment', `Header code compiled into the program from ${entry.header} of Debian ${pkg} ${debianVersion(pkg)}.`),
    ]);
  }

  const header = [
    field('Format', FORMAT),
    field('Upstream-Name', args.name),
    field('Upstream-Contact', `Corvane <${HOMEPAGE}>`),
    field('Source', HOMEPAGE),
    field('Comment', 'Files are named as the program packs them: ui/ for its pages, geography.json for', [
      'the aurora rule\'s country data set, the header\'s own name for header code',
      'compiled in. The third-party files below are built into the program; the rest',
      'is the project\'s own.',
    ]),
  ];
  const ownParagraph = [field('Files', '*'), field('Copyright', ownHolder), field('License', 'LicenseRef-proprietary')];
  const licenceParagraphs = [['LicenseRef-proprietary', own], ...licences].map(([name, text]) => [field('License', name, text)]);
  return [header, ownParagraph, ...filesParagraphs, ...licenceParagraphs].map((p) => p.join('\n')).join('\n\n') + '\n';
}

const args = parseArgs(process.argv.slice(2));
const text = build(args);
const temporary = `${args.output}.${process.pid}.tmp`;
writeFileSync(temporary, text);
renameSync(temporary, args.output);
