// Renders the two logo sources to PNG (transparent background) with the machine's Chromium.
// Run by hand after changing a source: node editor/logos/make-logos.mjs
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { deflateSync, inflateSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const fontFile = join(here, '../node_modules/@expo-google-fonts/oxanium/400Regular/Oxanium_400Regular.ttf');
const font = readFileSync(fontFile).toString('base64');
const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';

// Headless Chromium takes its toolbar height off the window, so render into a taller window
// and keep the top rows.
const spareHeight = 400;

const logos = [
  { source: 'product-logo.svg', target: 'product-logo.png', width: 200, height: 44 },
  { source: 'maker-logo.svg', target: 'maker-logo.png', width: 526, height: 135 },
];

const work = mkdtempSync(join(tmpdir(), 'brelvo-logos-'));
try {
  for (const logo of logos) {
    const svg = readFileSync(join(here, logo.source), 'utf8');
    const html = `<!DOCTYPE html><html><head><style>
@font-face { font-family: "Oxanium"; src: url(data:font/ttf;base64,${font}) format("truetype"); }
html, body { margin: 0; background: transparent; overflow: hidden; }
svg { display: block; }
</style></head><body>${svg}</body></html>`;
    const page = join(work, logo.source + '.html');
    writeFileSync(page, html);
    const target = join(here, '../page/images', logo.target);
    execFileSync(chromium, [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run', '--hide-scrollbars',
      `--user-data-dir=${join(work, 'profile-' + logo.target)}`, '--default-background-color=00000000',
      '--virtual-time-budget=2000', `--window-size=${logo.width},${logo.height + spareHeight}`,
      `--screenshot=${target}`, pathToFileURL(page).href,
    ], { stdio: 'ignore' });
    const png = cropTopRows(readFileSync(target), logo.width, logo.height);
    writeFileSync(target, png);
    console.log(`${logo.target}: ${logo.width}x${logo.height}, ${png.length} bytes`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}

// Decodes an 8-bit RGBA PNG, keeps its top `height` rows and encodes them again.
function cropTopRows(png, width, height) {
  if (png.readUInt32BE(16) !== width || png[24] !== 8 || png[25] !== 6 || png[28] !== 0) {
    throw new Error(`unexpected screenshot format (width ${png.readUInt32BE(16)}, depth ${png[24]}, type ${png[25]})`);
  }
  const idat = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') idat.push(png.subarray(at + 8, at + 8 + length));
    at += length + 12;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * 4;
  const out = Buffer.alloc(height * (stride + 1));
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; ++x) {
      const left = x >= 4 ? line[x - 4] : 0, up = previous[x], upLeft = x >= 4 ? previous[x - 4] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      line[x] = (line[x] + predictor) & 0xff;
    }
    line.copy(out, y * (stride + 1) + 1);
    previous = line;
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([png.subarray(0, 8), chunk('IHDR', header), chunk('IDAT', deflateSync(out, { level: 9 })),
    chunk('IEND', Buffer.alloc(0))]);
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return (crc ^ 0xffffffff) >>> 0;
}
