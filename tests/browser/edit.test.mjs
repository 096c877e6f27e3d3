// End to end: `brelvozilk edit` with its built-in test signal, the editor page in Chromium wired to
// the live plug-in instance through the command's server.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { buildDir, launchBrowser, startProgram } from './editor.mjs';

const command = join(buildDir, 'projects/cli/brelvozilk');

// The command running, with every line it printed.
function startEdit(args) {
  return startProgram(command, ['edit', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
}

// The parameters a raw state chunk holds: a 32-bit little-endian length, then JSON text.
function readState(file) {
  const bytes = readFileSync(file);
  const length = bytes.readInt32LE(0);
  const state = JSON.parse(bytes.subarray(4, 4 + length).toString('utf8'));
  return Object.fromEntries(state.params.map((p) => [p.name, p.value]));
}

const number = (page, selector) => page.inputValue(selector).then(Number);

describe('brelvozilk edit in Chromium', () => {
  let browser;
  let edit;
  let url;
  let folder;
  let stateFile;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'brelvozilk-edit-'));
    stateFile = join(folder, 'state.bin');
    edit = startEdit(['--save-state', stateFile]);
    url = (await edit.waitFor(/^BrelvoZilk editor: http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/)).split(': ')[1];
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    if (edit && edit.child.exitCode === null) edit.child.kill('SIGKILL');
    rmSync(folder, { recursive: true, force: true });
  });

  test('requests without the right token, or from another origin, are refused with 403', async () => {
    const { origin } = new URL(url);
    const token = new URL(url).searchParams.get('token');
    const refused = [
      [`${origin}/`, {}],
      [`${origin}/?token=`, {}],
      [`${origin}/?token=${token.replace(/.$/, (c) => (c === '0' ? '1' : '0'))}`, {}],
      [`${origin}/?token=${token}x`, {}],
      [`${origin}/events?editor=1`, {}],
      [`${origin}/messages?editor=1`, { method: 'POST', body: '{"msg":"SPVFUI","paramIdx":11,"value":1}' }],
      [url, { headers: { Origin: 'http://evil.example' } }],
      [url, { headers: { Origin: 'null' } }],
      [`${origin}/messages?token=${token}&editor=1`,
        { method: 'POST', headers: { Origin: 'http://127.0.0.1:1' }, body: '{"msg":"SPVFUI","paramIdx":11,"value":1}' }],
    ];
    for (const [address, init] of refused) {
      const response = await fetch(address, init);
      assert.equal(response.status, 403, `${init.method ?? 'GET'} ${address.replace(token, '<token>')} ${JSON.stringify(init.headers ?? {})}`);
    }
    const unknown = await fetch(`${origin}/nothing?token=${token}`);
    assert.equal(unknown.status, 404, 'with the token, an unknown address is simply not found');
  });

  test('the page comes alive, follows the plug-in, resizes it and its state is saved on close', async () => {
    const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(url);
    await edit.waitFor(/^editor opened$/);

    // The plug-in's values and descriptions.
    await page.waitForFunction(() => document.getElementById('preemph-freq').value === '3500');
    assert.equal(await page.inputValue('#input-gain-val'), '0');
    assert.equal(await page.inputValue('#dither-level-val'), '-90');
    assert.equal(await page.inputValue('#oversampling'), '3', 'Auto');
    assert.equal(await page.isChecked('#gain-compensation'), true, 'Link I/O on');

    // The test signal lights the meters.
    await page.waitForFunction(() => document.querySelectorAll('#meter-in td.meter-on').length > 0, null, { timeout: 60000 });
    await page.waitForFunction(() => document.querySelectorAll('#meter-out td.meter-on').length > 0, null, { timeout: 60000 });

    // The About box, filled from the information record.
    const about = await page.locator('#aboutModal .modal-body').textContent();
    assert.match(about, /Version 1\.0\.3/);
    assert.match(about, /Copyright Brelvo\. All rights reserved\./);
    assert.match(about, /Built on [A-Z][a-z]{2} \d{1,2} \d{4}/);
    assert.doesNotMatch(about, /\{plugInfo/);

    // Dragging the input gain up: the plug-in takes it and, linked, moves the output gain.
    const knob = await page.locator('#input-gain').boundingBox();
    const x = knob.x + knob.width / 2;
    const y = knob.y + knob.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - knob.height, { steps: 8 });
    await page.mouse.up();
    const gain = await number(page, '#input-gain-val');
    assert.ok(gain > 2 && gain < 5, `input gain ${gain} dB after the drag`);
    // Each box rounds its own value to the 0.1 dB step, so a half step may round either way.
    await page.waitForFunction((g) => Math.abs(Number(document.getElementById('output-gain-val').value) + g) < 0.1 + 1e-9, gain);
    const turned = await page.evaluate(() => document.querySelector('#output-gain .rotator').style.transform);
    assert.notEqual(turned, 'rotate(0deg)', 'the output-gain knob moved');

    // A resize request from the corner handle reaches the plug-in, and the plug-in's resize sizes
    // the page within the browser's window: the page zooms to the new width, the handle follows.
    const pageBox = () => page.evaluate(() => {
      const body = document.body.getBoundingClientRect();
      const handle = document.body.lastElementChild.getBoundingClientRect();
      return [body.width, body.height, handle.right, handle.bottom,
        Math.round(parseFloat(getComputedStyle(document.documentElement).fontSize) * 1000) / 1000];
    });
    assert.deepEqual(await pageBox(), [800, 600, 800, 600, 14.4], 'opened, the page fills the window');
    await page.mouse.move(796, 596);
    await page.mouse.down();
    await page.mouse.move(700, 525, { steps: 4 });
    await edit.waitFor(/^editor resized to 700 x 525$/);
    await page.waitForFunction(() => document.body.getBoundingClientRect().width === 700);
    assert.deepEqual(await pageBox(), [700, 525, 700, 525, 12.6]);
    // Still held: beyond the window the page stops at the window's size.
    await page.mouse.move(1000, 750, { steps: 4 });
    await page.mouse.up();
    await edit.waitFor(/^editor resized to 1000 x 750$/);
    await page.waitForFunction(() => document.body.getBoundingClientRect().width === 800);
    assert.deepEqual(await pageBox(), [800, 600, 800, 600, 14.4]);
    assert.deepEqual(await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.scrollHeight]),
      [800, 600], 'nothing scrolls');

    // No browser menu on a right click: the glue suppresses it.
    const suppressed = await page.evaluate(() => ['.card', '#input-gain', 'footer img'].map((selector) => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
      document.querySelector(selector).dispatchEvent(event);
      return event.defaultPrevented;
    }));
    assert.deepEqual(suppressed, [true, true, true]);

    assert.deepEqual(errors, [], 'no script errors in the page');
    await page.close();
    await edit.waitFor(/^editor closed$/);
    await edit.waitFor(/^state saved to /);
    const saved = readState(stateFile);
    const inputGain = saved['Input Gain'];
    assert.ok(Math.abs(inputGain - gain) < 0.05 + 1e-9, `saved input gain ${inputGain}, shown ${gain}`);
    assert.ok(Math.abs(saved['Output Gain'] + inputGain) < 1e-9, 'the linked output gain is saved');
    assert.equal(saved['Link I/O gain'], 1);
  });

  test('a batch the server is too busy for goes again, and no batch outgrows the server\'s limit', async () => {
    const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
    const sizes = [];
    let refused = false;
    await page.route('**/messages?*', async (route) => {
      const body = route.request().postData() ?? '';
      sizes.push(Buffer.byteLength(body));
      if (!refused && body.includes('"paramIdx":11,"value":0.35')) {
        refused = true;
        await route.fulfill({ status: 503, headers: { 'Retry-After': '1' }, body: '' });
      } else {
        await route.continue();
      }
    });
    await page.goto(url);
    await page.waitForFunction(() => document.getElementById('preemph-freq').value === '3500');

    // 3000 messages the plug-in ignores (about 200 kB), then an input gain of -4.5 dB, all at once.
    await page.evaluate(() => {
      for (let i = 0; i < 3000; ++i) SAMFUI(100000 + i, -1, 'ignored');
      SPVFUI(11, 0.35);
    });
    // The batch with the gain was refused once and went again: linked, the output gain follows.
    await page.waitForFunction(() => document.getElementById('output-gain-val').value === '4.5');
    assert.ok(refused);
    assert.ok(sizes.length >= 5, `${sizes.length} requests`);
    assert.ok(Math.max(...sizes) <= 64 * 1024, `largest batch ${Math.max(...sizes)} bytes`);
    await page.close();
  });

  test('Ctrl-C saves the state and ends the command', async () => {
    const before = edit.lines.filter((line) => line.startsWith('state saved')).length;
    edit.child.kill('SIGINT');
    const { code } = await edit.exited;
    assert.equal(code, 0);
    assert.equal(edit.lines.filter((line) => line.startsWith('state saved')).length, before + 1);
    assert.ok(existsSync(stateFile));
    assert.ok(!edit.lines.some((line) => line.startsWith('stderr:')), edit.lines.join('\n'));
  });
});
