// The two level meters: control values under tags 0 and 1, whole-dB steps, 10 dB/s fall.
// The page's timers run on a fake clock here, so the timings are exact.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { calls, launchBrowser, openEditor, run, sent } from './editor.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// The header texts of the lit cells of a meter row.
function lit(page, id) {
  return page.evaluate((rowId) => {
    const row = document.getElementById(rowId);
    const headers = [...row.closest('table').querySelectorAll('th')].map((th) => th.textContent);
    return [...row.cells].map((cell, i) => (cell.classList.contains('meter-on') ? headers[i] : null)).filter((t) => t !== null);
  }, id);
}

describe('segment meters', () => {
  const levels = [
    { level: -5.5, lights: ['-36', '-30', '-24', '-18', '-15', '-12', '-9', '-6'], why: '-5.5 dB floors to -6' },
    { level: -120, lights: [], why: 'the plug-in\'s floor lights nothing' },
    { level: -36, lights: ['-36'], why: 'a cell lights from its own level' },
    { level: -36.5, lights: [], why: 'just below the lowest cell' },
    { level: 3, lights: ['-36', '-30', '-24', '-18', '-15', '-12', '-9', '-6', '-3', '0'], why: 'above 0 dB lights all' },
  ];
  for (const { level, lights, why } of levels) {
    test(`${level} dB: ${why}`, async () => {
      const page = await openEditor(browser, { clock: true });
      await run(page, calls.meter(0, level));
      await page.clock.runFor(20);
      assert.deepEqual(await lit(page, 'meter-in'), lights);
      await page.close();
    });
  }

  test('tag 0 moves only the input meter, tag 1 only the output meter, other tags nothing', async () => {
    const page = await openEditor(browser, { clock: true });
    await run(page, calls.meter(1, -20));
    await run(page, calls.meter(7, 0));
    await page.clock.runFor(20);
    assert.deepEqual(await lit(page, 'meter-in'), []);
    assert.deepEqual(await lit(page, 'meter-out'), ['-36', '-30', '-24']);
    await run(page, calls.meter(0, -1));
    await page.clock.runFor(20);
    assert.equal((await lit(page, 'meter-in')).length, 9);
    assert.deepEqual(await sent(page), [], 'meters send nothing');
    await page.close();
  });

  test('it falls at 10 dB/s and the last cell goes dark between 3.6 s and 3.7 s after +3 dB', async () => {
    const page = await openEditor(browser, { clock: true });
    await run(page, calls.meter(0, 3));
    await page.clock.runFor(1000);
    assert.deepEqual(await lit(page, 'meter-in'), ['-36', '-30', '-24', '-18', '-15', '-12'], 'held at -10 dB after 1 s');
    await page.clock.runFor(2590);
    assert.deepEqual(await lit(page, 'meter-in'), ['-36'], 'still lit at 3.59 s');
    await page.clock.runFor(120);
    assert.deepEqual(await lit(page, 'meter-in'), [], 'dark at 3.71 s');
    await page.close();
  });

  test('a steady level every 50 ms shows steadily; a louder one is taken at once', async () => {
    const page = await openEditor(browser, { clock: true });
    for (let i = 0; i < 40; ++i) {
      await run(page, calls.meter(0, -14));
      await page.clock.runFor(50);
      assert.deepEqual(await lit(page, 'meter-in'), ['-36', '-30', '-24', '-18', '-15'], `tick ${i}`);
    }
    await run(page, calls.meter(0, -2.5));
    await page.clock.runFor(10);
    assert.equal((await lit(page, 'meter-in')).length, 9);
    await page.close();
  });
});
