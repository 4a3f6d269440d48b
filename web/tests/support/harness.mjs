// Builds the test harness: a page that puts the front end's modules on `window.lib`, so
// tests can call them in the browser one by one, against the fake host.
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { rmSync } from 'node:fs';
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

export async function buildHarness() {
  const outDir = await mkdtemp(join(tmpdir(), 'vespolin-harness-'));
  process.on('exit', () => rmSync(outDir, { recursive: true, force: true }));
  await build({
    root: fileURLToPath(new URL('../harness', import.meta.url)),
    configFile: false,
    logLevel: 'warn',
    plugins: [svelte()],
    build: { outDir, emptyOutDir: true, target: 'es2022' },
  });
  return outDir;
}
