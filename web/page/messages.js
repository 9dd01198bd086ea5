// Positions on the page, as the tool writes them (the warnings' words come
// from the library, through the package).
const RATE = 44100;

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
