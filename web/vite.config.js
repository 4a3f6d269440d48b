import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// The desktop program embeds exactly three files: index.html, one module script and one
// style sheet. Everything is bundled into them; no public folder, no extra chunks.
export default defineConfig({
  plugins: [svelte()],
  publicDir: false,
  build: {
    target: 'es2022',
    // Leaflet's style sheet names a few small pictures of its controls; they go inline, so
    // the build stays three files. Nothing else is inlined.
    assetsInlineLimit: (file) => file.includes('/node_modules/leaflet/'),
    modulePreload: false,
    reportCompressedSize: false,
    // The one script holds the whole page, the note editor's language support included; the
    // bundler's warning about large chunks presumes code splitting, which the host does not serve.
    chunkSizeWarningLimit: 1024,
  },
});
