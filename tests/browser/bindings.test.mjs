// Each parameter of the plug-in's table drives the control the page shows for it: the page build
// turns the parameter names in the markup into indices, so a wrong name or index shows up here as
// a control bound to someone else's parameter.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { buildDir, launchBrowser, openEditor, params } from './editor.mjs';

// The parameter table's names in index order, as the build listed them for the page.
const tableNames = JSON.parse(readFileSync(join(buildDir, 'editor/ParamNames.json'), 'utf8'));

// What the page shows for each parameter: element id, kind, the card it sits in ('' for the top
// row), the text that labels it (a header switch is labelled by its card's title) and its
// aria-label (a knob's is on its value box).
const controlFor = {
  'ADC Enabled': ['adc-on-off', 'switch', 'A/D conversion', 'A/D conversion', ''],
  ' ADC Bit Reduction Enabled': ['adc-bit-enable', 'switch', 'A/D conversion', 'Enabled', 'adc bit reduction enabled'],
  'ADC Bit Depth': ['adc-bit-depth', 'select', 'A/D conversion', 'Bit depth', ''],
  'ADC Resample Enabled': ['adc-resample-enable', 'switch', 'A/D conversion', 'Enabled', 'adc resampling enabled'],
  'ADC Resample interpolation': ['adc-interpolation', 'select', 'A/D conversion', 'Interpolation', ''],
  'ADC Resample freq': ['adc-resample-frequency', 'select', 'A/D conversion', 'Sample rate', ''],
  'ADC Antialias Filter Enabled': ['adc-antialias-enable', 'switch', 'A/D conversion', 'Antialias', 'adc antialias enabled'],
  'DAC Enabled': ['dac-on-off', 'switch', 'D/A conversion', 'D/A conversion', ''],
  'DAC Bit Reduction Enabled': ['dac-bit-enable', 'switch', 'D/A conversion', 'Enabled', 'dac bit reduction enabled'],
  'DAC Bit Depth': ['dac-bit-depth', 'select', 'D/A conversion', 'Bit depth', ''],
  'DAC Dither Level': ['dither-level', 'knob', 'D/A conversion', 'Dither level', 'dithering level'],
  'Input Gain': ['input-gain', 'knob', 'Analog input', 'Input gain', 'input gain'],
  'Input Drive': ['input-sat-amount', 'knob', 'Analog input', 'Saturation', 'input saturation amount'],
  'Input analog hiss': ['input-hiss', 'switch', 'Analog input', 'Hiss', 'input hiss'],
  'Analog input enabled': ['analog-in-on-off', 'switch', 'Analog input', 'Analog input', ''],
  'Output Gain': ['output-gain', 'knob', 'Analog Output', 'Output gain', 'output gain'],
  'Output Drive': ['output-sat-amount', 'knob', 'Analog Output', 'Saturation', 'output saturation amount'],
  'Output analog hiss': ['output-hiss', 'switch', 'Analog Output', 'Hiss', 'output hiss'],
  'Analog output enabled': ['analog-out-on-off', 'switch', 'Analog Output', 'Analog Output', ''],
  'Pre Emphasis Frequency': ['preemph-freq', 'draggable-input', '', 'Pre-emph. F.', 'pre-emph. freq.'],
  'Pre Emphasis Gain': ['preemph-gain', 'draggable-input', '', 'Pre-emph. G.', 'pre-emph. gain'],
  'De Emphasis Frequency': ['deemph-freq', 'draggable-input', '', 'De-emph. F.', 'de-emph. freq.'],
  'De Emphasis Gain': ['deemph-gain', 'draggable-input', '', 'De-emph. G.', 'de-emph. gain'],
  'Link Pre and De Emphasis': ['pre-de-emph-link', 'switch', '', 'Link', ''],
  'Oversampling': ['oversampling', 'select', '', 'Oversample', ''],
  'Link I/O gain': ['gain-compensation', 'switch', '', 'Link I/O', ''],
};

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

describe('parameter bindings', () => {
  test('the table has 26 parameters, every one of them known here, and the fixture sends the same names', () => {
    assert.equal(tableNames.length, 26);
    assert.deepEqual([...tableNames].sort(), Object.keys(controlFor).sort());
    assert.deepEqual(params.map((p) => p.name), tableNames);
  });

  test('the control bound to each parameter index is the one the page shows for its name', async () => {
    const page = await openEditor(browser);
    const bound = await page.evaluate((count) => {
      // The nearest label or heading above an element: what a user reads as its name.
      const labelOf = (element) => {
        for (let e = element.parentElement; e; e = e.parentElement) {
          const label = e.querySelector('label, h5');
          if (label) return label.textContent.trim();
        }
        return null;
      };
      const shown = (element) => [
        element.id,
        element.dataset.controltype,
        element.closest('.card')?.querySelector('.card-header h5').textContent.trim() ?? '',
        labelOf(element),
        (element.getAttribute('aria-label') ?? document.getElementById(`${element.id}-val`)?.getAttribute('aria-label')) ?? '',
      ];
      return Array.from({ length: count }, (_, index) => ({
        markup: [...document.querySelectorAll(`[data-paramid="${index}"]`)].map(shown),
        registry: GetControlByParamId(index).map((control) => control.getDomElement().id),
      }));
    }, tableNames.length);
    const expected = tableNames.map((name) => [name, { markup: [controlFor[name]], registry: [controlFor[name][0]] }]);
    assert.deepEqual(tableNames.map((name, index) => [name, bound[index]]), expected);
    await page.close();
  });
});
