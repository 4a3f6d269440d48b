import { svelte } from '@sveltejs/vite-plugin-svelte';
import { defineConfig } from 'vite';

// The page tests' harness: the front end's modules on `window`, built once with the rest of
// the build into the folder the tests are given.
export default defineConfig({
  plugins: [svelte()],
  publicDir: false,
  logLevel: 'warn',
  build: {
    target: 'es2022',
    reportCompressedSize: false,
    // One page for the tests, not one to ship: its size is of no concern.
    chunkSizeWarningLimit: 4096,
  },
});
