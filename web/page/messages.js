// The page's warnings, in the words `quavex decode` uses for the same
// stream: the damaged frames replaced by silence, and an early end.
const RATE = 44100;
const FRAME = 1152;
const LISTED_DAMAGE = 10;

const pad = (n, width) => String(n).padStart(width, '0');

/** A sample position as m:ss.sss (h:mm:ss.sss from an hour on), truncated to the millisecond. */
export function formatTime(samples) {
  const ms = Math.floor((samples * 1000) / RATE);
  const h = Math.floor(ms / 3_600_000);
  const m = Math.floor(ms / 60_000) % 60;
  const s = Math.floor(ms / 1000) % 60;
  const rest = ms % 1000;
  return h > 0 ? `${h}:${pad(m, 2)}:${pad(s, 2)}.${pad(rest, 3)}` : `${m}:${pad(s, 2)}.${pad(rest, 3)}`;
}

/** A length of audio in seconds, to the millisecond: "0.313 s". */
export function formatSeconds(samples) {
  return `${(samples / RATE).toFixed(3)} s`;
}

const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

/** The warning for frames replaced by silence (their output positions, in order). */
export function damageWarning(name, damagedAt) {
  // Frames in a row are one place where audio was lost.
  const runs = [];
  for (const at of damagedAt) {
    const last = runs[runs.length - 1];
    if (last && last.start + last.frames * FRAME === at) last.frames += 1;
    else runs.push({ start: at, frames: 1 });
  }
  const count = damagedAt.length;
  let text = `warning: ${name}: ${plural(count, 'damaged frame')} replaced by silence`;
  if (runs.length < count) text += ` (${formatSeconds(count * FRAME)} of audio lost)`;
  text += ', at ';
  text += runs
    .slice(0, LISTED_DAMAGE)
    .map((r) => formatTime(r.start) + (r.frames > 1 ? ` (${r.frames} frames, ${formatSeconds(r.frames * FRAME)})` : ''))
    .join(', ');
  if (runs.length > LISTED_DAMAGE) text += ` and ${plural(runs.length - LISTED_DAMAGE, 'more place')}`;
  return text;
}

const END_WHY = {
  damagedRun: 'after 101 damaged frames in a row',
  pastEndOfData: 'the frame lengths lead past the end of the data',
  readFailed: 'the file could not be read further',
  nothingIntactAfterDamage: 'no intact frames within 4 MiB after a damaged frame',
};

/** Where and why the output ended before the header's last frame; empty when it did not. */
export function earlyEndWarning(name, { endReason, endSample, framesDelivered, frameCount }) {
  const why = END_WHY[endReason];
  if (!why) return '';
  const missing = frameCount - framesDelivered;
  return (
    `warning: ${name}: the stream ends early at ${formatTime(endSample)}, frame ${framesDelivered} of ${frameCount}: ` +
    `${plural(missing, 'frame')} not decoded (${why})`
  );
}
