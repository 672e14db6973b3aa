// The page's service worker: keeps the page's files, so that a copy that was
// served opens again without a network. Every file is fetched once, when this
// worker is installed, into a cache named by VERSION (pack.mjs writes it: a
// digest of the files), and answered from there; a new build has a new
// VERSION, so the browser installs it anew and the old cache goes.
'use strict';

const VERSION = '@VERSION@';
const FILES = ['./', 'index.html', 'page.css', 'page.js', 'worker.js', 'fflate.js', 'rec2job.js', 'rec2job.wasm',
  'recdump.js', 'recdump.wasm', 'job2pdf.js', 'job2pdf.wasm', 'sample.rec', 'manifest.webmanifest', 'icon.svg'];
const CACHE = `rec2job-${VERSION}`;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) if (name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The page's own files from the cache, whatever the query (?dpi=N and the
// like); anything else from the network, as without this worker.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(caches.open(CACHE).then(async (c) => (await c.match(request, {ignoreSearch: true})) || fetch(request)));
});
