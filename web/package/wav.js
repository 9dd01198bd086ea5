// WAV files of the decoder's PCM: 16-bit stereo at 44100 Hz, the same bytes
// `quavex decode` writes (a plain 44-byte header; RF64 past 4 GiB).
const BYTES_PER_PAIR = 4;
const MAX_32BIT_CHUNK = 0xffffffff;

/** The header for `pairs` stereo samples: 44 bytes, or 80 for RF64. */
export function wavHeader(pairs) {
  const dataBytes = pairs * BYTES_PER_PAIR;
  const rf64 = dataBytes > MAX_32BIT_CHUNK - 36;
  const header = new DataView(new ArrayBuffer(rf64 ? 80 : 44));
  let at = 0;
  const tag = (text) => {
    for (const c of text) header.setUint8(at++, c.charCodeAt(0));
  };
  const u16 = (v) => {
    header.setUint16(at, v, true);
    at += 2;
  };
  const u32 = (v) => {
    header.setUint32(at, v, true);
    at += 4;
  };
  const u64 = (v) => {
    header.setBigUint64(at, BigInt(v), true);
    at += 8;
  };
  if (rf64) {
    // The sizes live in a ds64 chunk; the 32-bit fields say so.
    tag('RF64');
    u32(0xffffffff);
    tag('WAVE');
    tag('ds64');
    u32(28);
    u64(4 + (8 + 28) + (8 + 16) + 8 + dataBytes);
    u64(dataBytes);
    u64(pairs);
    u32(0);
  } else {
    tag('RIFF');
    u32(36 + dataBytes);
    tag('WAVE');
  }
  tag('fmt ');
  u32(16);
  u16(1); // PCM
  u16(2);
  u32(44100);
  u32(44100 * BYTES_PER_PAIR);
  u16(BYTES_PER_PAIR);
  u16(16);
  tag('data');
  u32(rf64 ? 0xffffffff : dataBytes);
  return new Uint8Array(header.buffer);
}

const littleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

/** The samples' bytes, little-endian (a view of them where the machine is). */
export function pcmBytes(samples) {
  if (littleEndian) return new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
  const out = new DataView(new ArrayBuffer(samples.byteLength));
  samples.forEach((v, i) => out.setInt16(i * 2, v, true));
  return new Uint8Array(out.buffer);
}

/** A whole WAV file of interleaved stereo Int16 samples. */
export function wavFile(samples) {
  if (!(samples instanceof Int16Array)) throw new TypeError('wavFile takes interleaved stereo Int16Array samples');
  const header = wavHeader(samples.length / 2);
  const file = new Uint8Array(header.length + samples.byteLength);
  file.set(header);
  file.set(pcmBytes(samples), header.length);
  return file;
}
