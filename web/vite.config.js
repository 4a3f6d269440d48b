import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// The desktop program embeds the build output: index.html, one style sheet, the start script
// and the scripts the page loads when first used (the note editor, the Markdown view, the
// map). No public folder.
export default defineConfig({
  plugins: [svelte()],
  publicDir: false,
  build: {
    target: 'es2022',
    // Leaflet's style sheet names a few small pictures of its controls; they go inline.
    // Nothing else is inlined.
    assetsInlineLimit: (file) => file.includes('/node_modules/leaflet/'),
    // One style sheet for the whole page, so a view loaded later draws styled at once.
    cssCodeSplit: false,
    modulePreload: false,
    reportCompressedSize: false,
    // The note editor's script holds the whole editor with its Markdown language support.
    chunkSizeWarningLimit: 600,
  },
});
