// Builds historic-storms-omni.json from OMNI2 hourly lines (OMNIWeb's 55-field
// text format, one hour a line, stamped at the start of its hour): the field
// and plasma columns and Kp as the provider gives them, its fill values as
// null, each row stamped at the end of its hour. Dst is WDC Kyoto's, whose
// terms do not allow redistribution: every dst is null.
const HOUR = 3600;
const FIELDS = 55;
// Page column: [OMNI2 field number (1-based), its fill value].
const COLUMNS = {
  bx: [13, 999.9], // GSE and GSM share x
  by: [16, 999.9], // GSM
  bz: [17, 999.9], // GSM
  bt: [9, 999.9], // mean of the field magnitudes
  temperature: [23, 9999999],
  density: [24, 999.9],
  speed: [25, 9999],
};
const KP = [39, 99]; // Kp × 10 in thirds: 87 is 9−
const NAMES = { march1989: 'March 1989', may2024: 'May 2024' };

const value = (fields, [field, fill]) => {
  const number = Number(fields[field - 1]);
  if (!Number.isFinite(number)) throw new Error(`field ${field} is not a number: ${fields[field - 1]}`);
  return number === fill ? null : number;
};

// One OMNI2 line as a page row.
export function omniRow(line) {
  const fields = line.trim().split(/\s+/);
  if (fields.length !== FIELDS) throw new Error(`an OMNI2 line has ${FIELDS} fields, not ${fields.length}: ${line}`);
  const [year, day, hour] = fields.slice(0, 3).map(Number);
  if (![year, day, hour].every(Number.isInteger) || day < 1 || day > 366 || hour < 0 || hour > 23) {
    throw new Error(`not an OMNI2 year, day and hour: ${line}`);
  }
  const dayStart = Date.UTC(year, 0, day) / 1000;
  const row = { t: dayStart + (hour + 1) * HOUR };
  for (const [name, column] of Object.entries(COLUMNS)) row[name] = value(fields, column);
  const kp = value(fields, KP);
  row.kp = kp === null ? null : Number((Math.round((kp * 3) / 10) / 3).toFixed(3));
  row.kpT = dayStart + (Math.floor(hour / 3) * 3 + 3) * HOUR;
  row.dst = null;
  return row;
}

// One storm from its source lines: consecutive hours, none twice.
export function omniStorm(entry, lines) {
  const rows = lines.map(omniRow);
  rows.forEach((row, i) => {
    if (i > 0 && row.t !== rows[i - 1].t + HOUR) throw new Error(`${entry.file}: line ${i + 1} does not follow the hour before`);
  });
  if (!Object.hasOwn(NAMES, entry.storm)) throw new Error(`${entry.file}: unknown storm ${entry.storm}`);
  return {
    id: entry.storm,
    name: NAMES[entry.storm],
    start: rows[0].t - HOUR,
    end: rows.at(-1).t,
    rows,
    source: `${entry.what}; carried by ${entry.carriedBy}`,
    sourceSha256: entry.sourceSha256,
  };
}

export function buildStormArchive(record, linesOf) {
  return {
    source: `NASA/GSFC SPDF OMNI2 hourly near-Earth data (OMNIWeb). ${record.omniCredit}. ${record.kpCredit}`,
    retrieved: record.omniRetrieved,
    documentation: `${record.omniUrl} (fields 9, 13, 16, 17, 23, 24, 25 and 39 of the OMNI2 format; its fill values are null). Dst is not shipped: WDC Kyoto's terms do not allow its redistribution, so every dst is null.`,
    timeConvention: 'Each row is stamped at the end of its hour (t, Unix seconds); kpT is the end of the row\'s three-hour Kp interval.',
    storms: record.omni2.map((entry) => omniStorm(entry, linesOf(entry))),
  };
}
