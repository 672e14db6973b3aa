// Writes the page into the web folder: index.html with its files beside it
// (and sw.js, the service worker that keeps them for use offline), and
// rec2job.html, the same page in one file (its style, its script, the
// worker's code and the programs' WebAssembly inside it, base64), which works
// opened from disk.
//
//   node pack.mjs SOURCE_DIR WEB_DIR
import {createHash} from 'node:crypto';
import {copyFileSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';

const [source, web] = process.argv.slice(2);
const read = (dir, name) => readFileSync(join(dir, name));
for (const name of ['index.html', 'page.css', 'page.js', 'worker.js', 'manifest.webmanifest', 'icon.svg']) {
  copyFileSync(join(source, name), join(web, name));
}
// fflate, which makes the page's ZIP, from web/node_modules (npm ci).
copyFileSync(join(source, 'node_modules', 'fflate', 'umd', 'index.js'), join(web, 'fflate.js'));
// The sample the page offers to try.
copyFileSync(join(source, '..', 'examples', 'sample.rec'), join(web, 'sample.rec'));

const programs = ['rec2job', 'recdump', 'job2pdf'];
// The worker's code: the programs' JavaScript, then worker.js.
const worker = Buffer.concat([...programs.map((p) => read(web, `${p}.js`)), read(source, 'worker.js')].flatMap((b) => [b, Buffer.from('\n')]));
const embedded = {
  worker: worker.toString('base64'),
  wasm: Object.fromEntries(programs.map((p) => [p, read(web, `${p}.wasm`).toString('base64')])),
  sample: read(web, 'sample.rec').toString('base64'),
};
let html = read(source, 'index.html').toString();
// Replaced by functions: their text is taken as it is, without $ patterns.
html = html.replace('<link rel="stylesheet" href="page.css">', () => `<style>\n${read(source, 'page.css')}</style>`);
html = html.replace('<script src="fflate.js"></script>', () => `<script>\n${read(web, 'fflate.js')}</script>`);
html = html.replace('<script src="page.js"></script>', () =>
  `<script type="application/json" id="embedded">${JSON.stringify(embedded)}</script>\n` +
  `<script>\n${read(source, 'page.js').toString().replace(/<\/script/gi, '<\\/script')}</script>`);
// The page in one file is for disk, where no manifest loads: its icon is
// inside it.
html = html.replace('<link rel="manifest" href="manifest.webmanifest">\n', '');
html = html.replace('href="icon.svg"', () => `href="data:image/svg+xml;base64,${read(source, 'icon.svg').toString('base64')}"`);
writeFileSync(join(web, 'rec2job.html'), html);

// The service worker, named by a digest of the files it keeps.
const kept = ['index.html', 'page.css', 'page.js', 'worker.js', 'fflate.js', ...programs.flatMap((p) => [`${p}.js`, `${p}.wasm`]),
  'sample.rec', 'manifest.webmanifest', 'icon.svg'];
const digest = createHash('sha256');
for (const name of kept) digest.update(read(web, name));
writeFileSync(join(web, 'sw.js'), read(source, 'sw.js').toString().replace('@VERSION@', digest.digest('hex').slice(0, 16)));
