// QVX streams in JavaScript: the decoder library built for WebAssembly.
// Works in browsers (also in workers) and in Node 18 or later.
import createQuavexModule from './quavex-core.js';

export { pcmBytes, wavFile, wavHeader } from './wav.js';

export const SAMPLE_RATE = 44100;
export const CHANNELS = 2;

// The module's .wasm is handed over as bytes, so that the glue never fetches
// a URL (which Node's fetch refuses for a file).
async function loadCore() {
  const url = new URL('./quavex-core.wasm', import.meta.url);
  let wasmBinary;
  if (url.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    wasmBinary = await readFile(url);
  } else {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`cannot load ${url}: HTTP ${response.status}`);
    wasmBinary = new Uint8Array(await response.arrayBuffer());
  }
  return createQuavexModule({ wasmBinary });
}

const core = await loadCore();

// Read 256 Ki pairs (1 MiB) at a time: big enough that a call costs
// nothing beside the decoding, small enough to stay in the caches.
const PIECE_PAIRS = 1 << 18;
const FRAME_PAIRS = 1152;

const OPEN_ERRORS = ['none', 'cannotOpen', 'notAQvxStream', 'unsupportedHeader', 'readFailed'];
const END_REASONS = ['notEnded', 'allFrames', 'damagedRun', 'pastEndOfData', 'readFailed', 'nothingIntactAfterDamage'];

/** A stream the library refuses or cannot read; `code` names the reason. */
export class QuavexError extends Error {
  constructor(message, code) {
    super(message);
    this.name = 'QuavexError';
    this.code = code;
  }
}

function asBytes(bytes) {
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer || (typeof SharedArrayBuffer !== 'undefined' && bytes instanceof SharedArrayBuffer)) {
    return new Uint8Array(bytes);
  }
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  throw new TypeError('the stream must be a Uint8Array, an ArrayBuffer or another ArrayBuffer view');
}

function checkDtype(dtype) {
  if (dtype !== 'int16' && dtype !== 'float32') throw new TypeError(`dtype must be "int16" or "float32", not ${String(dtype)}`);
  return dtype;
}

function checkPosition(value, name) {
  if (typeof value === 'bigint') value = Number(value);
  if (typeof value !== 'number' || !Number.isInteger(value) || value < 0 || value > Number.MAX_SAFE_INTEGER) {
    throw new RangeError(`${name} must be a whole number of samples from 0 on, not ${String(value)}`);
  }
  return value;
}

// The module is built without C++ exception handling: what the library
// would throw (only std::bad_alloc, when the module's memory cannot grow)
// reaches JavaScript as a bare number.
function guarded(call) {
  try {
    return call();
  } catch (e) {
    if (e instanceof Error) throw e;
    throw new RangeError('the decoder module ran out of memory (2 GiB at most)');
  }
}

// Copies the stream into the module's memory and opens it there; the handle
// owns the copy.
function openStream(bytes, recover) {
  const data = asBytes(bytes);
  const at = core._malloc(Math.max(data.length, 1));
  if (at === 0) throw new RangeError(`not enough memory for a stream of ${data.length} bytes`);
  core.HEAPU8.set(data, at);
  const handle = guarded(() => core._qvx_open(at, data.length, recover ? 1 : 0));
  const error = core._qvx_open_error(handle);
  if (error !== 0) {
    const message = core.UTF8ToString(core._qvx_open_failure(handle));
    core._qvx_close(handle);
    throw new QuavexError(message, OPEN_ERRORS[error] ?? 'unknown');
  }
  return handle;
}

// A Decoder dropped without close() still gives its memory back, when the
// collector gets to it.
const unclosed = new FinalizationRegistry(({ handle, buffer }) => {
  core._qvx_close(handle);
  if (buffer.at) core._free(buffer.at);
});

/**
 * Decodes a stream step by step: reads of any length, sample-exact seeks.
 * Holds the stream's bytes (a copy) and about a frame of PCM, whatever the
 * stream's length. Call close() when done (or use `using`).
 */
export class Decoder {
  #handle;
  #info;
  #buffer = { at: 0, pairs: 0 }; // the module's memory the reads go through
  #damagedAt = [];
  #lastDamaged = -1; // the last damaged frame's position given, -1 for none since the open or the seek

