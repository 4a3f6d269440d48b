// Serves a built page on loopback the way the desktop host does: index.html for the root
// and for unknown paths, and the host's Content-Security-Policy on HTML. The hashed assets
// may be cached, so a page loaded again takes its script from the browser's cache.
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';

export const CONTENT_SECURITY_POLICY = [
  "default-src 'self'",
  "script-src 'self'",
  "style-src 'self' 'unsafe-inline'",
  "img-src 'self' vespolin-file: data: blob: https:",
  "font-src 'self' data:",
  "connect-src 'self'",
  "object-src 'none'",
].join('; ');

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
};

const NO_CACHE = 'no-store';
const IMMUTABLE = 'public, max-age=31536000, immutable';

async function readServed(root, urlPath) {
  const relative = normalize(decodeURIComponent(urlPath)).replace(/^([/\\]|\.\.)+/, '');
  if (relative !== '' && relative !== 'index.html') {
    try {
      const caching = relative.startsWith('assets/') ? IMMUTABLE : NO_CACHE;
      return { body: await readFile(join(root, relative)), type: CONTENT_TYPES[extname(relative)], caching };
    } catch {
      // Unknown paths get the page shell, as from the host.
    }
  }
  return { body: await readFile(join(root, 'index.html')), type: CONTENT_TYPES['.html'], caching: NO_CACHE };
}

/** Starts serving `root`; resolves with its origin URL and a close function. */
export async function serve(root) {
  const server = createServer(async (request, response) => {
    try {
      const { body, type, caching } = await readServed(root, new URL(request.url, 'http://localhost').pathname);
      const headers = { 'Content-Type': type ?? 'application/octet-stream', 'Cache-Control': caching };
      if (type === CONTENT_TYPES['.html']) headers['Content-Security-Policy'] = CONTENT_SECURITY_POLICY;
      response.writeHead(200, headers).end(body);
    } catch (failure) {
      response.writeHead(500).end(String(failure));
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
