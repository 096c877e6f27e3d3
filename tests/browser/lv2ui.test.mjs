// End to end: the LV2 editor UI, loaded through its descriptor by a small host, shown, and the page it
// serves driven in Chromium: values and meters from the host's ports, page changes and their links
// written to the host, and the UI closing when the page does. A fake xdg-open hands the address over.
import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { buildDir, launchBrowser, screenshotDir, startProgram } from './editor.mjs';

const host = join(buildDir, 'tests/lv2/brelvo_lv2_uihost');
// Stereo port indices: 26 controls, latency, two inputs and two outputs, then the two meter levels.
const inputLevelPort = 31;
const outputLevelPort = 32;

// The host running, with every line it printed.
function startHost(folder) {
  const env = { ...process.env, PATH: `${folder}:${process.env.PATH}`, LV2_PATH: `${join(buildDir, 'lv2')}:/usr/lib/lv2` };
  return startProgram(host, ['urn:brelvo:BrelvoZilk:stereo'], { env });
}

// A host with the UI loaded, its own folder with a fake xdg-open first on its PATH, and a browser.
async function startSession() {
  const folder = mkdtempSync(join(tmpdir(), 'brelvozilk-lv2ui-'));
  // Stands in for the user's browser: prints the address the launcher's forwarding page names.
  const script = join(folder, 'xdg-open');
  writeFileSync(script, `#!/bin/sh\nsed -n 's/.*location.replace("\\(.*\\)").*/opened: \\1/p' "$1"\n`);
  chmodSync(script, 0o700);
  const browser = await launchBrowser();
  return { folder, ui: startHost(folder), browser };
}

async function endSession({ folder, ui, browser }) {
  await browser?.close();
  if (ui && ui.child.exitCode === null) ui.child.kill('SIGKILL');
  if (folder) rmSync(folder, { recursive: true, force: true });
}

// A fresh session around the suite's tests: its fields are there once the tests run.
function sessionForSuite() {
  const session = {};
  before(async () => Object.assign(session, await startSession()));
  after(() => endSession(session));
  return session;
}

