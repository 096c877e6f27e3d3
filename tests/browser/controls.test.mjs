// The user's side of the controls: dragging, typing, clicking, choosing, double-clicking,
// and how values from the plug-in meet a control in use.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { calls, launchBrowser, normalize, openEditor, params, run, sent, startUp } from './editor.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const near = (actual, expected, message, tolerance = 1e-9) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${message}: ${actual} is not ${expected}`);

async function described(options) {
  const page = await openEditor(browser, options);
  await startUp(page);
  await sent(page);
  return page;
}

// Drags from the middle of an element by the given vertical distances, in small steps.
async function drag(page, selector, moves, { release = true } = {}) {
  const box = await page.locator(selector).boundingBox();
  let x = box.x + box.width / 2;
  let y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (const dy of moves) {
    y += dy;
    await page.mouse.move(x, y, { steps: 4 });
  }
  if (release) await page.mouse.up();
  return box.height;
}

const valueOf = (page, id) => page.evaluate((i) => GetControlByParamId(i)[0].getValue(), id);

describe('dragging', () => {
  test('an upward drag by the knob\'s height adds 1/8 of the range and sends each step', async () => {
    const page = await described();
    const height = (await page.locator('#input-gain').boundingBox()).height;
    await drag(page, '#input-gain', [-height]);
    near(await valueOf(page, 11), 0.625, 'value after the drag', 1e-6);
    // The drag is a gesture: its begin and end frame the changes, so the host can record it as one.
    const messages = await sent(page);
    assert.deepEqual(messages[0], { msg: 'BPCFUI', paramIdx: 11 });
    assert.deepEqual(messages.at(-1), { msg: 'EPCFUI', paramIdx: 11 });
    const changes = messages.slice(1, -1);
    assert.ok(changes.length >= 2, 'one message per move');
    assert.ok(changes.every((m) => m.msg === 'SPVFUI' && m.paramIdx === 11));
    near(changes.at(-1).value, 0.625, 'last sent value', 1e-6);
    assert.equal(await page.inputValue('#input-gain-val'), '3.8', '3.75 dB shown at step 0.1');
    const turned = await page.evaluate(() => document.querySelector('#input-gain .rotator').style.transform);
    const angle = Number(/^rotate\((.+)deg\)$/.exec(turned)[1]);
    near(angle, -135 + 270 * 0.625, 'knob angle', 1e-3);
    await page.close();
  });

  test('Shift makes it four times finer, auto-repeat does not compound, release restores', async () => {
    const page = await described();
    const height = (await page.locator('#output-gain').boundingBox()).height;
    await page.keyboard.down('Shift');
    await page.evaluate(() => {
      for (let i = 0; i < 5; ++i) document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Shift', shiftKey: true, repeat: true }));
    });
    await drag(page, '#output-gain', [-height]);
    near(await valueOf(page, 15), 0.5 + 0.125 / 4, 'fine mode', 1e-6);
    await page.keyboard.up('Shift');
    await drag(page, '#output-gain', [-height]);
    near(await valueOf(page, 15), 0.5 + 0.125 / 4 + 0.125, 'normal speed again', 1e-6);
    await page.close();
  });

  test('movement past the top end is not stored: turning down lowers the value at once', async () => {
    const page = await described();
    const height = (await page.locator('#input-sat-amount').boundingBox()).height;
    await drag(page, '#input-sat-amount', [-height * 10, height / 2]);
    near(await valueOf(page, 12), 1 - 0.0625, 'value after overshoot and return', 1e-6);
    await page.close();
  });

  test('a touch drag moves the control like a mouse drag', async () => {
    const page = await described({ hasTouch: true });
    const box = await page.locator('#output-gain').boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    const cdp = await page.context().newCDPSession(page);
    const touch = (type, at) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: at ? [{ x, y: at }] : [] });
    await touch('touchStart', y);
    for (let i = 1; i <= 4; ++i) await touch('touchMove', y - (box.height / 4) * i);
    await touch('touchEnd');
    near(await valueOf(page, 15), 0.625, 'one height upwards by touch', 1e-6);
    assert.equal(await page.evaluate(() => GetControlByParamId(15)[0].isCaptured()), false, 'released');
    await page.close();
  });

  test('a drag with another button than the primary leaves the value alone', async () => {
    const page = await described();
    const box = await page.locator('#dither-level').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down({ button: 'right' });
    await page.mouse.move(box.x + box.width / 2, box.y - 200, { steps: 5 });
    await page.mouse.up({ button: 'right' });
    near(await valueOf(page, 10), 0.25, 'dither level');
    assert.equal(await page.evaluate(() => GetControlByParamId(10)[0].isCaptured()), false);
    assert.deepEqual(await sent(page), [{ msg: 'BPCFUI', paramIdx: 10 }, { msg: 'EPCFUI', paramIdx: 10 }],
      'a gesture without a change');
    await page.close();
  });

  test('a control being dragged ignores values for itself; a linked field follows', async () => {
    const page = await described();
    await drag(page, '#preemph-freq', [-30], { release: false });
    const dragged = await valueOf(page, 19);
    assert.equal(await page.evaluate(() => document.getElementById('preemph-freq').classList.contains('captured-control')), true);
    // The plug-in's link answers with the other frequency; the host also automates the dragged one.
    await run(page, calls.value(21, dragged));
    await run(page, calls.value(19, 0.1));
    assert.equal(await valueOf(page, 19), dragged, 'the dragged field keeps its own value');
    const shownOther = await page.inputValue('#deemph-freq');
    assert.equal(shownOther, await page.inputValue('#preemph-freq'), 'the linked field shows the same frequency');
    await page.mouse.up();
    assert.equal(await page.evaluate(() => document.getElementById('preemph-freq').classList.contains('captured-control')), false);
    await run(page, calls.value(19, 0.1));
    near(await valueOf(page, 19), 0.1, 'after release the next value is taken');
    await page.close();
  });
});

