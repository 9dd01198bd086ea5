// The page in headless Chromium, served from 127.0.0.1: streams opened
// through the file input, their PCM and saved WAV against the native tool's,
// an exact seek, the messages for damaged and foreign files, a screenshot.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { conformanceDir, noTool, scratch, siteDir, tool, toolPath } from './support.mjs';

const browserPath = [process.env.QUAVEX_CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser', '/usr/bin/google-chrome']
  .filter(Boolean)
  .find((p) => existsSync(p));
// Only a machine without a browser skips; without puppeteer-core (npm ci in
// web/ installs it) the test fails.
const skip = browserPath ? noTool : 'no Chromium on this machine (install Debian\'s chromium, or set QUAVEX_CHROMIUM)';
if (skip) console.log(`# browser test skipped: ${skip}`);
const puppeteer = skip ? null : (await import('puppeteer-core')).default;

// Where the screenshot is kept: beside the site in the build folder.
const screenshotPath = resolve(process.env.QUAVEX_WEB_SCREENSHOT ?? join(siteDir, '..', 'page.png'));

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

// The site's files as they are, nothing outside it.
function serveSite() {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = normalize(join(siteDir, path.endsWith('/') ? `${path}index.html` : path));
    if (!file.startsWith(siteDir + sep) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((ready) => server.listen(0, '127.0.0.1', () => ready(server)));
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

describe('the page in Chromium', { skip }, () => {
  let server;
  let browser;
  let page;
  let dir;
  let downloads;

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'quavex-page-'));
    downloads = join(dir, 'downloads');
    server = await serveSite();
    browser = await puppeteer.launch({
      executablePath: browserPath,
      headless: true,
      // As root (CI) Chromium runs only without its sandbox.
      // Containers often give /dev/shm little room: Chromium keeps its shared
      // memory in its temporary folder instead.
      args: [
        ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
        '--disable-dev-shm-usage',
        '--autoplay-policy=no-user-gesture-required',
      ],
    });
    page = await browser.newPage();
    page.on('pageerror', (e) => console.log(`# page error: ${e.message}`));
    await page.setViewport({ width: 1100, height: 900 });
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
  });

  after(async () => {
    await browser?.close();
    server?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  async function open(t, path) {
    const input = await page.$('#file');
    const opened = await page.evaluate(() => window.quavexPage.state.opened);
    await input.uploadFile(path);
    await page.waitForFunction(
      (before) => window.quavexPage.state.opened > before && window.quavexPage.state.status !== 'decoding',
      { timeout: 60_000 },
      opened,
    );
    return page.evaluate(() => window.quavexPage.state);
  }

  async function saved(name) {
    const file = join(downloads, name);
    for (let i = 0; i < 300; ++i) {
      if (existsSync(file) && !readdirSync(downloads).some((f) => f.endsWith('.crdownload'))) return readFileSync(file);
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error(`${name} was not saved`);
  }

  test('streams of versions 4 to 7: PCM and saved WAV equal the tool\'s', async (t) => {
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    const streams = [
      ['v4.qvx', ['--version', '4', '--generate', 'sweep:40:16000', '--seconds', '3']],
      ['v5.qvx', ['--version', '5', '--intensity', '--generate', 'stereo', '--seconds', '3']],
      ['v6.qvx', ['--version', '6', '--frames-per-block', '4', '--generate', 'transients', '--seconds', '3']],
      ['v7.qvx', ['--quality', '8', '--generate', 'chords', '--seconds', '4', '--title', 'Chords', '--artist', 'The encoder']],
    ];
    for (const [name, args] of streams) {
      tool(['encode', ...args, join(dir, name)]);
      tool(['decode', '--raw', join(dir, name), '-o', join(dir, `${name}.raw`)]);
      tool(['decode', '--no-tags', join(dir, name), '-o', join(dir, `${name}.wav`)]);
      const state = await open(t, join(dir, name));
      assert.equal(state.status, 'done', name);
      assert.deepEqual(state.messages, [], name);
      const raw = readFileSync(join(dir, `${name}.raw`));
      assert.equal(state.total, raw.length / 4, name);
      assert.equal(await page.evaluate(() => window.quavexPage.pcmSha256()), sha256(raw), `${name}: PCM`);
      await page.click('#save');
      const wav = await saved(name.replace('.qvx', '.wav'));
      assert.ok(wav.equals(readFileSync(join(dir, `${name}.wav`))), `${name}: saved WAV`);
    }
    const facts = await page.evaluate(() => window.quavexPage.state.facts);
    assert.equal(facts['Stream version'], '7');
    assert.equal(facts.Title, 'Chords');
    assert.equal(facts.Artist, 'The encoder');
  });

  test('the seek bar lands on the exact sample, and playback goes on from there', async () => {
    // The last stream opened (v7.qvx): 1.5 s in, half a second of it.
    const at = 66150;
    await page.$eval('#seek', (bar, value) => {
      bar.value = String(value);
      bar.dispatchEvent(new Event('input'));
    }, at);
    assert.equal(await page.evaluate(() => window.quavexPage.state.position), at);
    const expected = tool(['decode', '--raw', '--start', '1.5', '--duration', '0.5', join(dir, 'v7.qvx'), '-o', '-']);
    assert.equal(await page.evaluate((n) => window.quavexPage.playbackSha256(n), 22050), sha256(expected));
    await page.click('#play');
    await page.waitForFunction((from) => window.quavexPage.state.position > from + 4410, { timeout: 10_000 }, at);
    await page.click('#play');
    const state = await page.evaluate(() => window.quavexPage.state);
    assert.equal(state.playing, false);
    assert.ok(state.position > at);
    await page.screenshot({ path: screenshotPath });
  });

  test('damaged and foreign files get the tool\'s messages', async (t) => {
    const here = scratch(t);
    const cases = [
      ['s13_v7_flipped_bits.qvx', readFileSync(join(conformanceDir, 's13_v7_flipped_bits.qvx')), 'done'],
      ['s15_v7_truncated.qvx', readFileSync(join(conformanceDir, 's15_v7_truncated.qvx')), 'done'],
      ['notes.qvx', Buffer.from('These are notes, not a stream.\n'.repeat(20)), 'failed'],
    ];
    for (const [name, bytes, status] of cases) {
      writeFileSync(join(here, name), bytes);
      const stderr = spawnSync(toolPath, ['decode', '--raw', name, '-o', 'out.raw'], { cwd: here }).stderr.toString();
      const state = await open(t, join(here, name));
      assert.equal(state.status, status, name);
      const expected = stderr.split('\n').filter((line) => line.startsWith('quavex: ')).map((line) => line.slice(8));
      assert.ok(expected.length > 0, `${name}: the tool said nothing`);
      assert.deepEqual(state.messages.map((m) => m.text), expected, name);
      if (name.startsWith('s15')) await page.screenshot({ path: screenshotPath.replace(/\.png$/, '-damaged.png') });
    }
  });
});
