// The package against the native tool and the conformance streams.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';

import { bytesOf, conformanceDir, conformanceStreams, noTool, packageDir, quavex, scratch, tool } from './support.mjs';

const stream = (name) => readFileSync(join(conformanceDir, `${name}.qvx`));

describe('decode', () => {
  test('every conformance stream gives its PCM byte for byte', () => {
    for (const name of conformanceStreams) {
      const expected = readFileSync(join(conformanceDir, `${name}.pcm`));
      const { sampleRate, channels, samples } = quavex.decode(stream(name));
      assert.equal(sampleRate, 44100);
      assert.equal(channels, 2);
      assert.ok(samples instanceof Int16Array);
      assert.ok(bytesOf(samples).equals(expected), `${name}: PCM differs`);
    }
  });

  test('float32 holds int16 / 32768, for any kind of bytes', () => {
    const bytes = stream('s03_v7_intensity');
    const int16 = quavex.decode(bytes).samples;
    const copy = new ArrayBuffer(bytes.length);
    new Uint8Array(copy).set(bytes);
    for (const given of [copy, new DataView(copy), new Uint8Array(copy)]) {
      const floats = quavex.decode(given, { dtype: 'float32' }).samples;
      assert.ok(floats instanceof Float32Array);
      assert.equal(floats.length, int16.length);
      assert.ok(floats.every((v, i) => v === int16[i] / 32768));
    }
  });

  test('recovery mode gives the tool\'s output and its damaged frames', { skip: noTool }, (t) => {
    const dir = scratch(t);
    for (const name of ['s13_v7_flipped_bits', 's15_v7_truncated', 's17_v5_damage']) {
      const input = join(conformanceDir, `${name}.qvx`);
      const raw = join(dir, `${name}.raw`);
      tool(['decode', '--raw', '-q', input, '-o', raw]);
      const decoded = quavex.decode(stream(name), { recover: true });
      assert.ok(bytesOf(decoded.samples).equals(readFileSync(raw)), `${name}: PCM differs from the tool's`);
      assert.ok(decoded.damagedAt.length > 0, `${name}: no damaged frame reported`);
      for (const at of decoded.damagedAt) {
        assert.ok(decoded.samples.subarray(at * 2, at * 2 + 2304).every((v) => v === 0), `${name}: frame at ${at} is not silence`);
      }
    }
  });
});