describe('typing', () => {
  const cases = [
    { box: '#input-gain-val', id: 11, text: '20', shows: '15', sends: 1, why: 'above the range is clamped' },
    { box: '#input-gain-val', id: 11, text: '-3.14', shows: '-3.1', sends: normalize(11, -3.14), why: 'shown at step 0.1, sent exactly' },
    { box: '#preemph-freq', id: 19, text: '', shows: '3500', sends: null, why: 'an emptied field shows its value again' },
    { box: '#deemph-gain', id: 22, text: '-', shows: '12', sends: null, why: 'a lone minus is not a number: never 0', start: 0.9 },
    { box: '#input-gain-val', id: 11, text: '1-', shows: '6', sends: null, why: 'unreadable text is not 0 either', start: 0.7 },
    { box: '#dither-level-val', id: 10, text: '-200', shows: '-120', sends: 0, why: 'below the range is clamped' },
    { box: '#deemph-freq', id: 21, text: '8000', shows: '8000', sends: normalize(21, 8000), why: 'logarithmic mapping' },
  ];
  for (const c of cases) {
    test(`"${c.text}" in ${c.box}: ${c.why}`, async () => {
      const page = await described();
      if (c.start !== undefined) await run(page, calls.value(c.id, c.start));
      await page.click(c.box);
      await sent(page);
      await page.keyboard.press('Control+A');
      await page.keyboard.press('Backspace');
      if (c.text) await page.keyboard.type(c.text);
      await page.keyboard.press('Enter');
      assert.equal(await page.inputValue(c.box), c.shows);
      assert.notEqual(await page.evaluate(() => document.activeElement.tagName), 'INPUT', 'Enter leaves the field');
      const messages = await sent(page);
      if (c.sends === null) {
        assert.deepEqual(messages, []);
      } else {
        assert.equal(messages.length, 1, JSON.stringify(messages));
        assert.equal(messages[0].paramIdx, c.id);
        near(messages[0].value, c.sends, 'sent value');
      }
      await page.close();
    });
  }

  test('a click selects the field\'s text, so typing replaces it', async () => {
    const page = await described();
    await page.click('#output-sat-amount-val');
    await page.keyboard.type('42');
    await page.keyboard.press('Tab');
    assert.equal(await page.inputValue('#output-sat-amount-val'), '42');
    near(await valueOf(page, 16), 0.42, 'saturation');
    await page.close();
  });
});

