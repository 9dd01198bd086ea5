// Decoding speed of the page against the native tool, in one run: a stream
// of SECONDS of pink noise decoded in headless Chromium (the package's
// decode() on the page's thread, and the page's own path: the file input to
// the decoded PCM, through its worker) and by `quavex decode --threads 1
// --raw` into a file, taking turns ROUNDS times; the ratios are of the
// medians. Prints the .wasm's size too.
//
//   node web/bench/compare.mjs [SECONDS [ROUNDS]]      (defaults 300 and 5)
//
// QUAVEX_WEB_SITE and QUAVEX_TOOL as for the tests; QUAVEX_CHROMIUM names
// the browser.
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { cpus, loadavg, tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

import puppeteer from 'puppeteer-core';

const top = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const site = resolve(process.env.QUAVEX_WEB_SITE ?? join(top, 'build/wasm/web/site'));
const tool = resolve(process.env.QUAVEX_TOOL ?? join(top, 'build/release/tools/quavex'));
const browserPath = process.env.QUAVEX_CHROMIUM ?? '/usr/bin/chromium';
const seconds = Number(process.argv[2] ?? 300);
const rounds = Number(process.argv[3] ?? 5);
for (const [what, path] of [['the site', join(site, 'index.html')], ['the tool', tool], ['Chromium', browserPath]]) {
  if (!existsSync(path)) {
    console.error(`compare.mjs: ${what} is missing (${path})`);
    process.exit(1);
  }
}

const work = mkdtempSync(join(tmpdir(), 'quavex-web-bench-'));
process.on('exit', () => rmSync(work, { recursive: true, force: true }));
const stream = join(work, 'pink.qvx');
const run = (args) => {
  const r = spawnSync(tool, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  if (r.status !== 0) throw new Error(`quavex ${args.join(' ')} failed`);
};
run(['encode', '--generate', 'pink', '--seconds', String(seconds), stream]);
// The file input fires no change for the file it already holds: the page
// gets two names in turn.
const copies = [stream, join(work, 'pink-again.qvx')];
copyFileSync(stream, copies[1]);

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
const server = createServer((request, response) => {
  const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  const file = path === '/bench.qvx' ? stream : normalize(join(site, path === '/' ? 'index.html' : path));
  if (file !== stream && (!file.startsWith(site + sep) || !existsSync(file))) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
  response.end(readFileSync(file));
});
await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
const browser = await puppeteer.launch({
  executablePath: browserPath,
  headless: true,
  protocolTimeout: 900_000,
  args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--disable-dev-shm-usage'],
});
const page = await browser.newPage();
await page.goto(`http://127.0.0.1:${server.address().port}/`);
await page.evaluate(async () => {
  window.benchPackage = await import('./quavex/index.js');
  window.benchBytes = new Uint8Array(await (await fetch('/bench.qvx')).arrayBuffer());
});

const packageMs = () =>
  page.evaluate(() => {
    const start = performance.now();
    const { samples } = window.benchPackage.decode(window.benchBytes);
    if (samples.length === 0) throw new Error('nothing decoded');
    return performance.now() - start;
  });
const pageMs = async (round) => {
  const input = await page.$('#file');
  const opened = await page.evaluate(() => window.quavexPage.state.opened);
  const start = Date.now();
  await input.uploadFile(copies[round % 2]);
  await page.waitForFunction(
    (before) => window.quavexPage.state.opened > before && window.quavexPage.state.status !== 'decoding',
    { timeout: 600_000, polling: 5 },
    opened,
  );
  if ((await page.evaluate(() => window.quavexPage.state.status)) !== 'done') throw new Error('the page did not decode');
  return Date.now() - start;
};
const nativeMs = () => {
  const start = process.hrtime.bigint();
  run(['decode', '--threads', '1', '--raw', '-q', stream, '-o', join(work, 'out.raw')]);
  return Number(process.hrtime.bigint() - start) / 1e6;
};

const times = { package: [], page: [], native: [] };
for (let i = 0; i < rounds; ++i) {
  times.native.push(nativeMs());
  times.package.push(await packageMs());
  times.page.push(await pageMs(i));
}
await browser.close();
server.close();

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const wasm = readFileSync(join(site, 'quavex/quavex-core.wasm'));
const glue = statSync(join(site, 'quavex/quavex-core.js')).size;
const [n, p, w] = [median(times.native), median(times.package), median(times.page)];
const speed = (ms) => `${(seconds / (ms / 1000)).toFixed(0)}x real time`;
console.log(`${seconds} s of pink noise (${statSync(stream).size} bytes), medians of ${rounds} rounds taking turns`);
console.log(`processors: ${cpus().length}, load average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
console.log(`native quavex decode --threads 1 --raw: ${n.toFixed(0)} ms (${speed(n)})`);
console.log(`Chromium, the package's decode():     ${p.toFixed(0)} ms (${speed(p)}), ${(p / n).toFixed(2)} x native`);
console.log(`Chromium, the page (file to PCM):     ${w.toFixed(0)} ms (${speed(w)}), ${(w / n).toFixed(2)} x native`);
console.log(`quavex-core.wasm: ${wasm.length} bytes (${gzipSync(wasm, { level: 9 }).length} gzipped), glue ${glue} bytes`);
