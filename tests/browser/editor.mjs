// Shared fixture of the browser tests: Debian's Chromium driven by playwright-core, the built
// editor page served from a fake origin (so every request it makes is seen), a fake bridge that
// records what the page sends, and the plug-in's script calls written as the plug-in writes them.
//
// The page under test is the one the release build wrote: $BRELVO_BUILD_DIR/editor/BrelvoZilk.html
// (default: build/release of this checkout). Build it first: cmake --preset release && cmake --build --preset release
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const buildDir = resolve(process.env.BRELVO_BUILD_DIR ?? join(here, '../../build/release'));
export const pageFile = join(buildDir, 'editor/BrelvoZilk.html');
export const pageUrl = 'http://brelvo-editor.test/BrelvoZilk.html';

export function readPage() {
  if (!existsSync(pageFile)) {
    throw new Error(`${pageFile} is missing: build the release preset first (or set BRELVO_BUILD_DIR)`);
  }
  return readFileSync(pageFile, 'utf8');
}

export async function launchBrowser() {
  // playwright starts Chromium with --headless and a fresh temporary --user-data-dir of its own.
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
  });
}

// The 26 parameters as the plug-in declares them. Switches and lists carry display texts, so
// their description's label is empty.
const kinds = {
  switch: { type: 'bool', min: 0, max: 1, step: 1, label: '' },
  gain: { type: 'float', min: -15, max: 15, step: 0.1, label: 'dB' },
  frequency: { type: 'float', min: 1000, max: 15000, step: 1, label: 'Hz', displayType: 1 },
  percentage: { type: 'float', min: 0, max: 100, step: 1, label: '%' },
};
const list = (count) => ({ type: 'enum', min: 0, max: count - 1, step: 1, label: '' });
export const params = [
  ['ADC Enabled', kinds.switch, 1],
  [' ADC Bit Reduction Enabled', kinds.switch, 1],
  ['ADC Bit Depth', list(8), 3],
  ['ADC Resample Enabled', kinds.switch, 1],
  ['ADC Resample interpolation', list(4), 2],
  ['ADC Resample freq', list(7), 0],
  ['ADC Antialias Filter Enabled', kinds.switch, 1],
  ['DAC Enabled', kinds.switch, 1],
  ['DAC Bit Reduction Enabled', kinds.switch, 1],
  ['DAC Bit Depth', list(8), 3],
  ['DAC Dither Level', { type: 'float', min: -120, max: 0, step: 1, label: 'dB' }, -90],
  ['Input Gain', kinds.gain, 0],
  ['Input Drive', kinds.percentage, 0],
  ['Input analog hiss', kinds.switch, 1],
  ['Analog input enabled', kinds.switch, 1],
  ['Output Gain', kinds.gain, 0],
  ['Output Drive', kinds.percentage, 0],
  ['Output analog hiss', kinds.switch, 1],
  ['Analog output enabled', kinds.switch, 1],
  ['Pre Emphasis Frequency', kinds.frequency, 3500],
  ['Pre Emphasis Gain', kinds.gain, 0],
  ['De Emphasis Frequency', kinds.frequency, 3500],
  ['De Emphasis Gain', kinds.gain, 0],
  ['Link Pre and De Emphasis', kinds.switch, 1],
  ['Oversampling', list(4), 3],
  ['Link I/O gain', kinds.switch, 1],
].map(([name, kind, defaultValue], id) => ({ id, name, ...kind, displayType: kind.displayType ?? 0, default: defaultValue }));

const six = (x) => x.toFixed(6);
const base64 = (text) => Buffer.from(text, 'utf8').toString('base64');

// Normalised value of a unit value, as the plug-in maps it.
export function normalize(id, value) {
  const p = params[id];
  return p.displayType === 1 ? Math.log(value / p.min) / Math.log(p.max / p.min) : (value - p.min) / (p.max - p.min);
}

// The description text the framework writes: members in its order, numbers with six decimals.
export function descriptionJson(p) {
  return `{"id":${p.id},"name":${JSON.stringify(p.name)},"type":"${p.type}","min":${six(p.min)},` +
    `"max":${six(p.max)},"default":${six(p.default)},"step":${six(p.step)},"rate":"control",` +
    `"displayType":${p.displayType},"label":${JSON.stringify(p.label)}}`;
}

