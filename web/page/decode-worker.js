// Decodes one file off the page's thread: its facts first, then the PCM in
// pieces with progress, and an overview of the waveform on the way.
// The package is loaded by a dynamic import, so that the handler is in place
// before its WebAssembly is: a message sent while a static import's
// top-level await runs would be lost.
const quavex = import('./quavex/index.js');

const PIECE = 44100 * 4; // pairs per read: a progress step
const OVERVIEW_BINS = 2048;

// Bin b covers the samples from floor(b x total / bins) on.
function addToOverview(overview, piece, first, total) {
  const pairs = piece.length / 2;
  let i = 0;
  while (i < pairs) {
    const bin = Math.min(OVERVIEW_BINS - 1, Math.floor(((first + i) * OVERVIEW_BINS) / total));
    // At least one sample: the bin of sample i ends after it.
    const end = Math.max(i + 1, Math.min(pairs, Math.ceil(((bin + 1) * total) / OVERVIEW_BINS) - first));
    let [loL, hiL, loR, hiR] = overview.subarray(bin * 4, bin * 4 + 4);
    for (; i < end; ++i) {
      const l = piece[2 * i];
      const r = piece[2 * i + 1];
      if (l < loL) loL = l;
      if (l > hiL) hiL = l;
      if (r < loR) loR = r;
      if (r > hiR) hiR = r;
    }
    overview.set([loL, hiL, loR, hiR], bin * 4);
  }
}

self.onmessage = async ({ data: { file } }) => {
  try {
    const { Decoder } = await quavex;
    // In recovery mode, as `quavex decode` decodes by default.
    const decoder = new Decoder(await file.arrayBuffer(), { recover: true });
    try {
      // What the stream holds, its samples counted on the way.
      self.postMessage({ type: 'info', info: decoder.info });
      const total = decoder.sampleCount;
      const pcm = new Int16Array(total * 2);
      // Per bin and channel: the lowest and highest sample.
      const overview = new Int16Array(OVERVIEW_BINS * 4);
      for (let b = 0; b < OVERVIEW_BINS; ++b) overview.set([32767, -32768, 32767, -32768], b * 4);
      const damagedAt = [];
      let done = 0;
      while (done < total) {
        const piece = decoder.read(Math.min(PIECE, total - done));
        if (piece.length === 0) break;
        pcm.set(piece, done * 2);
        damagedAt.push(...decoder.damagedAt);
        addToOverview(overview, piece, done, total);
        done += piece.length / 2;
        self.postMessage({ type: 'progress', done, total });
      }
      // The whole stream was counted first: the end comes where the count said.
      decoder.read(1);
      // In the words of the tool's warnings, from the library.
      const warnings = [decoder.damageText(damagedAt), decoder.earlyEndText].filter((text) => text !== '');
      const end = { endReason: decoder.endReason, endSample: done };
      self.postMessage({ type: 'done', pcm, overview, damagedAt, end, warnings }, [pcm.buffer, overview.buffer]);
    } finally {
      decoder.close();
    }
  } catch (e) {
    self.postMessage({ type: 'error', message: e.message, code: e.code ?? null });
  }
};
