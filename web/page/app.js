// The page: a file in, what it holds, its waveform, playback with an exact
// seek bar, and a WAV out. Decoding runs in decode-worker.js.
import { pcmBytes, wavHeader } from './quavex/wav.js';
import { formatTime } from './messages.js';

const RATE = 44100;
const CHUNK = RATE; // samples per scheduled buffer
const AHEAD = 1.5; // seconds of audio kept scheduled

const $ = (id) => document.getElementById(id);
const ui = {
  file: $('file'), drop: $('drop'), messages: $('messages'), stream: $('stream'), name: $('name'), facts: $('facts'),
  progress: $('progress'), overview: $('overview'), play: $('play'), seek: $('seek'), time: $('time'), save: $('save'),
};

// What the page holds of the file open now.
let current = null; // {name, info, pcm, total, overview, status}
let worker = null;
let opened = 0; // files opened since the page was loaded

function say(text, kind) {
  const p = document.createElement('p');
  p.className = kind;
  p.textContent = text;
  ui.messages.append(p);
}

// Playback through Web Audio: buffers of a second each, cut from the PCM at
// the exact sample, scheduled back to back a little ahead.
class Player {
  constructor(pcm) {
    this.pcm = pcm;
    this.total = pcm.length / 2;
    this.position = 0;
    this.playing = false;
    this.sources = [];
  }

  // The samples playback delivers from `start` on, `count` at most.
  samplesAt(start, count) {
    const end = Math.min(this.total, start + count);
    return this.pcm.subarray(start * 2, end * 2);
  }

  now() {
    if (!this.playing) return this.position;
    const played = Math.round((Player.context.currentTime - this.startTime) * RATE);
    return Math.min(this.total, this.startSample + Math.max(0, played));
  }

  play() {
    if (this.playing) return;
    if (this.position >= this.total) this.position = 0;
    Player.context ??= new AudioContext({ sampleRate: RATE });
    Player.context.resume();
    this.playing = true;
    this.startSample = this.position;
    this.startTime = Player.context.currentTime + 0.05;
    this.nextSample = this.position;
    this.nextTime = this.startTime;
    this.schedule();
    this.timer = setInterval(() => this.schedule(), 250);
  }

  schedule() {
    const ctx = Player.context;
    while (this.nextSample < this.total && this.nextTime < ctx.currentTime + AHEAD) {
      const pcm = this.samplesAt(this.nextSample, CHUNK);
      const n = pcm.length / 2;
      const buffer = ctx.createBuffer(2, n, RATE);
      const left = buffer.getChannelData(0);
      const right = buffer.getChannelData(1);
      for (let i = 0; i < n; ++i) {
        left[i] = pcm[2 * i] / 32768;
        right[i] = pcm[2 * i + 1] / 32768;
      }
      const source = ctx.createBufferSource();
      source.buffer = buffer;
      source.connect(ctx.destination);
      source.start(this.nextTime);
      source.onended = () => this.sources.splice(this.sources.indexOf(source) >>> 0, 1);
      this.sources.push(source);
      this.nextSample += n;
      this.nextTime += n / RATE;
    }
    if (this.nextSample >= this.total && ctx.currentTime >= this.nextTime) {
      this.pause();
      this.position = this.total;
      showPosition();
    }
  }

  pause() {
    if (!this.playing) return;
    this.position = this.now();
    this.playing = false;
    clearInterval(this.timer);
    for (const s of this.sources) s.stop();
    this.sources = [];
    showPlaying();
  }

  seek(sample) {
    const wasPlaying = this.playing;
    this.pause();
    this.position = Math.max(0, Math.min(this.total, Math.round(sample)));
    if (wasPlaying) this.play();
    showPosition();
  }
}

let player = null;

function showPlaying() {
  ui.play.textContent = player?.playing ? 'Pause' : 'Play';
}

function showPosition() {
  if (!player) return;
  const at = player.now();
  ui.seek.value = String(at);
  ui.time.value = `${formatTime(at)} / ${formatTime(player.total)}`;
  drawOverview(at);
}

function tick() {
  if (player?.playing) showPosition();
  requestAnimationFrame(tick);
}
requestAnimationFrame(tick);

function drawOverview(at) {
  const canvas = ui.overview;
  const g = canvas.getContext('2d');
  const { width, height } = canvas;
  g.fillStyle = '#101826';
  g.fillRect(0, 0, width, height);
  const overview = current?.overview;
  if (!overview) return;
  const bins = overview.length / 4;
  const lane = height / 2;
  g.fillStyle = '#5fb3f9';
  for (let x = 0; x < width; ++x) {
    const b = Math.floor((x * bins) / width) * 4;
    for (let c = 0; c < 2; ++c) {
      const lo = overview[b + 2 * c];
      const hi = overview[b + 2 * c + 1];
      if (lo > hi) continue; // no samples in this bin
      const mid = lane * c + lane / 2;
      const top = mid - (hi / 32768) * (lane / 2 - 2);
      const bottom = mid - (lo / 32768) * (lane / 2 - 2);
      g.fillRect(x, top, 1, Math.max(1, bottom - top));
    }
  }
  if (current.total > 0) {
    g.fillStyle = '#ffb020';
    g.fillRect(Math.floor((at / current.total) * (width - 1)), 0, 2, height);
  }
}

