// The Decoder class: reads of any length in pieces, and the memory of a
// long stream decoded that way.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { bytesOf, conformanceDir, noTool, quavex, scratch, tool } from './support.mjs';

const stream = (name) => readFileSync(join(conformanceDir, `${name}.qvx`));

test('reads in pieces of any length give the whole decoding', () => {
  for (const name of ['s11_v7_large', 's09_v6_blocks', 's13_v7_flipped_bits']) {
    for (const recover of [false, true]) {
      const whole = quavex.decode(stream(name), { recover });
      for (const piece of [7, 671, 1152, 1153, 100_003]) {
        const decoder = new quavex.Decoder(stream(name), { recover });
        const parts = [];
        const damaged = [];
        for (let part = decoder.read(piece); part.length > 0; part = decoder.read(piece)) {
          damaged.push(...decoder.damagedAt);
          assert.ok(part.length === piece * 2 || decoder.endReason !== 'notEnded', `${name}: a short read before the end`);
          parts.push(bytesOf(part));
          assert.equal(decoder.position, parts.reduce((n, p) => n + p.length / 4, 0));
        }
        assert.ok(Buffer.concat(parts).equals(bytesOf(whole.samples)), `${name}, pieces of ${piece}, recover ${recover}`);
        assert.deepEqual(damaged, whole.damagedAt, `${name}, pieces of ${piece}: damaged frames`);
        assert.equal(decoder.sampleCount, whole.samples.length / 2);
        decoder.close();
      }
    }
  }
});

test('a seek lands on the exact sample, in both modes', () => {
  for (const name of ['s01_v7_ms', 's09_v6_blocks', 's11_v7_large', 's13_v7_flipped_bits', 's15_v7_truncated', 's17_v5_damage']) {
    for (const recover of [false, true]) {
      const whole = quavex.decode(stream(name), { recover }).samples;
      const total = whole.length / 2;
      const decoder = new quavex.Decoder(stream(name), { recover });
      // Forward, back, inside the first frame, on frame edges, near the end.
      const targets = [Math.floor(total / 2), 5, 670, 671, 671 + 1152 * 7, total - 3, Math.floor(total / 3) + 17, 0];
      for (const at of targets) {
        assert.equal(decoder.seek(at), at, `${name}: seek to ${at}`);
        assert.equal(decoder.position, at);
        const part = decoder.read(3000);
        assert.ok(bytesOf(part).equals(bytesOf(whole.subarray(at * 2, (at + 3000) * 2))), `${name}, recover ${recover}: at ${at}`);
      }
      assert.equal(decoder.seek(total + 1000), total, `${name}: past the end`);
      assert.equal(decoder.read(10).length, 0);
      decoder.close();
      const start = Math.floor(total / 4) + 3;
      const window = quavex.decode(stream(name), { recover, start, stop: start + 5000 }).samples;
      assert.ok(bytesOf(window).equals(bytesOf(whole.subarray(start * 2, (start + 5000) * 2))), `${name}: decode's window`);
      assert.equal(quavex.decode(stream(name), { recover, start, stop: total * 2 }).samples.length, (total - start) * 2);
    }
  }
});

test('a two-hour stream decoded in pieces needs no copy of its PCM', { skip: noTool, timeout: 180_000 }, (t) => {
  const dir = scratch(t);
  const path = join(dir, 'two-hours.qvx');
  tool(['encode', '--generate', 'silence', '--quality', '1', '--seconds', '7200', path]);
  const bytes = readFileSync(path);
  const [facts] = JSON.parse(tool(['info', '--json', path]).toString());
  const before = process.memoryUsage().rss;
  let most = before;
  const decoder = new quavex.Decoder(bytes);
  let pairs = 0;
  for (let piece = decoder.read(441_000); piece.length > 0; piece = decoder.read(441_000)) {
    pairs += piece.length / 2;
    most = Math.max(most, process.memoryUsage().rss);
  }
  assert.equal(pairs, facts.samples);
  assert.equal(decoder.endReason, 'allFrames');
  decoder.close();
  // The PCM would take 1.27 GB; the stream, the module and a piece far less.
  const grown = most - before;
  assert.ok(grown < 256 * 2 ** 20, `memory grew by ${(grown / 2 ** 20).toFixed(0)} MiB`);
});
