/// <reference types="vite/client" />
// Where the map view takes its raster tiles: any server of the standard OpenStreetMap tile
// scheme (256 px PNG tiles by zoom, x and y over https). A build may name another server of
// that scheme in VITE_TILE_SERVER; the tests' build names one on loopback.

const PUBLIC_TILE_SERVER = 'https://tile.openstreetmap.org';

export const TILE_SERVER = (import.meta.env.VITE_TILE_SERVER || PUBLIC_TILE_SERVER).replace(/\/+$/, '');

export const TILE_URL_TEMPLATE = `${TILE_SERVER}/{z}/{x}/{y}.png`;

/** The deepest zoom of the tiles, which also bounds the map. */
export const TILE_MAX_ZOOM = 19;

export const TILE_ATTRIBUTION = '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a>';
