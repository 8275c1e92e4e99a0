// The page's service worker: after the first visit the site works with the
// network off. It keeps one build of the site whole: build-web.sh writes
// the build's files and their digest below, the cache is named after that
// digest and filled whole at install (one file missing and the install
// fails, the old build staying). A newer build waits until every page of the
// older one has closed, or until a page asks it to take over and reloads
// (app.js); then the older caches go. Requests are answered from this
// build's cache alone, so no page ever mixes files of two builds.
const site_digest = '@SITE_DIGEST@';
const site_files = ['./', /* @SITE_FILES@ */];
const cache_name = `zyntar94-${site_digest}`;

self.addEventListener('install', (e) => {
  e.waitUntil((async () => {
    const cache = await caches.open(cache_name);
    try {
      await cache.addAll(site_files.map((f) => new Request(f, {cache: 'reload'})));
    } catch (err) {
      await caches.delete(cache_name);
      throw err;
    }
  })());
});

self.addEventListener('message', (e) => {
  if (e.data === 'take-over') self.skipWaiting();
});

self.addEventListener('activate', (e) => {
  e.waitUntil((async () => {
    for (const name of await caches.keys()) if (name.startsWith('zyntar94-') && name !== cache_name) await caches.delete(name);
    await self.clients.claim();
  })());
});

async function answer(request) {
  const cache = await caches.open(cache_name);
  const kept = await cache.match(request, {ignoreSearch: true});
  return kept || fetch(request);
}

self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== self.location.origin) return;
  e.respondWith(answer(e.request));
});
