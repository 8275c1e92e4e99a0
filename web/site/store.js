// What the page keeps in the browser, in one IndexedDB database:
//   game:   the files the player picked (ZYNTAR.EXE and the game's others),
//           by name; kept so that the next visit starts at once;
//   saves:  the per-user folder: every file the game wrote, by name, stored
//           as soon as the game closes it;
//   states: saved states by slot;
//   prefs:  the page's own settings.
// Nothing leaves the machine.
const db_name = 'zyntar94';
const stores = ['game', 'saves', 'states', 'prefs'];
let db_promise = null;

function open_db() {
  if (db_promise) return db_promise;
  db_promise = new Promise((resolve, reject) => {
    const req = indexedDB.open(db_name, 1);
    req.onupgradeneeded = () => {
      for (const s of stores) if (!req.result.objectStoreNames.contains(s)) req.result.createObjectStore(s);
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
  return db_promise;
}

function done(tx) {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = tx.onabort = () => reject(tx.error);
  });
}

function request(req) {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

export async function store_put(store, key, value) {
  const db = await open_db();
  const tx = db.transaction(store, 'readwrite');
  tx.objectStore(store).put(value, key);
  // Durable before the promise settles: closing the tab right after loses nothing.
  return done(tx);
}

export async function store_get(store, key) {
  const db = await open_db();
  return request(db.transaction(store).objectStore(store).get(key));
}

export async function store_delete(store, key) {
  const db = await open_db();
  const tx = db.transaction(store, 'readwrite');
  tx.objectStore(store).delete(key);
  return done(tx);
}

// Every entry of a store as [key, value] pairs.
export async function store_all(store) {
  const db = await open_db();
  const os = db.transaction(store).objectStore(store);
  const [keys, values] = await Promise.all([request(os.getAllKeys()), request(os.getAll())]);
  return keys.map((k, i) => [k, values[i]]);
}

// Replaces a store's whole content in one transaction.
export async function store_replace(store, entries) {
  const db = await open_db();
  const tx = db.transaction(store, 'readwrite');
  const os = tx.objectStore(store);
  os.clear();
  for (const [k, v] of entries) os.put(v, k);
  return done(tx);
}

export async function store_clear(store) {
  return store_replace(store, []);
}

// Asks the browser not to evict the page's data under storage pressure.
export async function store_persist() {
  try {
    if (navigator.storage && navigator.storage.persist) return await navigator.storage.persist();
  } catch (e) {
    // not granted: the data stays, only without the promise
  }
  return false;
}

// The page's files have one writer: the first tab of the page holds the lock
// while it lives. Resolves true in that tab, false in any other, which is
// told through on_free() once the writer has gone. Without Web Locks every
// tab writes.
export function store_take_writer(on_free) {
  if (!navigator.locks) return Promise.resolve(true);
  return new Promise((resolve) => {
    navigator.locks.request('zyntar94-writer', {ifAvailable: true}, (lock) => {
      resolve(lock !== null);
      if (lock) return new Promise(() => {}); // held until the page goes
      navigator.locks.request('zyntar94-writer', () => on_free()).catch(() => {});
      return null;
    }).catch(() => resolve(true));
  });
}
