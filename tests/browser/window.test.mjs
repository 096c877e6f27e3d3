// The page in its window: layout at the three sizes, zoom with the width, colour schemes,
// and the resize handle's requests. Screenshots land in $BRELVO_BUILD_DIR/editor/screenshots.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { calls, launchBrowser, openEditor, run, screenshotDir, sent, settled, startUp } from './editor.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Geometry of the parts the layout promises.
function layout(page) {
  return page.evaluate(() => {
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
    };
    const cards = [...document.querySelectorAll('.card')];
    return {
      viewport: { width: innerWidth, height: innerHeight },
      rootFont: parseFloat(getComputedStyle(document.documentElement).fontSize),
      meterFont: parseFloat(getComputedStyle(document.querySelector('.meter th')).fontSize),
      scrollable: getComputedStyle(document.body).overflow !== 'hidden' || document.documentElement.scrollWidth > innerWidth,
      emphasis: box(document.querySelector('.bg-body-secondary.rounded')),
      oversampling: box(document.getElementById('oversampling')),
      cards: cards.map((card) => ({
        ...box(card),
        title: card.querySelector('h5').textContent,
        headerBorder: getComputedStyle(card.querySelector('.card-header')).borderBottomColor,
        headerBorderWidth: getComputedStyle(card.querySelector('.card-header')).borderBottomWidth,
        meter: card.querySelector('.card-footer .meter')?.id ?? null,
      })),
      footer: box(document.querySelector('footer')),
      productLogo: box(document.querySelector('footer img:not(.brelvo-logo)')),
      makerLogo: box(document.querySelector('footer img.brelvo-logo')),
    };
  });
}

describe('layout', () => {
  for (const width of [400, 800, 1600]) {
    test(`at ${width} x ${width * 3 / 4}: emphasis row, four coloured cards, meters, footer logos`, async () => {
      const page = await openEditor(browser, { width });
      await startUp(page);
      const l = await layout(page);
      assert.ok(Math.abs(l.rootFont - width * 0.018) < 1e-3, `1 rem is 1.8 % of the width: ${l.rootFont}`);
      assert.equal(l.meterFont, 8, 'meter labels keep 8 px');
      assert.equal(l.scrollable, false, 'no scroll bars, nothing wider than the window');

      assert.ok(l.emphasis.left < l.oversampling.left && l.emphasis.bottom <= l.cards[0].top, 'emphasis row top left');
      assert.deepEqual(l.cards.map((c) => c.title), ['Analog input', 'A/D conversion', 'D/A conversion', 'Analog Output']);
      assert.deepEqual(l.cards.map((c) => c.headerBorder),
        ['rgb(25, 135, 84)', 'rgb(220, 53, 69)', 'rgb(255, 193, 7)', 'rgb(13, 202, 240)']);
      assert.ok(l.cards.every((c) => c.headerBorderWidth === '3px'));
      assert.deepEqual(l.cards.map((c) => c.meter), ['input-meter', null, null, 'output-meter']);
      for (let i = 1; i < 4; ++i) {
        assert.ok(l.cards[i].left >= l.cards[i - 1].right, 'cards side by side');
        assert.ok(Math.abs(l.cards[i].width - l.cards[0].width) < 1, 'equal card widths');
        assert.ok(Math.abs(l.cards[i].top - l.cards[0].top) < 1 && Math.abs(l.cards[i].height - l.cards[0].height) < 1);
      }
      assert.ok(l.footer.top >= l.cards[0].bottom && l.footer.bottom <= l.viewport.height, 'footer under the cards, on screen');
      assert.ok(l.productLogo.right < l.makerLogo.left, 'product logo left, maker logo right');
      assert.ok(l.productLogo.width <= 200 && l.makerLogo.width <= 526, 'logos never wider than their natural size');
      assert.ok(l.makerLogo.right <= l.viewport.width && l.makerLogo.bottom <= l.viewport.height);
      await page.close();
    });
  }

  test('screenshots at 400, 800 and 1600 px in both schemes', async () => {
    const dir = await screenshotDir();
    for (const colorScheme of ['light', 'dark']) {
      for (const width of [400, 800, 1600]) {
        const page = await openEditor(browser, { width, colorScheme });
        await startUp(page);
        await settled(page); // the 1 s fill transitions
        await page.screenshot({ path: join(dir, `editor-${colorScheme}-${width}.png`) });
        if (width === 800) {
          // Lit meters and the About box, for a look at both.
          await run(page, calls.meter(0, -10));
          await run(page, calls.meter(1, -2));
          await page.click('footer img[data-bs-toggle="modal"]');
          await page.waitForSelector('#aboutModal.show');
          await settled(page);
          await page.screenshot({ path: join(dir, `editor-${colorScheme}-${width}-about.png`) });
        }
        await page.close();
      }
    }
  });
});

