// Where the tests find the built package, the native tool and the streams.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const top = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

// QUAVEX_WEB_SITE: the page with the package in quavex/ (build/wasm/web/site).
export const siteDir = resolve(process.env.QUAVEX_WEB_SITE ?? join(top, 'build/wasm/web/site'));
export const packageDir = join(siteDir, 'quavex');
// QUAVEX_TOOL: the native quavex tool, for fixtures and reference output.
export const toolPath = resolve(process.env.QUAVEX_TOOL ?? join(top, 'build/release/tools/quavex'));
export const haveTool = existsSync(toolPath);
export const noTool = haveTool ? false : `no native quavex tool at ${toolPath} (set QUAVEX_TOOL)`;

export const conformanceDir = join(top, 'tests/data/conformance');
export const conformanceStreams = readdirSync(conformanceDir)
  .filter((f) => f.endsWith('.qvx'))
  .map((f) => f.slice(0, -4))
  .sort();

export const quavex = await import(join(packageDir, 'index.js'));

export function tool(args, options = {}) {
  return execFileSync(toolPath, args, { maxBuffer: 1 << 30, ...options });
}

// A folder of its own under the system's temporary folder, removed after.
export function scratch(t) {
  const dir = mkdtempSync(join(tmpdir(), 'quavex-web-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

export function bytesOf(samples) {
  return Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength);
}
