// The page's service worker: after the first visit the site works with the
// network off. Every file of the site is kept in a cache at install; a request
// is answered from the cache at once and the file fetched anew behind it
// (when the network is there), so a rebuilt site is seen at the next visit.
const cache_name = 'zyntar94-site';
const site_files = [
  './', 'index.html', 'style.css', 'app.js', 'keys.js', 'store.js', 'audio-worklet.js',
  'zyntar94.js', 'zyntar94.wasm', 'manifest.webmanifest', 'icon.svg', 'icon-192.png', 'icon-512.png',
];

self.addEventListener('install', (e) => {
  e.waitUntil((async () => {
    const cache = await caches.open(cache_name);
    await cache.addAll(site_files.map((f) => new Request(f, {cache: 'reload'})));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (e) => {
  e.waitUntil(self.clients.claim());
});

async function answer(request) {
  const cache = await caches.open(cache_name);
  const kept = await cache.match(request, {ignoreSearch: true});
  const fresh = fetch(request).then((response) => {
    if (response.ok && response.type === 'basic') cache.put(request, response.clone());
    return response;
  });
  if (kept) {
    fresh.catch(() => {}); // offline: the kept copy is the answer
    return kept;
  }
  return fresh;
}

self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== self.location.origin) return;
  e.respondWith(answer(e.request));
});
