// Types of the quavex package: QVX streams decoded to 16-bit PCM.

export const SAMPLE_RATE: 44100;
export const CHANNELS: 2;

/** A stream as bytes: Uint8Array (Node's Buffer too), ArrayBuffer or any view of one. */
export type StreamBytes = Uint8Array | ArrayBuffer | SharedArrayBuffer | ArrayBufferView;

export type Dtype = 'int16' | 'float32';

export type EndReason =
  | 'notEnded'
  | 'allFrames'
  | 'damagedRun'
  | 'pastEndOfData'
  | 'readFailed'
  | 'nothingIntactAfterDamage';

export type OpenErrorCode = 'cannotOpen' | 'notAQvxStream' | 'unsupportedHeader' | 'readFailed';

/** A stream the library refuses or cannot read. */
export class QuavexError extends Error {
  readonly code: OpenErrorCode;
}

/** The text tags of the file (ID3v2 in front, ID3v1 at the end); absent fields are left out. */
export interface Tags {
  title?: string;
  artist?: string;
  album?: string;
  date?: string;
  tracknumber?: string;
  genre?: string;
  comment?: string;
}

/** The fields of `quavex info --json` (without "file"), and the tags. */
export interface StreamInfo {
  streamVersion: 4 | 5 | 6 | 7;
  profile: string;
  profileNumber: number | null;
  bitrateKbps: number;
  bitrateMode: 'VBR' | 'CBR';
  sampleRate: 44100;
  channels: 2;
  frames: number;
  /** As a player is told: frames x 1152 samples. */
  durationMs: number;
  /** What a full decoding delivers (stereo samples). */
  samples: number;
  stereoMode: string;
  midSideStereo: boolean;
  intensityStereo: boolean;
  id3v2: boolean;
  id3v2Bytes: number;
  id3v1: boolean;
  id3v1Bytes: number;
  streamBytes: number;
  summary: string;
  tags: Tags;
}

export interface DecodeOptions<D extends Dtype = Dtype> {
  /** The first stereo sample, counted from the start of the output (default 0). */
  start?: number;
  /** One past the last stereo sample (default: the end). */
  stop?: number;
  /** Int16Array (default) or Float32Array holding int16 / 32768. */
  dtype?: D;
  /** Recovery mode, as `quavex decode` by default (see the README). Default false, as a player decodes. */
  recover?: boolean;
}

export interface Decoded<S extends Int16Array | Float32Array> {
  sampleRate: 44100;
  channels: 2;
  /** Interleaved stereo: left, right, left, ... */
  samples: S;
  /** Output positions of the damaged frames delivered as silence. */
  damagedAt: number[];
  endReason: EndReason;
}

export function decode(bytes: StreamBytes, options?: DecodeOptions<'int16'>): Decoded<Int16Array>;
export function decode(bytes: StreamBytes, options: DecodeOptions<'float32'>): Decoded<Float32Array>;

/** What the stream holds (its samples counted in recovery mode, as the tool counts them). */
export function info(bytes: StreamBytes): StreamInfo;

/** Decodes a stream in pieces: reads of any length, sample-exact seeks. */
export class Decoder {
  constructor(bytes: StreamBytes, options?: { recover?: boolean });
  readonly recover: boolean;
  readonly info: StreamInfo;
  /** Stereo samples a decoding from the start delivers in all (measured once). */
  readonly sampleCount: number;
  /** The position of the next sample read() delivers. */
  readonly position: number;
  /** Output positions of the damaged frames the last read delivered first: each frame once, at its first sample. */
  readonly damagedAt: number[];
  readonly endReason: EndReason;
  /** Where and why the output ended before the header's last frame, in the tool's words; "" when it did not. */
  readonly earlyEndText: string;
  /** The tool's warning for damaged frames at these output positions (without the file's name); "" for none. */
  damageText(positions: number[]): string;
  readonly frameCount: number;
  readonly framePosition: number;
  /** Moves to a sample (past the end: the end); returns the position reached. */
  seek(sample: number): number;
  read(pairs: number, options?: { dtype?: 'int16' }): Int16Array;
  read(pairs: number, options: { dtype: 'float32' }): Float32Array;
  close(): void;
}

export { pcmBytes, wavFile, wavHeader } from './wav.js';
