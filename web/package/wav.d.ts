// WAV files of the decoder's PCM (also 'quavex/wav', which loads no WebAssembly).

/** The WAV header `quavex decode` writes for `pairs` stereo samples: 44 bytes, or 80 (RF64) past 4 GiB. */
export function wavHeader(pairs: number): Uint8Array;
/** The samples' bytes, little-endian. */
export function pcmBytes(samples: Int16Array): Uint8Array;
/** A whole WAV file of interleaved stereo samples. */
export function wavFile(samples: Int16Array): Uint8Array;
