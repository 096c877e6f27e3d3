// End to end: the levels the page's meters show while `brelvozilk edit` loops a stereo file with a
// signal in one channel only. Both meters count every channel.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { buildDir, launchBrowser, startProgram } from './editor.mjs';

const command = join(buildDir, 'projects/cli/brelvozilk');
const kRate = 48000;

// A stereo 32-bit float WAV file of one second: a 1 kHz sine at `level` dBFS in `channel`, silence in the other.
function writeOneChannelSine(file, channel, level) {
  const frames = kRate;
  const data = Buffer.alloc(frames * 2 * 4);
  const amplitude = 10 ** (level / 20);
  for (let i = 0; i < frames; ++i) {
    data.writeFloatLE(amplitude * Math.sin((2 * Math.PI * 1000 * i) / kRate), (2 * i + channel) * 4);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(3, 20); // IEEE float
  header.writeUInt16LE(2, 22);
  header.writeUInt32LE(kRate, 24);
  header.writeUInt32LE(kRate * 8, 28);
  header.writeUInt16LE(8, 32);
  header.writeUInt16LE(32, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  writeFileSync(file, Buffer.concat([header, data]));
}

// The levels the two meters hold now, in whole dB.
const shown = (page) => page.evaluate(() => [0, 1].map((tag) => GetControlByMessageId(tag)[0].getValue()));

describe('the page\'s meters with brelvozilk edit', () => {
  let browser;
  let folder;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'brelvozilk-meters-'));
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  for (const [channel, name] of [[0, 'left'], [1, 'right']]) {
    test(`a -6 dBFS sine in the ${name} channel alone shows on both meters at -6 dB`, async () => {
      const file = join(folder, `${name}.wav`);
      writeOneChannelSine(file, channel, -6);
      const edit = startProgram(command, ['edit', '--input', file], { stdio: ['ignore', 'pipe', 'pipe'] });
      try {
        const url = (await edit.waitFor(/^BrelvoZilk editor: http:/)).split(': ')[1];
        const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
        await page.goto(url);
        await edit.waitFor(/^editor opened$/);
        // Each tick brings the level back up to what the file plays; the meters fall between ticks.
        await page.waitForFunction(() => [0, 1].every((tag) => GetControlByMessageId(tag)[0].getValue() >= -7),
          null, { timeout: 60000 });
        const [input, output] = await shown(page);
        assert.ok(input <= -6, `input meter at ${input} dB: no louder than the file`);
        assert.ok(output <= -6, `output meter at ${output} dB: no louder than the file`);
        await page.close();
      } finally {
        edit.child.kill('SIGKILL');
        await edit.exited;
      }
    });
  }
});