describe('any window aspect', () => {
  // Where each part of the page ends up, and whether anything would scroll.
  function placement(page) {
    return page.evaluate(() => {
      const box = (element) => {
        const r = element.getBoundingClientRect();
        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
      };
      const container = document.querySelector('.container-fluid');
      return {
        content: box(container),
        parts: [...container.children].map(box).concat([...document.querySelectorAll('.card')].map(box)),
        overflow: [document.documentElement.scrollWidth - innerWidth, document.documentElement.scrollHeight - innerHeight,
          document.body.scrollWidth - document.body.clientWidth, document.body.scrollHeight - document.body.clientHeight],
        rootFont: parseFloat(getComputedStyle(document.documentElement).fontSize),
      };
    });
  }

  // [width, height, root font size, why]: 1 rem is 1.8 % of the width up to 4:3, beyond that 2.4 %
  // of the height, with the page centred.
  const windows = [
    [1920, 1080, 25.92, 'full-screen 16:9, wider than 4:3: the height sets the scale'],
    [1280, 720, 17.28, '16:9'],
    [2560, 1080, 25.92, '21:9'],
    [1000, 500, 12, '2:1'],
    [600, 1000, 10.8, 'taller than wide'],
    [400, 600, 7.2, 'narrow and tall at the smallest width'],
    [400, 300, 7.2, 'the smallest editor'],
  ];
  for (const [width, height, rootFont, why] of windows) {
    test(`${width} x ${height} (${why}): every row, card and the footer inside the window, nothing scrolls`, async () => {
      const page = await openEditor(browser, { width, height });
      await startUp(page);
      const p = await placement(page);
      assert.equal(p.parts.length, 3 + 4, 'three rows and four cards');
      for (const part of p.parts) {
        assert.ok(part.left >= 0 && part.top >= 0 && part.right <= width && part.bottom <= height,
          `${JSON.stringify(part)} inside ${width} x ${height}`);
      }
      assert.deepEqual(p.overflow, [0, 0, 0, 0], 'nothing scrolls, nothing is cut off');
      assert.ok(Math.abs(p.rootFont - rootFont) < 1e-3, `root font ${p.rootFont}, expected ${rootFont}`);
      const contentWidth = Math.min(width, height * 4 / 3);
      assert.ok(Math.abs(p.content.right - p.content.left - contentWidth) < 0.5, `page ${contentWidth} px wide`);
      assert.ok(Math.abs(p.content.left - (width - p.content.right)) < 0.5, 'the page stands centred');
      if ((width === 1920 && height === 1080) || width * 3 === height * 4) {
        await settled(page); // the fills' fades
        await page.screenshot({ path: join(await screenshotDir(), `editor-fit-${width}x${height}.png`) });
      }
      await page.close();
    });
  }

  test('at 400 x 300 the meter labels are 8 px, on one line, apart and over their meter', async () => {
    const page = await openEditor(browser, { width: 400, height: 300 });
    await startUp(page);
    for (const id of ['input-meter', 'output-meter']) {
      const labels = await page.evaluate((meterId) => {
        const meter = document.getElementById(meterId).getBoundingClientRect();
        return [...document.querySelectorAll(`#${meterId} th`)]
          .filter((th) => getComputedStyle(th).visibility === 'visible')
          .map((th) => {
            const range = document.createRange();
            range.selectNodeContents(th);
            const text = range.getBoundingClientRect();
            const cell = th.getBoundingClientRect();
            return {
              text: th.textContent, fontSize: parseFloat(getComputedStyle(th).fontSize), lines: range.getClientRects().length,
              left: text.left, right: text.right, offCentre: (text.left + text.right - cell.left - cell.right) / 2,
              inside: text.left >= meter.left && text.right <= meter.right,
            };
          });
      }, id);
      assert.deepEqual(labels.map((l) => l.text), ['-30', '-18', '-12', '-6', '0'], `${id}: every other label gives way`);
      for (const [i, l] of labels.entries()) {
        assert.ok(l.fontSize >= 8, `${id} ${l.text}: ${l.fontSize} px`);
        assert.equal(l.lines, 1, `${id} ${l.text} on one line`);
        assert.ok(l.inside, `${id} ${l.text} within the meter`);
        assert.ok(Math.abs(l.offCentre) < 0.5, `${id} ${l.text} centred over its cell: ${l.offCentre}`);
        if (i > 0) assert.ok(l.left >= labels[i - 1].right + 1, `${id} ${l.text} apart from ${labels[i - 1].text}`);
      }
    }
    await page.close();
  });
});

// What the scheme shows: theme attribute, border colour, maker-logo treatment, an "on" switch.
async function schemeState(page, expectedTheme) {
  // The scheme's change event arrives a moment after the system's switch; then the fields' 0.15 s
  // border transition finishes.
  await page.waitForFunction((theme) => document.documentElement.getAttribute('data-bs-theme') === theme,
    expectedTheme);
  await settled(page);
  return page.evaluate(() => {
    const logo = getComputedStyle(document.querySelector('footer .brelvo-logo'));
    const onSwitch = getComputedStyle(document.getElementById('input-hiss'));
    return {
      theme: document.documentElement.getAttribute('data-bs-theme'),
      border: getComputedStyle(document.querySelector('.form-control')).borderTopColor,
      logo: [logo.filter, logo.opacity],
      onSwitch: [onSwitch.backgroundColor, /fill='%23000'/.test(onSwitch.backgroundImage)],
    };
  });
}