export const calls = {
  description: (p) => `SCMFD(${p.id}, -1, ${descriptionJson(p).length}, "${base64(descriptionJson(p))}")`,
  value: (id, normalized) => `SPVFD(${id}, ${six(normalized)})`,
  meter: (tag, level) => `SCVFD(${tag}, ${six(level)})`,
  message: (tag, text) => `SAMFD(${tag}, ${Buffer.byteLength(text)}, "${base64(text)}")`,
};

export const plugInfo = {
  buildDate: 'Jan 18 2024', copyright: '\u00a9 2024 Brelvo', height: 600,
  manufacturer: 'Brelvo', name: 'BrelvoZilk', version: '1.0.3', width: 800,
};

// Evaluates a script text in the page the way the web view runs the plug-in's calls.
export function run(page, script) {
  return page.evaluate((text) => (0, eval)(text), script);
}

// What the plug-in sends when the editor opens: descriptions, values, then the information record.
export async function startUp(page, values = params.map((p) => normalize(p.id, p.default)), info = plugInfo) {
  for (const p of params) await run(page, calls.description(p));
  for (const p of params) await run(page, calls.value(p.id, values[p.id]));
  await run(page, calls.message(-2, JSON.stringify(info)));
}

// Opens the page in a new tab. Options: width/height, colorScheme, bridge (default true: a fake
// IPlugSendMsg that records), clock (install fake timers), hasTouch, beforeLoad (script text run by the
// page before DOMContentLoaded, after its own scripts).
export async function openEditor(browser, options = {}) {
  const { width = 800, height = width * 3 / 4, colorScheme = 'light', bridge = true, clock = false, hasTouch = false } = options;
  const page = await browser.newPage({ viewport: { width, height }, colorScheme, hasTouch });
  const state = { requests: [], errors: [], console: [] };
  page.on('request', (request) => state.requests.push(request.url()));
  page.on('pageerror', (error) => state.errors.push(error.message));
  page.on('console', (message) => state.console.push({ type: message.type(), text: message.text() }));

  let html = readPage();
  if (options.beforeLoad) html = html.replace(/<\/body>/, () => `<script>${options.beforeLoad}</script>\n</body>`);
  // A browser may draw the markup before the scripts at the end of the body run; this makes it do so.
  if (options.drawnBeforeScripts) html = html.replace('<script>', '<script>void document.body.offsetWidth;</script>\n<script>');
  await page.route('**/*', (route) => (route.request().url() === pageUrl
    ? route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html })
    : route.abort()));
  if (bridge) {
    await page.addInitScript(() => {
      window.sentMessages = [];
      window.IPlugSendMsg = (message) => window.sentMessages.push(JSON.parse(JSON.stringify(message)));
    });
  }
  if (clock) await page.clock.install();
  await page.goto(pageUrl, { waitUntil: 'load' });
  return Object.assign(page, { state });
}

// Waits until no transition or finite animation runs any more: the page has come to rest.
export function settled(page) {
  return page.waitForFunction(() => document.getAnimations().every((a) =>
    a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity));
}

export function sent(page) {
  return page.evaluate(() => window.sentMessages.splice(0));
}

export async function screenshotDir() {
  const dir = join(buildDir, 'editor/screenshots');
  mkdirSync(dir, { recursive: true });
  return dir;
}

// A built program running, with every line it printed (standard error's marked "stderr: ");
// waitFor resolves at the first line matching.
export function startProgram(program, args, options = {}) {
  if (!existsSync(program)) throw new Error(`${program} is missing: build the release preset first`);
  const child = spawn(program, args, { stdio: ['pipe', 'pipe', 'pipe'], ...options });
  const lines = [];
  const waiters = [];
  const take = (line) => {
    lines.push(line);
    for (const w of waiters.splice(0)) {
      if (w.pattern.test(line)) w.resolve(line);
      else waiters.push(w);
    }
  };
  createInterface({ input: child.stdout }).on('line', take);
  createInterface({ input: child.stderr }).on('line', (line) => take(`stderr: ${line}`));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    child, lines, exited,
    send(line) { child.stdin.write(`${line}\n`); },
    waitFor(pattern, ms = 60000) {
      const seen = lines.find((line) => pattern.test(line));
      if (seen) return Promise.resolve(seen);
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no line ${pattern} within ${ms} ms:\n${lines.join('\n')}`)), ms);
        waiters.push({ pattern, resolve: (line) => { clearTimeout(timer); resolve(line); } });
      });
    },
  };
}
