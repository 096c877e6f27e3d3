// The build step's output: one self-contained page, and the C++ source that carries it as base64.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { buildDir, readPage } from './editor.mjs';

const buildScript = join(dirname(fileURLToPath(import.meta.url)), '../../editor/build.mjs');

describe('embedded page', () => {
  test('the generated source holds the page as standard base64 with padding, and its length', () => {
    const page = Buffer.from(readPage(), 'utf8');
    const source = readFileSync(join(buildDir, 'editor/EditorPage.cpp'), 'utf8');
    const text = [...source.matchAll(/^ {4}"([^"]*)"/gm)].map((m) => m[1]).join('');
    const length = Number(/kBase64Length = (\d+);/.exec(source)[1]);

    assert.match(text, /^[A-Za-z0-9+/]*={0,2}$/, 'standard alphabet, "=" padding only at the end');
    assert.equal(text.length % 4, 0);
    assert.equal(length, text.length);
    assert.equal(length, Math.ceil(page.length / 3) * 4);
    assert.ok(Buffer.from(text, 'base64').equals(page), 'decodes to the page byte for byte');
  });

  test('the page carries every style, script, font and image inline', () => {
    const html = readPage();
    const markup = html.replace(/<script>[\s\S]*?<\/script>/g, '');
    assert.deepEqual([...markup.matchAll(/<(?:link|script)\b[^>]*\b(?:src|href)=/g)], [], 'no linked sheets or scripts');
    const sources = [...markup.matchAll(/\bsrc="([^"]*)"/g)].map((m) => m[1]);
    assert.equal(sources.length, 4, 'each logo twice');
    assert.ok(sources.every((s) => s.startsWith('data:image/png;base64,')));
    const fonts = [...markup.matchAll(/url\("(data:font\/ttf;base64,[^"]+)"\)/g)];
    assert.equal(fonts.length, 2);
    // (assert.ok keeps a failure from printing half a megabyte of page)
    assert.ok(/Bootstrap {1,2}v5\.3\.0-alpha1/.test(html), 'Bootstrap\'s style sheet 5.3.0-alpha1');
    assert.ok(/Bootstrap v5\.0\.2/.test(html), 'Bootstrap\'s script bundle 5.0.2');
    assert.ok(!/sourceMappingURL/.test(html), 'no source map references');
    assert.ok(!/jQuery v\d|jquery\.com|font-awesome|bootstrap-icons/i.test(html), 'no jQuery, no icon sheet');
    // In document order: metas and title, own style, font faces, Bootstrap's sheet; then the
    // markup, the About box, Bootstrap's script and the three own scripts.
    const styles = [...html.matchAll(/<style>\n([\s\S]{0,200})/g)].map((m) => m[1]);
    assert.equal(styles.length, 3);
    assert.match(styles[0], /own rules/);
    assert.match(styles[1], /@font-face/);
    assert.match(styles[2], /Bootstrap/);
    const scripts = [...html.matchAll(/<script>\n([\s\S]{0,120})/g)].map((m) => m[1]);
    assert.equal(scripts.length, 4);
    assert.match(scripts[0], /Bootstrap v5\.0\.2/);
    assert.match(scripts[1], /Parameter handling/);
    assert.match(scripts[2], /^\/\/ icontrols/);
    assert.match(scripts[3], /Page behaviour/);
    assert.ok(html.indexOf('id="aboutModal"') < html.indexOf('<script>'));
  });

  test('the logos are PNGs with alpha at 200 x 44 and 526 x 135', () => {
    const sizes = [...readPage().matchAll(/src="data:image\/png;base64,([^"]+)"/g)].map((m) => {
      const png = Buffer.from(m[1], 'base64');
      return [png.readUInt32BE(16), png.readUInt32BE(20), png[25]];
    });
    assert.deepEqual(new Set(sizes.map(String)), new Set(['200,44,6', '526,135,6']));
  });
});

describe('binding the controls to the parameter table', () => {
  const tableNames = JSON.parse(readFileSync(join(buildDir, 'editor/ParamNames.json'), 'utf8'));

  // Runs the page build with the given names file text (or none) into a scratch folder.
  function build(namesText) {
    const dir = mkdtempSync(join(tmpdir(), 'brelvo-page-'));
    try {
      const args = [buildScript, '--out', dir];
      if (namesText !== undefined) {
        writeFileSync(join(dir, 'names.json'), namesText);
        args.push('--names', join(dir, 'names.json'));
      }
      return spawnSync(process.execPath, args, { encoding: 'utf8' });
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }

  const cases = [
    ['a control names a parameter the table lacks', JSON.stringify(tableNames.slice(0, -1)),
      'page/index.html names the parameter "Link I/O gain", which the parameter table does not have'],
    ['a parameter of the table has no control', JSON.stringify([...tableNames, 'Sidechain']),
      'no control on the page for "Sidechain" (26)'],
    ['a name differing by its leading blank is another name', JSON.stringify(tableNames.map((n) => n.trim())),
      'names the parameter " ADC Bit Reduction Enabled", which the parameter table does not have'],
    ['the names are not a list', '{"Input Gain": 11}', 'must hold a JSON array of parameter names'],
    ['no names are given', undefined, '--names FILE is needed'],
  ];
  for (const [why, namesText, message] of cases) {
    test(`the build fails when ${why}`, () => {
      const result = build(namesText);
      assert.equal(result.status, 1, result.stderr);
      assert.ok(result.stderr.includes(message), result.stderr);
    });
  }
});