const dark = {
  theme: 'dark', border: 'rgb(128, 128, 128)', logo: ['invert(1) grayscale(1)', '0.5'],
  onSwitch: ['rgb(255, 205, 67)', true],
};
const light = { theme: 'light', border: 'rgb(200, 200, 200)', logo: ['none', '1'], onSwitch: ['rgb(255, 205, 67)', true] };

describe('colour scheme', () => {
  test('opened dark it is dark; the system turning light turns it light live', async () => {
    // Drawn in the markup's light scheme before the scripts ran, as a busy browser may do.
    const early = await openEditor(browser, { colorScheme: 'dark', drawnBeforeScripts: true });
    const earlyFill = await early.evaluate(() => getComputedStyle(document.querySelector('.knob-body circle')).fill);
    assert.equal(earlyFill, 'rgb(33, 37, 41)', 'dark at once, no fade from the light scheme already drawn');
    await early.close();
    const page = await openEditor(browser, { colorScheme: 'dark' });
    const knobFill = await page.evaluate(() => getComputedStyle(document.querySelector('.knob-body circle')).fill);
    assert.equal(knobFill, 'rgb(33, 37, 41)', 'dark from the first frame, no fade from the light scheme');
    await startUp(page);
    assert.deepEqual(await schemeState(page, 'dark'), dark);
    await page.emulateMedia({ colorScheme: 'light' });
    assert.deepEqual(await schemeState(page, 'light'), light);
    await page.close();
  });

  test('opened light it is light; the system turning dark turns it dark live', async () => {
    const page = await openEditor(browser, { colorScheme: 'light' });
    await startUp(page);
    assert.deepEqual(await schemeState(page, 'light'), light);
    await page.emulateMedia({ colorScheme: 'dark' });
    assert.deepEqual(await schemeState(page, 'dark'), dark);
    await page.close();
  });
});

describe('resize handle', () => {
  // Drags the handle from its corner through the given pointer positions; returns the requests.
  async function dragHandle(page, points) {
    const { width, height } = page.viewportSize();
    await page.mouse.move(width - 4, height - 4);
    await page.mouse.down();
    for (const [x, y] of points) await page.mouse.move(x, y);
    await page.mouse.up();
    await page.mouse.move(10, height / 2);
    return (await sent(page)).map((m) => {
      assert.equal(m.msg, 'SAMFUI');
      assert.equal(m.msgTag, -99);
      assert.equal(m.ctrlTag, -1);
      return Buffer.from(m.data, 'base64').toString('utf8');
    });
  }

  test('opened at 800 x 600: 1600 x 1200 at most, 400 x 300 at least, the pointer at 700, 525 gives 700 x 525', async () => {
    const page = await openEditor(browser);
    const requests = await dragHandle(page, [[2000, 1300], [1600, 900], [100, 100], [400, 20], [700, 525]]);
    assert.deepEqual(requests, [
      '{"x":1600,"y":1200}', '{"x":1600,"y":900}', '{"x":400,"y":300}', '{"x":400,"y":300}', '{"x":700,"y":525}',
    ]);
    await page.close();
  });

  test('the width follows the pointer\'s x and the height its y, both ways', async () => {
    const page = await openEditor(browser);
    const requests = await dragHandle(page, [[700, 400], [600, 700], [900, 450], [900, 800], [500, 800]]);
    assert.deepEqual(requests, [
      '{"x":700,"y":400}', '{"x":600,"y":700}', '{"x":900,"y":450}', '{"x":900,"y":800}', '{"x":500,"y":800}',
    ], 'up-left shrinks both, down grows only the height, left only the width');
    await page.close();
  });

  test('opened at another size, the limits follow that size', async () => {
    const page = await openEditor(browser, { width: 1000, height: 500 });
    const requests = await dragHandle(page, [[300, 100], [2500, 1100], [700, 350]]);
    assert.deepEqual(requests, ['{"x":500,"y":250}', '{"x":2000,"y":1000}', '{"x":700,"y":350}']);
    await page.close();
  });

  test('the handle sits in the bottom right corner, 48 px square, and sends nothing untouched', async () => {
    const page = await openEditor(browser);
    const handle = await page.evaluate(() => {
      const element = document.body.lastElementChild;
      const r = element.getBoundingClientRect();
      const style = getComputedStyle(element);
      return [r.right, r.bottom, r.width, r.height, style.borderRightColor, style.borderBottomWidth];
    });
    assert.deepEqual(handle, [800, 600, 48, 48, 'rgb(255, 205, 67)', '8px']);
    await page.mouse.move(790, 590);
    await page.mouse.move(700, 500);
    assert.deepEqual(await sent(page), []);
    await page.close();
  });
});