// A field being typed into, ended in each way a user ends it. The window losing the keyboard is
// played as the browser plays it: the field and the window hear "blur" while the field stays the
// page's focused element.
describe('applying what was typed', () => {
  const leaveWindow = (page) => page.evaluate(() => {
    document.activeElement.dispatchEvent(new FocusEvent('blur'));
    window.dispatchEvent(new FocusEvent('blur'));
  });
  const cases = [
    { why: 'Enter applies', end: (page) => page.keyboard.press('Enter'), shows: '7', sends: 0.07 },
    { why: 'Tab applies', end: (page) => page.keyboard.press('Tab'), shows: '7', sends: 0.07 },
    { why: 'a click elsewhere in the page applies', end: (page) => page.mouse.click(400, 20), shows: '7', sends: 0.07 },
    { why: 'Escape puts the shown value back', end: (page) => page.keyboard.press('Escape'), shows: '50', sends: null },
    { why: 'the window losing the keyboard applies nothing and keeps the text',
      end: leaveWindow, shows: '7', sends: null, stillEditing: true },
  ];
  for (const c of cases) {
    test(`"7" typed over 50 % saturation: ${c.why}`, async () => {
      const page = await described();
      await run(page, calls.value(12, 0.5));
      await page.evaluate(() => {
        window.editing = [];
        window.addEventListener('TextEditing', (event) => window.editing.push(event.detail.editing));
      });
      await page.click('#input-sat-amount-val');
      await page.keyboard.type('7');
      await c.end(page);
      assert.equal(await page.inputValue('#input-sat-amount-val'), c.shows);
      assert.deepEqual(await sent(page), c.sends === null ? [] : [{ msg: 'SPVFUI', paramIdx: 12, value: c.sends }]);
      const focused = await page.evaluate(() => document.activeElement.id);
      assert.equal(focused === 'input-sat-amount-val', Boolean(c.stillEditing), `focus on ${focused}`);
      assert.deepEqual(await page.evaluate(() => window.editing), c.stillEditing ? [true] : [true, false],
        'the embedder hears when typing starts and ends');
      await page.close();
    });
  }

  test('a lone "-" over 6 dB input gain survives the window losing the keyboard; Enter then puts 6 back', async () => {
    const page = await described();
    await run(page, calls.value(11, normalize(11, 6)));
    await page.click('#input-gain-val');
    await page.keyboard.type('-');
    await leaveWindow(page);
    assert.deepEqual(await sent(page), [], 'not 0 dB, and no link follows');
    await page.keyboard.press('Enter');
    assert.equal(await page.inputValue('#input-gain-val'), '6');
    assert.deepEqual(await sent(page), []);
    near(await valueOf(page, 11), normalize(11, 6), 'input gain');
    await page.close();
  });

  test('a click without typing is no editing: the embedder may take the keyboard back at once', async () => {
    const page = await described();
    await page.evaluate(() => {
      window.editing = [];
      window.addEventListener('TextEditing', (event) => window.editing.push(event.detail.editing));
    });
    await page.click('#preemph-gain');
    await leaveWindow(page);
    assert.deepEqual(await page.evaluate(() => window.editing), []);
    await page.close();
  });
});

describe('clicking and choosing', () => {
  test('a switch click toggles between 0 and 1 and sends it', async () => {
    const page = await described();
    await page.click('#adc-on-off');
    await page.click('#dac-bit-enable');
    await page.click('#dac-bit-enable');
    assert.deepEqual(await sent(page), [
      { msg: 'SPVFUI', paramIdx: 0, value: 0 },
      { msg: 'SPVFUI', paramIdx: 8, value: 0 },
      { msg: 'SPVFUI', paramIdx: 8, value: 1 },
    ]);
    assert.equal(await page.isChecked('#adc-on-off'), false);
    assert.equal(await page.isChecked('#dac-bit-enable'), true);
    await page.close();
  });

  test('"Auto" sends 1.0; 0.333333 from the plug-in shows "2x" and keeps exactly one third', async () => {
    const page = await described();
    await run(page, calls.value(24, 0));
    await page.selectOption('#oversampling', { label: 'Auto' });
    assert.deepEqual(await sent(page), [{ msg: 'SPVFUI', paramIdx: 24, value: 1 }]);
    await run(page, calls.value(24, 0.333333));
    assert.equal(await page.evaluate(() => document.getElementById('oversampling').selectedOptions[0].textContent), '2x');
    assert.equal(await valueOf(page, 24), 1 / 3);
    assert.deepEqual(await sent(page), []);
    await page.close();
  });

  test('a value from the plug-in for a list does not take the focus from a field being typed into', async () => {
    const page = await described();
    await page.click('#preemph-gain');
    await page.keyboard.type('2');
    await run(page, calls.value(2, 1));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'preemph-gain');
    assert.deepEqual(await sent(page), [{ msg: 'BPCFUI', paramIdx: 20 }, { msg: 'EPCFUI', paramIdx: 20 }],
      'the click, a press and release, is an empty gesture; nothing else');
    await page.close();
  });

  const doubleClicks = [
    ['#input-gain', 11, 0.9], ['#dither-level', 10, 0.9], ['#preemph-freq', 19, 0.9],
    ['#adc-bit-depth', 2, 0], ['#oversampling', 24, 0], ['#input-hiss', 13, 0], ['#pre-de-emph-link', 23, 0],
  ];
  for (const [selector, id, elsewhere] of doubleClicks) {
    test(`a double-click on ${selector} returns it to its default and sends it`, async () => {
      const page = await described();
      await run(page, calls.value(id, elsewhere));
      await page.dblclick(selector);
      const expected = normalize(id, params[id].default);
      const value = await valueOf(page, id);
      near(value, expected, 'value', 1e-12);
      const messages = await sent(page);
      near(messages.at(-1).value, expected, 'last message', 1e-12);
      assert.equal(messages.at(-1).paramIdx, id);
      await page.close();
    });
  }
});

