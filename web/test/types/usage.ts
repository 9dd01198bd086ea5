// Compiled by the package test against the built package's declarations:
// what a TypeScript program writes, and what it must not.
import { decode, info, Decoder, QuavexError, wavFile, type StreamInfo } from 'quavex';

import { wavHeader } from 'quavex/wav';

declare const bytes: Uint8Array;
const header: Uint8Array = wavHeader(10);

const whole = decode(bytes);
const int16: Int16Array = whole.samples;
const floats: Float32Array = decode(bytes, { dtype: 'float32', start: 0, stop: 44100, recover: true }).samples;
const facts: StreamInfo = info(bytes);
const version: 4 | 5 | 6 | 7 = facts.streamVersion;
const title: string | undefined = facts.tags.title;

const decoder = new Decoder(bytes.buffer, { recover: true });
const reached: number = decoder.seek(1000);
const piece: Int16Array = decoder.read(1152);
const floatPiece: Float32Array = decoder.read(1152, { dtype: 'float32' });
const damaged: number[] = decoder.damagedAt;
const wav: Uint8Array = wavFile(piece);
decoder.close();

try {
  decode(bytes);
} catch (e) {
  if (e instanceof QuavexError) {
    const code: 'cannotOpen' | 'notAQvxStream' | 'unsupportedHeader' | 'readFailed' = e.code;
    void code;
  }
}

// @ts-expect-error: float32 samples are not Int16Array
const wrong: Int16Array = decode(bytes, { dtype: 'float32' }).samples;
// @ts-expect-error: no such dtype
decode(bytes, { dtype: 'int32' });

void [header, int16, floats, version, title, reached, floatPiece, damaged, wav, wrong];