function showFacts(info) {
  const rows = [
    ['Stream version', String(info.streamVersion)],
    ['Profile', info.profile],
    ['Bitrate', `${info.bitrateKbps.toFixed(1)} kb/s, ${info.bitrateMode}`],
    ['Duration', `${formatTime(info.samples)} (${info.samples} samples at 44100 Hz, stereo)`],
    ['Stereo mode', info.stereoMode],
    ...Object.entries(info.tags).map(([k, v]) => [k[0].toUpperCase() + k.slice(1), v]),
    ['Size', `${info.streamBytes} bytes of stream` + (info.id3v2 ? `, ${info.id3v2Bytes} of ID3v2 tags` : '') +
      (info.id3v1 ? ', an ID3v1 tag' : '')],
  ];
  ui.facts.replaceChildren(
    ...rows.flatMap(([term, value]) => {
      const dt = document.createElement('dt');
      const dd = document.createElement('dd');
      dt.textContent = term;
      dd.textContent = value;
      return [dt, dd];
    }),
  );
}

function openFile(file) {
  player?.pause();
  player = null;
  worker?.terminate();
  opened += 1;
  current = { name: file.name, status: 'decoding', info: null, pcm: null, total: 0, overview: null };
  ui.messages.replaceChildren();
  ui.stream.hidden = false;
  ui.name.textContent = file.name;
  ui.facts.replaceChildren();
  ui.progress.value = 0;
  ui.progress.hidden = false;
  for (const control of [ui.play, ui.seek, ui.save]) control.disabled = true;
  ui.seek.value = '0';
  ui.time.value = formatTime(0);
  drawOverview(0);

  const mine = current;
  worker = new Worker(new URL('./decode-worker.js', import.meta.url), { type: 'module' });
  worker.onmessage = ({ data }) => {
    if (current !== mine) return;
    if (data.type === 'info') {
      mine.info = data.info;
      showFacts(data.info);
    } else if (data.type === 'progress') {
      ui.progress.value = data.total ? data.done / data.total : 1;
    } else if (data.type === 'done') {
      finish(mine, data);
      worker.terminate();
      worker = null;
    } else if (data.type === 'error') {
      mine.status = 'failed';
      ui.progress.hidden = true;
      if (!mine.info) ui.facts.replaceChildren();
      say(`${mine.name}: ${data.message}`, 'error');
    }
  };
  worker.onerror = (e) => {
    mine.status = 'failed';
    say(`${mine.name}: the decoder could not start (${e.message ?? 'worker error'})`, 'error');
  };
  worker.postMessage({ file });
}

function finish(file, { pcm, overview, damagedAt, end, warnings }) {
  Object.assign(file, { pcm, overview, damagedAt, end, total: pcm.length / 2, status: 'done' });
  ui.progress.value = 1;
  for (const text of warnings) say(`warning: ${file.name}: ${text}`, 'warning');
  if (file.total === 0) {
    file.status = 'failed';
    say(`${file.name}: the stream holds no audio`, 'error');
    return;
  }
  player = new Player(pcm);
  ui.seek.max = String(file.total);
  for (const control of [ui.play, ui.seek, ui.save]) control.disabled = false;
  showPosition();
}

function saveWav() {
  if (!current?.pcm) return;
  const blob = new Blob([wavHeader(current.total), pcmBytes(current.pcm)], { type: 'audio/wav' });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = current.name.replace(/\.(qvx|qvp)$/i, '') + '.wav';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
}

ui.file.addEventListener('change', () => {
  if (ui.file.files.length > 0) openFile(ui.file.files[0]);
});
for (const [event, over] of [['dragenter', true], ['dragover', true], ['dragleave', false], ['drop', false]]) {
  document.addEventListener(event, (e) => {
    e.preventDefault();
    ui.drop.classList.toggle('over', over);
  });
}
document.addEventListener('drop', (e) => {
  const file = e.dataTransfer?.files[0];
  if (file) openFile(file);
});
ui.play.addEventListener('click', () => {
  if (!player) return;
  if (player.playing) player.pause();
  else player.play();
  showPlaying();
});
ui.seek.addEventListener('input', () => player?.seek(Number(ui.seek.value)));
ui.overview.addEventListener('click', (e) => {
  if (!player) return;
  const box = ui.overview.getBoundingClientRect();
  player.seek(((e.clientX - box.left) / box.width) * player.total);
});
ui.save.addEventListener('click', saveWav);

// For scripts driving the page (its browser test): what it shows, and a
// digest of the PCM it holds or of what playback delivers from where it is.
async function sha256(bytes) {
  const digest = await crypto.subtle.digest('SHA-256', bytes);
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}
window.quavexPage = {
  get state() {
    return {
      opened,
      status: current?.status ?? 'empty',
      total: current?.total ?? 0,
      position: player ? player.now() : 0,
      playing: player?.playing ?? false,
      messages: [...ui.messages.children].map((p) => ({ kind: p.className, text: p.textContent })),
      facts: Object.fromEntries([...ui.facts.querySelectorAll('dt')].map((dt) => [dt.textContent, dt.nextSibling.textContent])),
    };
  },
  pcmSha256: () => sha256(pcmBytes(current.pcm)),
  playbackSha256: (count) => sha256(pcmBytes(player.samplesAt(player.now(), count))),
};