  constructor(bytes, { recover = false } = {}) {
    this.#handle = openStream(bytes, recover);
    this.recover = Boolean(recover);
    unclosed.register(this, { handle: this.#handle, buffer: this.#buffer }, this);
  }

  #open() {
    if (!this.#handle) throw new Error('the decoder is closed');
    return this.#handle;
  }

  /** What the stream holds: the fields of `quavex info --json`, and tags. */
  get info() {
    this.#info ??= JSON.parse(core.UTF8ToString(guarded(() => core._qvx_info_json(this.#open()))));
    return this.#info;
  }

  /** Stereo samples a decoding from the start delivers in all (measured once). */
  get sampleCount() {
    return guarded(() => core._qvx_sample_count(this.#open()));
  }

  /** The position of the next sample read() delivers. */
  get position() {
    return core._qvx_position(this.#open());
  }

  /**
   * Output positions of the damaged frames (given as silence) that the last
   * read delivered first: each frame once, at its first sample (a frame
   * that a seek landed inside of: at the seek's position).
   */
  get damagedAt() {
    return this.#damagedAt;
  }

  /**
   * The warning for damaged frames at these output positions (the damagedAt
   * of the reads), in the tool's words without the file's name: "2 damaged
   * frames replaced by silence, at 0:00.119, 0:00.302"; "" for none.
   */
  damageText(positions) {
    if (positions.length === 0) return '';
    const handle = this.#open();
    const at = core._malloc(positions.length * 8);
    try {
      new Float64Array(core.HEAPF64.buffer, at, positions.length).set(positions);
      return core.UTF8ToString(core._qvx_damage_text(handle, at, positions.length));
    } finally {
      core._free(at);
    }
  }

  /**
   * Where and why the output ended before the header's last frame, in the
   * tool's words without the file's name; "" when it has not ended early.
   */
  get earlyEndText() {
    return core.UTF8ToString(core._qvx_early_end_text(this.#open()));
  }

  /** Why the output ended: "notEnded" while it delivers, "allFrames" when nothing was lost. */
  get endReason() {
    return END_REASONS[core._qvx_end_reason(this.#open())];
  }

  /** Frames the header announces, and frames decoded or passed so far. */
  get frameCount() {
    return core._qvx_frame_count(this.#open());
  }

  get framePosition() {
    return core._qvx_frame_position(this.#open());
  }

  /**
   * Moves to a sample position (past the end: to the end); what follows is
   * exactly what a decoding from the start has there. Returns the position.
   */
  seek(sample) {
    this.#lastDamaged = -1;
    const at = checkPosition(sample, 'the position');
    return guarded(() => core._qvx_seek(this.#open(), at));
  }

  /**
   * Reads up to `pairs` stereo samples from the position: interleaved, fewer
   * only at the end of the stream (empty there).
   */
  read(pairs, { dtype = 'int16' } = {}) {
    checkDtype(dtype);
    const wanted = checkPosition(pairs, 'the count');
    const handle = this.#open();
    const out = dtype === 'int16' ? new Int16Array(wanted * 2) : new Float32Array(wanted * 2);
    let got = 0;
    this.#damagedAt = [];
    while (got < wanted) {
      const n = this.#readPiece(handle, Math.min(PIECE_PAIRS, wanted - got), out, got);
      if (n === 0) break;
      got += n;
    }
    return got === wanted ? out : out.slice(0, got * 2);
  }

  // One read through the module's buffer into out at pair `at`.
  #readPiece(handle, pairs, out, at) {
    const buffer = this.#buffer;
    if (buffer.pairs < pairs) {
      if (buffer.at) core._free(buffer.at);
      buffer.at = core._malloc(pairs * 4);
      buffer.pairs = buffer.at ? pairs : 0;
      if (!buffer.at) throw new RangeError('not enough memory for the read buffer');
    }
    const start = core._qvx_position(handle);
    const got = guarded(() => core._qvx_read(handle, buffer.at, pairs));
    // The module's memory may have grown during the read: views made after it.
    const pcm = new Int16Array(core.HEAP16.buffer, buffer.at, got * 2);
    if (out instanceof Int16Array) {
      out.set(pcm, at * 2);
    } else {
      for (let i = 0; i < pcm.length; ++i) out[at * 2 + i] = pcm[i] / 32768;
    }
    const damaged = core._qvx_damaged_count(handle);
    if (damaged > 0) {
      const positions = new Float64Array(core.HEAPF64.buffer, core._qvx_damaged_positions(handle), damaged);
      for (const at of positions) {
        // The library gives a frame begun before the read at the read's
        // start: the frame given before, if it reaches there.
        if (at === start && this.#lastDamaged >= 0 && start - this.#lastDamaged < FRAME_PAIRS) continue;
        this.#damagedAt.push(at);
        this.#lastDamaged = at;
      }
    }
    return got;
  }

  close() {
    if (!this.#handle) return;
    unclosed.unregister(this);
    core._qvx_close(this.#handle);
    if (this.#buffer.at) core._free(this.#buffer.at);
    this.#handle = 0;
    this.#buffer = { at: 0, pairs: 0 };
  }

  [Symbol.dispose ?? Symbol.for('Symbol.dispose')]() {
    this.close();
  }
}

/**
 * Decodes a stream, or the samples [start, stop) of it, at once.
 * Returns {sampleRate, channels, samples, damagedAt, endReason}; samples are
 * interleaved stereo, Int16Array or Float32Array (int16 / 32768).
 */
export function decode(bytes, { start = 0, stop, dtype = 'int16', recover = false } = {}) {
  checkDtype(dtype);
  const first = checkPosition(start, 'start');
  const last = stop === undefined || stop === null ? Infinity : checkPosition(stop, 'stop');
  if (last < first) throw new RangeError(`stop (${last}) is before start (${first})`);
  const decoder = new Decoder(bytes, { recover });
  try {
    const total = decoder.sampleCount;
    const end = Math.min(last, total);
    const from = Math.min(first, end);
    decoder.seek(from);
    const samples = decoder.read(end - from, { dtype });
    return { sampleRate: SAMPLE_RATE, channels: CHANNELS, samples, damagedAt: decoder.damagedAt, endReason: decoder.endReason };
  } finally {
    decoder.close();
  }
}

/** What a stream holds: the fields of `quavex info --json` (without "file"), and its tags. */
export function info(bytes) {
  // Counted as the tool counts: in recovery mode.
  const decoder = new Decoder(bytes, { recover: true });
  try {
    return decoder.info;
  } finally {
    decoder.close();
  }
}