describe('info', () => {
  test('gives the fields of quavex info --json', { skip: noTool }, () => {
    for (const name of conformanceStreams) {
      const [expected] = JSON.parse(tool(['info', '--json', join(conformanceDir, `${name}.qvx`)]).toString());
      // The tool names the tags it could not read; the package skips them.
      const { file, tags: expectedTags, tagProblems, ...expectedFields } = expected;
      const { tags, ...fields } = quavex.info(stream(name));
      assert.deepEqual(fields, expectedFields, name);
      assert.deepEqual(tags, expectedTags, `${name}: tags`);
    }
  });

  test('reads the tags the encoder writes, ID3v2 first and ID3v1 where ID3v2 is absent', { skip: noTool }, (t) => {
    const dir = scratch(t);
    const texts = { title: 'Ünïcode title that is longer than thirty bytes', artist: 'Someone', album: 'Album', year: '2026', comment: 'A comment' };
    // The tool's names: the year is the date.
    const { year, ...rest } = texts;
    const named = { ...rest, date: year };
    const cases = [
      { flags: ['--id3v2', '--id3v1'], expected: named },
      { flags: ['--id3v2'], expected: named },
      // ID3v1 alone: Latin-1, 30 bytes at most
      { flags: ['--id3v1'], expected: { ...named, title: 'Ünïcode title that is longer t' } },
      { flags: [], expected: {}, noTexts: true },
    ];
    for (const { flags, expected, noTexts } of cases) {
      const out = join(dir, 'tagged.qvx');
      const textArgs = noTexts ? [] : Object.entries(texts).flatMap(([k, v]) => [`--${k}`, v]);
      tool(['encode', '--generate', 'sine', '--seconds', '0.2', ...flags, ...textArgs, out]);
      assert.deepEqual(quavex.info(readFileSync(out)).tags, expected, flags.join(' ') || 'no tags');
    }
  });

  test('reads UTF-16 and 2.3 tags, and passes by broken ones', { skip: noTool }, (t) => {
    const dir = scratch(t);
    const out = join(dir, 'plain.qvx');
    tool(['encode', '--generate', 'sine', '--seconds', '0.2', out]);
    const body = readFileSync(out);
    const frame = (id, payload) => {
      const header = Buffer.alloc(10);
      header.write(id, 0, 'latin1');
      header.writeUInt32BE(payload.length, 4);
      return Buffer.concat([header, payload]);
    };
    const utf16 = (text) => Buffer.concat([Buffer.from([1, 0xff, 0xfe]), Buffer.from(text, 'utf16le'), Buffer.from([0, 0])]);
    const tag = (frames, size = frames.length) => {
      const header = Buffer.from([0x49, 0x44, 0x33, 3, 0, 0, (size >> 21) & 127, (size >> 14) & 127, (size >> 7) & 127, size & 127]);
      return Buffer.concat([header, frames]);
    };
    const frames = Buffer.concat([
      frame('TIT2', utf16('Tïtle 𝄞')),
      frame('TPE1', Buffer.from('\x00Latin \xe9', 'latin1')),
      frame('APIC', Buffer.alloc(300, 7)),
      frame('TYER', Buffer.from('\x001999')),
      frame('TRCK', Buffer.from('\x003/12')),
    ]);
    const cases = [
      { tag: tag(frames), expected: { title: 'Tïtle 𝄞', artist: 'Latin é', date: '1999', tracknumber: '3/12' } },
      // a frame that claims more than the tag holds ends the reading there
      { tag: tag(Buffer.concat([frame('TIT2', utf16('kept')), Buffer.from('TPE1\x7f\xff\xff\xff\x00\x00\x00x')])), expected: { title: 'kept' } },
      // a frame of unknown encoding gives nothing, the others are read
      { tag: tag(Buffer.concat([frame('TIT2', Buffer.from('\x07odd')), frame('TALB', Buffer.from('\x03UTF-8 ✓'))])), expected: { album: 'UTF-8 ✓' } },
    ];
    for (const { tag: bytes, expected } of cases) {
      const file = Buffer.concat([bytes, body]);
      const info = quavex.info(file);
      assert.deepEqual(info.tags, expected);
      if (info.id3v2) assert.equal(info.id3v2Bytes, bytes.length);
    }
  });
});

test('npm pack gives a package that decodes on its own', (t) => {
  const dir = scratch(t);
  const [packed] = JSON.parse(execFileSync('npm', ['pack', '--json', '--pack-destination', dir], { cwd: packageDir }).toString());
  execFileSync('tar', ['-xzf', join(dir, packed.filename), '-C', dir]);
  const script = `import { decode, info } from ${JSON.stringify(join(dir, 'package/index.js'))};
    import { readFileSync } from 'node:fs';
    const bytes = readFileSync(${JSON.stringify(join(conformanceDir, 's05_v6_prefix.qvx'))});
    const { samples } = decode(bytes);
    process.stdout.write(JSON.stringify({ values: samples.length, version: info(bytes).streamVersion }));`;
  const out = JSON.parse(execFileSync(process.execPath, ['--input-type=module', '-e', script]).toString());
  assert.deepEqual(out, { values: readFileSync(join(conformanceDir, 's05_v6_prefix.pcm')).length / 2, version: 6 });
  assert.deepEqual(packed.files.map((f) => f.path).sort(), ['README.md', 'index.d.ts', 'index.js', 'package.json', 'quavex-core.js', 'quavex-core.wasm', 'wav.d.ts', 'wav.js']);
});

