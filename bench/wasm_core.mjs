// CPU time per frame of the WebAssembly module (scripts/build-web.sh) in
// node, the stand-in in play, and the site's payload, gzipped.
//
//   node bench/wasm_core.mjs STANDIN.EXE SITE[:ENGINE]...
//       (default SITE: build-web/site (exec) and build-web-standin/site (static))
//
// Each site's module plays the stand-in with Right and Space (fire) pressed
// and let go in a fixed pattern; after 300 frames of warming up, the CPU time
// (user + system, process.cpuUsage) of five runs of 1,000 frames each is
// divided by the frames: the best and the median are printed. Targets: the
// executor at most 1 ms a frame, the translation built in at most 0.6 ms (a
// frame lasts 14.3 ms). Run it pinned to one core (taskset -c 1) on a quiet
// machine; figures taken minutes apart say little.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const top = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const [exe, ...sites] = process.argv.slice(2);
if (!exe) {
    console.error('usage: node bench/wasm_core.mjs STANDIN.EXE [SITE[:ENGINE]...]');
    process.exit(2);
}
const runs = sites.length
    ? sites
    : [path.join(top, 'build-web/site') + ':exec', path.join(top, 'build-web-standin/site') + ':static'];

// As a server would send them: gzip -9 (node's own zlib packs less tightly).
const gzipSize = (file) => execFileSync('gzip', ['-9', '-c', file], { maxBuffer: 1 << 26 }).length;

function payload(site) {
    let raw = 0,
        gz = 0;
    const lines = [];
    for (const f of fs.readdirSync(site)) {
        const p = path.join(site, f);
        if (!fs.statSync(p).isFile()) continue;
        const r = fs.statSync(p).size,
            g = gzipSize(p);
        raw += r;
        gz += g;
        if (/^zyntar94\.(js|wasm)$/.test(f)) lines.push(`  ${f}: ${r} bytes, ${g} gzipped`);
    }
    lines.push(`  the site in all: ${raw} bytes, ${gz} gzipped (${(gz / 1024).toFixed(0)} KiB)`);
    return lines.join('\n');
}

async function perFrame(site, engine) {
    const create = require(path.join(site, 'zyntar94.js'));
    const zy = await create({ print: () => {} });
    for (const f of fs.readdirSync(path.dirname(exe)))
        zy.FS.writeFile('/game/' + f, fs.readFileSync(path.join(path.dirname(exe), f)));
    zy.FS.writeFile('/game/ZYNTAR.EXE', fs.readFileSync(exe));
    if (!zy.ccall('zy_load_game', 'number', ['string', 'number'], ['/game/ZYNTAR.EXE', engine === 'static' ? 1 : 2]))
        throw new Error(zy.UTF8ToString(zy._zy_message()));
    let f = 0;
    const frame = () => {
        if (f % 40 === 0) zy._zy_key(275, 1);
        if (f % 40 === 25) zy._zy_key(275, 0);
        if (f % 9 === 0) zy._zy_key(32, 1);
        if (f % 9 === 4) zy._zy_key(32, 0);
        f++;
        if (!zy._zy_run_frame()) throw new Error('the program ended');
    };
    for (let i = 0; i < 300; i++) frame();
    const ms = [];
    for (let r = 0; r < 5; r++) {
        const t = process.cpuUsage();
        for (let i = 0; i < 1000; i++) frame();
        const d = process.cpuUsage(t);
        ms.push((d.user + d.system) / 1000 / 1000);
    }
    ms.sort((a, b) => a - b);
    return { best: ms[0], median: ms[2], translated: zy._zy_has_translation() };
}

for (const run of runs) {
    const [where, engine = 'exec'] = run.split(':');
    const site = path.resolve(where);
    if (!fs.existsSync(path.join(site, 'zyntar94.js'))) {
        console.log(`${site}: no module (scripts/build-web.sh builds it)`);
        continue;
    }
    const r = await perFrame(site, engine);
    const target = engine === 'static' ? 0.6 : 1.0;
    console.log(`${site} (${engine}${r.translated ? ', translation built in' : ''}):`);
    console.log(
        `  CPU per frame in play: best ${r.best.toFixed(3)} ms, median ${r.median.toFixed(3)} ms (target <= ${target} ms)`,
    );
    console.log(payload(site));
}
