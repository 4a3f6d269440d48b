// The map's tile server for the end-to-end tests: HTTPS on loopback at the port that their
// build of the page names, with a certificate made for the run that the program is told to
// trust. Every tile is the same plain picture; the server remembers which it was asked for.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { join } from 'node:path';
import { sleep } from './harness.mjs';

const TILE_PATH = /^\/(\d+)\/(\d+)\/(\d+)\.png$/;

function makeCertificate(folder) {
  const key = join(folder, 'tile-key.pem');
  const certificate = join(folder, 'tile-certificate.pem');
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '1',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
    '-keyout', key, '-out', certificate,
  ], { stdio: 'ignore' });
  return { key: readFileSync(key), cert: readFileSync(certificate), certificateFile: certificate };
}

function listen(server, port) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve();
    });
  });
}

/**
 * Starts serving at `port`, waiting while another run of these tests holds it. Resolves with
 * {certificateFile, requestedTiles (list of "z/x/y"), close}.
 */
export async function startTileServer(port, folder) {
  const { key, cert, certificateFile } = makeCertificate(folder);
  const tile = execFileSync('convert', ['-size', '256x256', 'xc:#d8e6d0', 'png:-']);
  const requestedTiles = [];
  const server = createServer({ key, cert }, (request, response) => {
    const match = new URL(request.url, 'https://127.0.0.1').pathname.match(TILE_PATH);
    if (!match) return response.writeHead(404).end();
    requestedTiles.push(match.slice(1).join('/'));
    response.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': tile.length }).end(tile);
  });
  for (const deadline = Date.now() + 60000; ;) {
    try {
      await listen(server, port);
      break;
    } catch (failure) {
      if (failure.code !== 'EADDRINUSE' || Date.now() > deadline) throw failure;
      await sleep(250);
    }
  }
  return { certificateFile, requestedTiles, close: () => new Promise((resolve) => server.close(resolve)) };
}

/** Whether the map in `session`'s page shows a tile it loaded from this server. */
export function tileShown(session) {
  return session.executeScript(`return [...document.querySelectorAll('.map-view .leaflet-tile-loaded')]
    .some((tile) => tile.naturalWidth === 256)`);
}
