// The two level meters: control values under tags 0 and 1, whole-dB steps, 10 dB/s fall.
// The page's timers run on a fake clock here, so the timings are exact.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { calls, launchBrowser, openEditor, run, sent } from './editor.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// A page whose fake clock stands just after one of the meters' 1 dB decay steps, both meters at
// rest: the next step is 100 ms away, so a level set now shows unchanged for that long.
async function meterPage() {
  const page = await openEditor(browser, { clock: true });
  await page.clock.pauseAt(Date.now() + 1000);
  await run(page, calls.meter(0, 3));
  await run(page, calls.meter(1, 3));
  for (let i = 0; i < 200 && (await page.evaluate(() => GetControlByMessageId(0)[0].getValue())) === 0; ++i) {
    await page.clock.runFor(1);
  }
  await page.clock.runFor(3700);
  assert.deepEqual(await page.evaluate(() => [0, 1].map((tag) => GetControlByMessageId(tag)[0].getValue())), [-37, -37]);
  return page;
}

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
      const page = await meterPage();
      await run(page, calls.meter(0, level));
      await page.clock.runFor(20);
      assert.deepEqual(await lit(page, 'meter-in'), lights);
      await page.close();
    });
  }

  test('tag 0 moves only the input meter, tag 1 only the output meter, other tags nothing', async () => {
    const page = await meterPage();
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

  test('it falls at 10 dB/s and the last cell goes dark 3.7 s after +3 dB', async () => {
    // Checks fall half-way between decay steps: cells are redrawn within 10 ms of a step.
    const page = await meterPage();
    await run(page, calls.meter(0, 3));
    await page.clock.runFor(1050);
    assert.deepEqual(await lit(page, 'meter-in'), ['-36', '-30', '-24', '-18', '-15', '-12'], 'held at -10 dB after 1 s');
    await page.clock.runFor(2600);
    assert.deepEqual(await lit(page, 'meter-in'), ['-36'], 'still lit at 3.65 s');
    await page.clock.runFor(100);
    assert.deepEqual(await lit(page, 'meter-in'), [], 'dark at 3.75 s');
    await page.close();
  });

  test('a steady level every 50 ms shows steadily; a louder one is taken at once', async () => {
    const page = await meterPage();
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
