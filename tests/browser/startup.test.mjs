// The page coming alive: self-contained loading, the registry, descriptions, values, the About
// box, and life without the plug-in.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { calls, launchBrowser, normalize, openEditor, pageUrl, params, plugInfo, run, sent, settled, startUp } from './editor.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// What each control shows, read from the page.
function shownState(page) {
  return page.evaluate(() => Object.fromEntries(controls.filter((c) => c.getParamIdx() >= 0).map((c) => {
    const element = c.getDomElement();
    const box = document.getElementById(element.id + '-val');
    let shown;
    if (element.type === 'checkbox') shown = element.checked;
    else if (element.tagName === 'SELECT') shown = element.selectedOptions[0].textContent;
    else if (box) shown = [box.value, c._angle];
    else shown = element.value;
    return [c.getParamIdx(), shown];
  })));
}

describe('loading', () => {
  test('the page asks for nothing but itself and raises no error', async () => {
    const page = await openEditor(browser);
    await startUp(page);
    await page.click('img[data-bs-target="#aboutModal"]');
    await page.waitForSelector('#aboutModal.show');
    // Whatever the box shows has been fetched once it has come to rest with every image loaded.
    await settled(page);
    await page.waitForFunction(() => [...document.images].every((image) => image.complete));
    assert.deepEqual(page.state.requests, [pageUrl]);
    assert.deepEqual(page.state.errors, []);
    // Fonts come from data URLs, and both faces load.
    const fonts = await page.evaluate(async () => {
      await document.fonts.ready;
      return [document.fonts.check('16px "Oxanium"'), document.fonts.check('16px "Titillium Web"'),
        [...document.fonts].map((f) => `${f.family}:${f.status}`)];
    });
    assert.deepEqual(fonts.slice(0, 2), [true, true], `font faces: ${fonts[2]}`);
    await page.close();
  });

  test('every parameter index 0..25 drives exactly one control, meters answer tags 0 and 1', async () => {
    const page = await openEditor(browser);
    const registry = await page.evaluate(() => ({
      count: controls.length,
      paramIds: controls.map((c) => c.getParamIdx()).filter((i) => i >= 0).sort((a, b) => a - b),
      tags: controls.filter((c) => c.getParamIdx() < 0).map((c) => [c.getDomElement().id, c.getMessageIdx()]),
      kinds: controls.map((c) => c.constructor.name).reduce((n, k) => ({ ...n, [k]: (n[k] ?? 0) + 1 }), {}),
      markupBindings: [...document.querySelectorAll('[data-paramid]')].map((e) => Number(e.dataset.paramid)).sort((a, b) => a - b),
    }));
    const all = Array.from({ length: 26 }, (_, i) => i);
    assert.deepEqual(registry.paramIds, all);
    assert.deepEqual(registry.markupBindings, all);
    assert.deepEqual(registry.tags, [['meter-in', 0], ['meter-out', 1]], 'message controls come first');
    assert.deepEqual(registry.kinds,
      { iSegmentMeter: 2, iRotatingKnob: 5, iDraggableInput: 4, iSwitch: 12, iSelect: 5 });
    await page.close();
  });

  test('before the descriptions: blank fields, unturned knobs, switches off, first options', async () => {
    const page = await openEditor(browser);
    const shown = await shownState(page);
    assert.deepEqual(shown[11], ['', -135]);
    assert.equal(shown[19], '');
    assert.equal(shown[0], false);
    assert.equal(shown[24], 'None');
    assert.deepEqual(await sent(page), [], 'building the controls sends nothing');
    await page.close();
  });
});

describe('start-up sequence', () => {
  test('descriptions, values and the record bring every control to its value', async () => {
    const page = await openEditor(browser);
    await startUp(page);
    const shown = await shownState(page);
    const expected = {
      0: true, 1: true, 2: '16', 3: true, 4: 'Linear', 5: '44100', 6: true, 7: true, 8: true, 9: '16',
      10: ['-90', -135 + 270 * 0.25], 11: ['0', 0], 12: ['0', -135], 13: true, 14: true, 15: ['0', 0], 16: ['0', -135],
      17: true, 18: true, 19: '3500', 20: '0', 21: '3500', 22: '0', 23: true, 24: 'Auto', 25: true,
    };
    for (const [id, value] of Object.entries(expected)) {
      if (Array.isArray(value)) {
        assert.equal(shown[id][0], value[0], `value box of parameter ${id}`);
        assert.ok(Math.abs(shown[id][1] - value[1]) < 1e-3, `knob angle of parameter ${id}: ${shown[id][1]}`);
      } else {
        assert.equal(shown[id], value, `parameter ${id}`);
      }
    }
    assert.equal(await page.evaluate(() => parameters.length), 26);
    assert.equal(await page.textContent('#aboutModal .modal-body p'),
      'Version 1.0.3\u00a9 2024 BrelvoBuilt on Jan 18 2024');
    assert.deepEqual(await page.evaluate(() => document.plugInfo), plugInfo);
    assert.deepEqual(await sent(page), [], 'values from the plug-in are not sent back');
    assert.deepEqual(page.state.errors, []);
    await page.close();
  });

  test('the console lines of the script calls', async () => {
    const page = await openEditor(browser);
    await run(page, calls.description(params[11]));
    await run(page, calls.value(11, 0.5));
    await run(page, 'SMMFD(144, 60, 127)');
    await run(page, 'SSMFD(0, 3, "AAAA")');
    const lines = page.state.console.map((m) => m.text);
    assert.ok(lines.some((l) => /^SCMFD ctrlTag: 11 msgTag:-1msg:eyJpZCI6MTEs/.test(l)), lines.join('\n'));
    assert.ok(lines.includes('paramIdx: 11 value:0.5'));
    assert.ok(lines.includes('Got MIDI Message144:60:127'));
    assert.ok(lines.includes('Got Sysex Message'));
    await page.close();
  });

  test('descriptions that arrive before DOMContentLoaded build the registry once', async () => {
    const early = params.map(calls.description).join(';');
    const page = await openEditor(browser, { beforeLoad: `${early}; window.earlyCount = controls.length;` });
    await run(page, calls.value(20, normalize(20, -3)));
    const state = await page.evaluate(() => ({
      early: window.earlyCount,
      now: controls.length,
      ids: new Set(controls.map((c) => c.getDomElement().id)).size,
      field: document.getElementById('preemph-gain').value,
    }));
    assert.deepEqual(state, { early: 28, now: 28, ids: 28, field: '-3' });
    await page.close();
  });

  test('a description that is not base64 or not JSON stops that call only', async () => {
    const page = await openEditor(browser);
    await assert.rejects(run(page, 'SCMFD(11, -1, 4, "%%%%")'));
    await assert.rejects(run(page, `SCMFD(11, -1, 4, "${Buffer.from('{id:').toString('base64')}")`));
    assert.equal(await page.evaluate(() => parameters.length), 0);
    await run(page, 'SCMFD(11, -3, 4, "AAAA")');
    assert.equal(await page.evaluate(() => parameters.length), 0, 'only message tag -1 is a description');
    await run(page, calls.description(params[11]));
    await run(page, calls.value(11, 0.75));
    assert.equal(await page.inputValue('#input-gain-val'), '7.5');
    await page.close();
  });
});