test('the declarations type a program that uses the package', (t) => {
  const dir = scratch(t);
  const tsc = join(dirname(fileURLToPath(import.meta.url)), '../node_modules/typescript/bin/tsc');
  const config = {
    compilerOptions: {
      strict: true, noEmit: true, target: 'es2022', module: 'nodenext', moduleResolution: 'nodenext', types: [],
      lib: ['es2022', 'dom'], paths: { quavex: [join(packageDir, 'index.d.ts')], 'quavex/wav': [join(packageDir, 'wav.d.ts')] },
    },
    files: [join(dirname(fileURLToPath(import.meta.url)), 'types/usage.ts')],
  };
  writeFileSync(join(dir, 'tsconfig.json'), JSON.stringify(config));
  const result = spawnSync(process.execPath, [tsc, '-p', join(dir, 'tsconfig.json')]);
  assert.equal(result.status, 0, result.stdout.toString() + result.stderr.toString());
});

describe('errors', () => {
  test('a stream the library refuses throws its reason', () => {
    const wav = Buffer.concat([Buffer.from('RIFF\x24\x00\x00\x00WAVEfmt '), Buffer.alloc(100)]);
    const headerOnly = stream('s01_v7_ms').subarray(0, 101);
    const cases = [
      [new Uint8Array(0), 'notAQvxStream'],
      [wav, 'notAQvxStream'],
      [headerOnly, 'notAQvxStream'],
    ];
    for (const [bytes, code] of cases) {
      for (const call of [() => quavex.decode(bytes), () => quavex.info(bytes), () => new quavex.Decoder(bytes)]) {
        assert.throws(call, (e) => e instanceof quavex.QuavexError && e.code === code && e.message.length > 0);
      }
    }
  });

  test('wrong arguments are TypeErrors and RangeErrors', () => {
    const bytes = stream('s01_v7_ms');
    assert.throws(() => quavex.decode('song.qvx'), TypeError);
    assert.throws(() => quavex.decode([1, 2, 3]), TypeError);
    assert.throws(() => quavex.decode(bytes, { dtype: 'int32' }), TypeError);
    assert.deepEqual(quavex.decode(bytes, { start: 100n, stop: 200n }).samples, quavex.decode(bytes, { start: 100, stop: 200 }).samples);
    for (const options of [{ start: -1 }, { start: 1.5 }, { stop: 'end' }, { start: 10, stop: 5 }]) {
      assert.throws(() => quavex.decode(bytes, options), RangeError, JSON.stringify(options));
    }
    const decoder = new quavex.Decoder(bytes);
    assert.throws(() => decoder.read(-1), RangeError);
    decoder.close();
    assert.throws(() => decoder.read(10), /closed/);
    decoder.close();
  });
});

describe('wav', () => {
  test('wavFile gives the bytes of quavex decode', { skip: noTool }, (t) => {
    const dir = scratch(t);
    for (const name of ['s01_v7_ms', 's08_v4_raw']) {
      const wav = join(dir, `${name}.wav`);
      // The page's WAV holds the PCM alone: the tool's without the tags it writes.
      tool(['decode', '--no-tags', join(conformanceDir, `${name}.qvx`), '-o', wav]);
      const made = quavex.wavFile(quavex.decode(stream(name), { recover: true }).samples);
      assert.ok(Buffer.from(made).equals(readFileSync(wav)), name);
    }
  });

  test('past 4 GiB the header is RF64', () => {
    const pairs = 2 ** 30 + 5;
    const header = Buffer.from(quavex.wavHeader(pairs));
    assert.equal(header.length, 80);
    assert.equal(header.toString('latin1', 0, 4), 'RF64');
    assert.equal(header.readBigUInt64LE(28), BigInt(pairs * 4));
    assert.equal(header.readBigUInt64LE(36), BigInt(pairs));
    assert.equal(header.readUInt32LE(76), 0xffffffff);
  });
});