describe('what the page\'s own markup does not use', () => {
  test('conversion curves of every display type, and their inverses', async () => {
    const page = await openEditor(browser);
    const rows = await page.evaluate(() => [0, 1, 3, 4, 5, 6].map((displayType) => {
      const control = new iControl('input-gain', { id: 99, min: 10, max: 1000, default: 10, step: 1, displayType, label: '' });
      const x = control.fromNormalized(0.25);
      return [displayType, x, control.toNormalized(x)];
    }));
    const expected = {
      0: 10 + 990 * 0.25, // linear
      1: 10 * Math.pow(100, 0.25), // exponential: min x (max/min)^v
      3: 10 + Math.sqrt(0.25) * 990, // squared
      4: 10 + 0.25 ** 2 * 990, // square root
      5: 10 + 0.25 ** 0.3 * 990, // cubed uses exponent 0.3, not 1/3
      6: 10 + 0.25 ** 3 * 990, // cube root
    };
    for (const [displayType, x, back] of rows) {
      near(x, expected[displayType], `display type ${displayType}`, 1e-9);
      near(back, 0.25, `display type ${displayType} back`, 1e-9);
    }
    await page.close();
  });

  test('a vertical fader preset by data attributes, and a needle meter', async () => {
    const markup = `
      const fader = document.createElement('div');
      fader.id = 'test-fader';
      Object.assign(fader.dataset, { paramid: '30', controltype: 'vertical-fader', min: '0', max: '10', default: '5', step: '1' });
      fader.style.cssText = 'position:absolute;left:10px;top:100px;width:40px;height:200px';
      fader.innerHTML = '<div class="cursor" style="height:20px;width:40px;background:red"></div>';
      const box = document.createElement('input');
      box.id = 'test-fader-val';
      const needle = document.createElement('div');
      needle.id = 'test-vu';
      Object.assign(needle.dataset, { messageid: '2', controltype: 'vumeter', ticks: '-20, -10, 0, 3' });
      document.body.append(fader, box, needle);`;
    const page = await openEditor(browser, { beforeLoad: markup });
    assert.equal(await page.inputValue('#test-fader-val'), '5', 'the preset default shows at once');
    await drag(page, '#test-fader', [-50]);
    near(await valueOf(page, 30), 0.75, 'a quarter of the fader\'s height at gearing 0.5 is a quarter of the range', 1e-6);
    assert.equal(await page.inputValue('#test-fader-val'), '8');
    assert.equal(await page.evaluate(() => document.querySelector('#test-fader .cursor').style.transform),
      'translate(0px, -135px)');

    await run(page, calls.meter(2, 0));
    const transform = await page.evaluate(() => document.querySelector('#test-vu svg g:nth-of-type(2)').getAttribute('transform'));
    const angle = Math.atan((400 / 1.5 - 200) / 220) * 180 / Math.PI;
    const turned = Number(/rotate\((.+)\)$/.exec(transform)[1]);
    near(turned, angle, 'needle angle at 0 dB', 1e-9);
    assert.equal(await page.locator('#test-vu text').count(), 4);
    assert.equal(await page.locator('#test-vu .label-alert').textContent(), '3');
    await page.close();
  });
});