describe('About box', () => {
  test('the record fills it once; later records change only document.plugInfo', async () => {
    const page = await openEditor(browser);
    await run(page, calls.message(-2, JSON.stringify(plugInfo)));
    await run(page, calls.message(-2, JSON.stringify({ ...plugInfo, version: '9.9.9' })));
    assert.equal(await page.textContent('#aboutModal .modal-body p'), 'Version 1.0.3\u00a9 2024 BrelvoBuilt on Jan 18 2024');
    assert.equal(await page.evaluate(() => document.plugInfo.version), '9.9.9');
    await page.close();
  });

  test('values go in as text, never as markup', async () => {
    const page = await openEditor(browser);
    const hostile = { ...plugInfo, copyright: '<img src=x onerror="window.pwned=1"><b>bold</b>', version: '1 & <2>' };
    await run(page, calls.message(-2, JSON.stringify(hostile)));
    // A broken image inserted as markup would have fired its error handler once every image is done.
    await page.waitForFunction(() => [...document.images].every((image) => image.complete));
    const body = await page.evaluate(() => ({
      text: document.querySelector('#aboutModal .modal-body p').textContent,
      elements: document.querySelectorAll('#aboutModal .modal-body p *').length,
      pwned: window.pwned ?? 0,
    }));
    assert.deepEqual(body, {
      text: 'Version 1 & <2><img src=x onerror="window.pwned=1"><b>bold</b>Built on Jan 18 2024',
      elements: 2, // the two line breaks
      pwned: 0,
    });
    assert.deepEqual(page.state.requests, [pageUrl]);
    await page.close();
  });

  test('the product logo opens it, "Ok", the close button and Escape close it', async () => {
    const page = await openEditor(browser);
    for (const close of [() => page.click('#aboutModalOk'), () => page.click('#aboutModal .btn-close'),
      () => page.keyboard.press('Escape')]) {
      const shown = page.evaluate(() => new Promise((resolve) =>
        document.getElementById('aboutModal').addEventListener('shown.bs.modal', resolve, { once: true })));
      await page.click('footer img[data-bs-toggle="modal"]');
      await shown;
      await close();
      await page.waitForSelector('#aboutModal', { state: 'hidden' });
    }
    await page.close();
  });

  test('other arbitrary message tags change nothing; tag 5 runs its script', async () => {
    const page = await openEditor(browser);
    await run(page, calls.message(7, JSON.stringify(plugInfo)));
    assert.equal(await page.evaluate(() => document.plugInfo), undefined);
    await run(page, calls.message(5, 'window.fromPlugin = 42'));
    assert.equal(await page.evaluate(() => window.fromPlugin), 42);
    assert.ok(page.state.console.some((m) => m.text === 'window.fromPlugin = 42'));
    await page.close();
  });
});

describe('without the plug-in', () => {
  test('controls work, nothing is sent, resize requests are only logged', async () => {
    const page = await openEditor(browser, { bridge: false });
    assert.equal(await page.evaluate(() => typeof IPlugSendMsg), 'undefined');
    await startUp(page);
    await page.click('#input-hiss');
    assert.equal(await page.isChecked('#input-hiss'), false);
    await page.fill('#input-gain-val', '4.2');
    await page.press('#input-gain-val', 'Enter');
    assert.equal(await page.inputValue('#input-gain-val'), '4.2');
    await page.mouse.move(795, 595);
    await page.mouse.down();
    await page.mouse.move(700, 500);
    await page.mouse.up();
    assert.ok(page.state.console.some((m) => m.text === '{"x":700,"y":500}'), 'the request is logged');
    assert.deepEqual(page.state.errors, []);
    await page.close();
  });
});