// Polls `condition` every 10 ms for up to 10 s.
async function until(condition, describe) {
  for (const end = Date.now() + 10000; !condition();) {
    if (Date.now() > end) throw new Error(`timed out: ${describe()}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

const writes = (lines, port) => lines.filter((l) => l.startsWith(`write ${port} `)).map((l) => Number(l.split(' ')[2]));

describe('the LV2 editor UI in Chromium', () => {
  const session = sessionForSuite();

  test('the page follows the host, writes to it, and closing it closes the UI', async () => {
    const { ui, browser } = session;
    await ui.waitFor(/^shown$/);
    const url = (await ui.waitFor(/^opened: http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/)).slice('opened: '.length);

    const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(url);

    // Descriptions and values as the plug-in declares them, the About box from the information record.
    await page.waitForFunction(() => document.getElementById('preemph-freq').value === '3500');
    assert.equal(await page.inputValue('#input-gain-val'), '0');
    assert.equal(await page.isChecked('#gain-compensation'), true, 'Link I/O on');
    const about = await page.locator('#aboutModal .modal-body').textContent();
    assert.match(about, /Version 1\.0\.3/);

    // The meter ports light the meters.
    ui.send(`port ${inputLevelPort} -6`);
    ui.send(`port ${outputLevelPort} -3`);
    await page.waitForFunction(() => document.querySelectorAll('#meter-in td.meter-on').length > 0);
    await page.waitForFunction(() => document.querySelectorAll('#meter-out td.meter-on').length > 0);

    // A host change moves the page and links nothing: the host's controls are what the plug-in plays.
    ui.send('port 11 -6');
    await page.waitForFunction(() => document.getElementById('input-gain-val').value === '-6');
    assert.equal(await page.inputValue('#output-gain-val'), '0');
    assert.ok(!ui.lines.some((line) => line.startsWith('write ')), ui.lines.join('\n'));

    // Dragging the input gain up on the page: the host gets it and the linked output gain.
    const knob = await page.locator('#input-gain').boundingBox();
    const x = knob.x + knob.width / 2;
    const y = knob.y + knob.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - knob.height, { steps: 8 });
    await page.mouse.up();
    const gain = Number(await page.inputValue('#input-gain-val'));
    assert.ok(gain > -6, `input gain ${gain} dB after the drag`);
    // The page shows the gain rounded to its 0.1 dB step; the host gets the value itself.
    const near = (a, b) => Math.abs(a - b) < 0.05 + 1e-6;
    await until(() => near(writes(ui.lines, 11).at(-1), gain) && near(writes(ui.lines, 15).at(-1), -gain),
      () => `host input/output gain ${writes(ui.lines, 11).at(-1)}/${writes(ui.lines, 15).at(-1)}, page ${gain}`);
    await page.waitForFunction((g) => Math.abs(Number(document.getElementById('output-gain-val').value) + g) < 0.1 + 1e-9, gain);
    // The host heard the drag as a gesture: touched before its first write, let go after its last.
    await ui.waitFor(/^touch 11 off$/);
    const on = ui.lines.indexOf('touch 11 on');
    const off = ui.lines.indexOf('touch 11 off');
    const dragWrites = ui.lines.map((line, i) => (line.startsWith('write 11 ') ? i : -1)).filter((i) => i >= 0);
    assert.ok(on >= 0 && dragWrites.length > 0, ui.lines.join('\n'));
    assert.ok(on < dragWrites[0] && dragWrites.at(-1) < off, ui.lines.join('\n'));

    const file = join(await screenshotDir(), 'lv2-ui-stereo.png');
    await page.screenshot({ path: file });

    assert.deepEqual(errors, [], 'no script errors in the page');
    await page.close();
    await ui.waitFor(/^closed$/);
    assert.ok(!ui.lines.some((line) => line.startsWith('stderr:')), ui.lines.join('\n'));
    ui.child.stdin.end();
  });
});

describe('an LV2 editor page whose editor closed', () => {
  const session = sessionForSuite();

  // A page of the editor, its event sources kept where the test can see them.
  async function openPage(url, route) {
    const page = await session.browser.newPage({ viewport: { width: 800, height: 600 } });
    await page.addInitScript(() => {
      const Original = window.EventSource;
      window.sources = [];
      window.EventSource = class extends Original {
        constructor(...args) {
          super(...args);
          window.sources.push(this);
        }
      };
    });
    if (route) await route(page);
    await page.goto(url);
    return page;
  }
  const live = (page) => page.waitForFunction(() => document.getElementById('preemph-freq').value === '3500');
  // Says so over the whole page, and listens no more: nothing that answers later is run.
  async function shownClosed(page) {
    await page.waitForSelector('#editor-closed');
    assert.equal(await page.textContent('#editor-closed'), 'This editor is closed.');
    assert.deepEqual(await page.evaluate(() => window.sources.map((s) => s.readyState)), [2], "its event source closed for good");
  }

  test('taken over, refused or hidden, the page says it is closed and stops listening', async () => {
    const { ui } = session;
    await ui.waitFor(/^shown$/);
    const addresses = () => ui.lines.filter((line) => line.startsWith('opened: ')).map((line) => line.slice(8));
    const url = addresses()[0] ?? (await ui.waitFor(/^opened: /)).slice(8);

    // Taken over by a page opened after it: the closed event. The new page's stream is refused
    // (204, as when yet another page took over before it loaded).
    const first = await openPage(url);
    await live(first);
    const refused = await openPage(url, (page) => page.route('**/events?*', (route) => route.fulfill({ status: 204 })));
    await shownClosed(first);
    await shownClosed(refused);

    // The host hides the editor: the live page closes too, and no request follows.
    const last = await openPage(url);
    await live(last);
    const requests = [];
    last.on('request', (request) => requests.push(request.url()));
    ui.send('hide');
    await shownClosed(last);
    assert.deepEqual(requests, []);

    // Shown again, a page whose messages are refused (409: another page has the editor).
    ui.send('show');
    await until(() => addresses().length === 2, () => ui.lines.join('\n'));
    const late = await openPage(addresses()[1], (page) => page.route('**/messages?*', (route) => route.fulfill({ status: 409 })));
    await live(late);
    await late.evaluate(() => SPVFUI(12, 0.5));
    await shownClosed(late);
    await ui.waitFor(/^closed$/); // its stream ended, as when a page is closed
    ui.child.stdin.end();
  });
});

describe('an LV2 editor page whose event stream broke', () => {
  const session = sessionForSuite();

  test('loads again by itself, opens the editor again and follows the host', async () => {
    const { ui, browser } = session;
    await ui.waitFor(/^shown$/);
    const url = (await ui.waitFor(/^opened: /)).slice(8);
    const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
    // The first stream breaks as a connection does when the browser's network process goes.
    let streams = 0;
    await page.route('**/events?*', (route) => (streams++ === 0 ? route.abort('connectionreset') : route.continue()));
    await page.goto(url);
    await until(() => streams === 2, () => `${streams} streams opened`);
    await page.waitForFunction(() => document.getElementById('preemph-freq').value === '3500');
    ui.send('port 11 -6');
    await page.waitForFunction(() => Number(document.getElementById('input-gain-val').value) === -6);
    assert.equal(await page.$('#editor-closed'), null, 'not shown closed');
    ui.child.stdin.end();
  });
});
