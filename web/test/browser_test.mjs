// The page in headless Chromium, served over HTTP on 127.0.0.1 (index.html)
// and opened from disk (rec2job.html, the page in one file): files go in
// through the file input, the downloads come out, and they must be the bytes
// that the native programs write. No request may leave the page once it has
// loaded.
//
//   node browser_test.mjs WEB_DIR SOURCE_DIR NATIVE_DIR
//
// NATIVE_DIR is a native build (build/release) with rec2job, recdump and
// job2pdf. CHROMIUM names the browser (default /usr/bin/chromium).
import {execFileSync, spawnSync} from 'node:child_process';
import {existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';

import {unzipSync} from 'fflate';


import {serve} from './serve.mjs';

const {chromium} = await import('playwright-core').catch(() => {
  console.log('playwright-core is missing: npm ci in web/');
  process.exit(1);
});

const [webDir, sourceDir, nativeDir] = process.argv.slice(2).map((a) => resolve(a));
const native = {
  rec2job: join(nativeDir, 'rec2job'),
  recdump: join(nativeDir, 'recdump', 'recdump'),
  job2pdf: join(nativeDir, 'job2pdf', 'job2pdf'),
};
for (const program of Object.values(native)) {
  if (!existsSync(program)) {
    console.log(`${program} is missing: the native programs come from make build`);
    process.exit(1);
  }
}
const EPOCH = '1700000000';
const work = mkdtempSync(join(tmpdir(), 'rec2job-web-'));

let passed = 0;
let failed = 0;
function check(name, ok, detail = '') {
  if (ok) {
    ++passed;
    console.log(`ok: ${name}`);
  } else {
    ++failed;
    console.log(`FAILED: ${name}${detail ? `\n  ${detail}` : ''}`);
  }
}
function same(name, got, want) {
  const g = Buffer.from(got);
  const w = Buffer.from(want);
  let at = 0;
  while (at < g.length && at < w.length && g[at] === w[at]) ++at;
  check(name, g.equals(w), `${g.length} bytes, wanted ${w.length}; first difference at byte ${at}`);
}

// The native program's standard output and error, run in `work`.
function runNative(program, args, env = {}) {
  const r = spawnSync(native[program], args, {cwd: work, env: {...process.env, ...env}, maxBuffer: 1 << 30});
  return {status: r.status, out: r.stdout, err: r.stderr};
}

// The inputs: the bundled sample, and a run of several streams with what
// carries from file to file: a band end before the file's first band start,
// and records and fields cut short by the end of a file.
writeFileSync(join(work, 'sample.rec'), readFileSync(join(sourceDir, 'examples', 'sample.rec')));
const streams = {
  'A.DAT': Buffer.from('SS 00010IS 00003\x00\xff\x81LF IE FF DW XY IS 00002\x12\xabSS   -3 ', 'latin1'),
  'B.DAT': Buffer.from('IE IS 00002\x01\x02FF LF SS 0', 'latin1'),
  'C.DAT': Buffer.from('IE SS 00005IS 00001\x7fF', 'latin1'),
};
// A longer one, so that the run goes on over many reads: bands of every
// length up to 600 bytes, skips and page breaks, from a fixed seed.
{
  let seed = 12345;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  const parts = [];
  for (let i = 0; i < 4000; ++i) {
    const r = next() % 10;
    if (r < 5) {
      const n = next() % 600;
      const band = Buffer.alloc(n);
      for (let j = 0; j < n; ++j) band[j] = next() & 0xff;
      parts.push(Buffer.from(`IS ${String(n).padStart(5, '0')}`), band);
    } else if (r < 7) {
      parts.push(Buffer.from(`SS ${String(next() % 200).padStart(5, ' ')}`));
    } else if (r < 8) {
      parts.push(Buffer.from(i % 40 === 0 ? 'FF ' : 'IE '));
    } else {
      parts.push(Buffer.from('LF '));
    }
  }
  streams['D.DAT'] = Buffer.concat(parts);
}
for (const [name, bytes] of Object.entries(streams)) writeFileSync(join(work, name), bytes);
// Some 9 MiB of the longer one over and over: the page reads a file of that
// size in pieces while rec2job runs, and bands lie across their bounds.
writeFileSync(join(work, 'BIG.DAT'), Buffer.concat(Array(Math.ceil((9 << 20) / streams['D.DAT'].length)).fill(streams['D.DAT'])));
{
  // 64 MiB of full bands, a page every 40.
  const line = Buffer.concat([Buffer.from('IS 04096'), Buffer.alloc(4096, 0x5a), Buffer.from('LF ')]);
  const page = Buffer.concat([...Array(40).fill(line), Buffer.from('FF ')]);
  writeFileSync(join(work, 'LONG.DAT'), Buffer.concat(Array(Math.ceil((64 << 20) / page.length)).fill(page)));
}
// More pages than the page renders at once: 1100, a band on page 1050.
writeFileSync(join(work, 'MANY.DAT'), Buffer.concat([Buffer.from('FF '.repeat(1049)), Buffer.from('SS 00100IS 00004\x0f\xf0\x81\x42', 'latin1'), Buffer.from('FF '.repeat(50))]));
// A band past the sheet's right edge: job2pdf warns, and that is no error.
writeFileSync(join(work, 'CLIP.DAT'), Buffer.concat([Buffer.from('SS 01980IS 00010'), Buffer.alloc(10, 0xff), Buffer.from('FF ')]));
// For the inspector: three pages of one band each, at places and of widths
// from a fixed seed, their first and last columns all black, so that the
// black dots of a page are its band's and their box is the band's.
{
  let seed = 777;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  const parts = [];
  for (let p = 0; p < 3; ++p) {
    parts.push(Buffer.from('LF '.repeat(5 + (next() % 60))), Buffer.from(`SS ${String(next() % 1500).padStart(5, '0')}`));
    const n = 2 + (next() % 300);
    const band = Buffer.alloc(n);
    for (let j = 0; j < n; ++j) band[j] = j === 0 || j === n - 1 ? 0xff : next() & 0xff;
    parts.push(Buffer.from(`IS ${String(n).padStart(5, '0')}`), band, Buffer.from('FF '));
  }
  writeFileSync(join(work, 'GEN.DAT'), Buffer.concat(parts));
}
// Not a stream: a text.
writeFileSync(join(work, 'NOTES.DAT'), 'Hello, this is a text and no stream.\n');
writeFileSync(join(work, 'bad.job'), 'sttjob c sttpage p a4 unitdef i trnsl 0 81840 setcp 0 0\r\nimage 0 0 30 30 2 -8 <12A>\r\n');

const sample = runNative('rec2job', ['sample.rec']);
writeFileSync(join(work, 'sample.job'), sample.out);
const samplePdf = runNative('job2pdf', ['-o', '-', 'sample.job'], {SOURCE_DATE_EPOCH: EPOCH});
const names = Object.keys(streams);
const several = runNative('rec2job', names);
writeFileSync(join(work, 'A.job'), several.out);
const severalPdf = runNative('job2pdf', ['-o', '-', 'A.job'], {SOURCE_DATE_EPOCH: EPOCH});
const bad = runNative('job2pdf', ['-o', '-', '--', 'bad.job']);
mkdirSync(join(work, '2'));
writeFileSync(join(work, '2', 'A.DAT'), streams['B.DAT']);
const twice = runNative('rec2job', ['A.DAT', '2/A.DAT']);
const big = runNative('rec2job', ['BIG.DAT', 'A.DAT']);
writeFileSync(join(work, 'MANY.job'), runNative('rec2job', ['MANY.DAT']).out);
const summary = runNative('recdump', ['--summary', '--', 'sample.rec']);
const long = runNative('rec2job', ['LONG.DAT']);
writeFileSync(join(work, 'CLIP.job'), runNative('rec2job', ['CLIP.DAT']).out);
const clip = runNative('job2pdf', ['-o', '-', 'CLIP.job']);

writeFileSync(join(work, 'GEN.job'), runNative('rec2job', ['GEN.DAT']).out);
execFileSync(native.job2pdf, ['--png', join(work, 'gen-%d.png'), 'GEN.job'], {cwd: work});
const genBands = runNative('recdump', ['--json', 'GEN.DAT']).out.toString().trim().split('\n').map((l) => JSON.parse(l))
  .filter((r) => r.code === 'IS');

// A form of two pages, a grey box and a rule on each in other places, as a
// hand-made PDF; native job2pdf draws the sample on it with a rule and an
// offset, which the page's inputs give too.
function pdfOf(contents) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>',
    `<< /Type /Pages /Kids [${contents.map((_, i) => `${3 + 2 * i} 0 R`).join(' ')}] /Count ${contents.length} >>`];
  for (const c of contents) {
    objects.push(`<< /Type /Page /Parent 2 0 R /Resources << >> /MediaBox [0 0 595.2 841.8] /Contents ${objects.length + 2} 0 R >>`,
      `<< /Length ${c.length} >>\nstream\n${c}\nendstream`);
  }
  let pdf = '%PDF-1.4\n';
  const offsets = objects.map((o, i) => {
    const at = pdf.length;
    pdf += `${i + 1} 0 obj\n${o}\nendobj\n`;
    return at;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) pdf += `${String(at).padStart(10, '0')} 00000 n \n`;
  return `${pdf}trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
}
writeFileSync(join(work, 'form.pdf'), pdfOf(['0.5 g 60 600 120 120 re f 0 G 2 w 50 50 m 545 50 l S',
  '0.5 g 300 300 120 120 re f 0 G 2 w 50 790 m 545 790 l S']));
const FORM_RULE = '2,1';
const FORM_OFFSET = '1.5,-2';
const formPdf = runNative('job2pdf', ['-o', '-', '--form', 'form.pdf', '--form-pages', FORM_RULE, '--offset', FORM_OFFSET,
  'sample.job'], {SOURCE_DATE_EPOCH: EPOCH});

const server = await serve(webDir);
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox'],
});

async function download(page, name) {
  const link = page.locator(`#downloads a[download="${name}"]`);
  if ((await link.count()) === 0) return null;
  const [d] = await Promise.all([page.waitForEvent('download'), link.click()]);
  return readFileSync(await d.path());
}

async function give(page, files) {
  await page.setInputFiles('#files', files.map((f) => join(work, f)));
  await page.waitForFunction(() => document.body.dataset.busy === 'no', null, {timeout: 120000});
}

// The RGBA pixels of the shown page, and of the native PNG decoded by the
// same browser.
async function pixels(page, png) {
  return page.evaluate(async (b64) => {
    const draw = (img) => {
      const c = document.createElement('canvas');
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return {w: c.width, h: c.height, data: Array.from(g.getImageData(0, 0, c.width, c.height).data)};
    };
    const shown = document.querySelector('.sheet.current img');
    await shown.decode();
    const want = new Image();
    want.src = `data:image/png;base64,${b64}`;
    await want.decode();
    const a = draw(shown);
    const b = draw(want);
    let differ = a.data.length === b.data.length ? 0 : -1;
    if (differ === 0) for (let i = 0; i < a.data.length; ++i) if (a.data[i] !== b.data[i]) ++differ;
    return {shown: [a.w, a.h], want: [b.w, b.h], differ};
  }, png.toString('base64'));
}

async function session(how, url) {
  // WEB_TEST_ONLY=http or file runs one of the two sessions.
  if (process.env.WEB_TEST_ONLY && process.env.WEB_TEST_ONLY !== how) return;
  const context = await browser.newContext({acceptDownloads: true});
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready === 'yes', null, {timeout: 30000});
  // Served, the page first keeps its files for use offline.
  if (how === 'http') await page.waitForFunction(() => document.body.dataset.offline === 'yes', null, {timeout: 30000});
  // From here on nothing may go out: blob: and data: URLs stay in the page.
  const requests = [];
  context.on('request', (r) => {
    if (!/^(blob|data):/.test(r.url())) requests.push(r.url());
  });

  await page.click('#sample');
  await page.waitForFunction(() => document.body.dataset.busy === 'no' && !document.getElementById('result').hidden);
  same(`${how}: the sample offered is the bundled one`, (await download(page, 'sample.job')) || [], sample.out);
  await give(page, ['sample.rec']);
  same(`${how}: sample.job is rec2job's job`, (await download(page, 'sample.job')) || [], sample.out);
  same(`${how}: sample.log is rec2job's log`, (await download(page, 'sample.log')) || [], sample.err);
  same(`${how}: sample.pdf is job2pdf's PDF`, (await download(page, 'sample.pdf')) || [], samplePdf.out);

  // A form, given among the files, with its rule and offset: job2pdf's PDF
  // on that form. No form again: the plain PDF.
  await page.fill('#form-pages', FORM_RULE);
  await page.fill('#form-offset', FORM_OFFSET);
  // Changed with a form chosen, they draw the pages again: done before.
  await page.locator('#form-offset').blur();
  await give(page, ['form.pdf', 'sample.rec']);
  check(`${how}: a PDF among the files is the form`, (await page.textContent('#form-name')) === 'form.pdf' &&
    formPdf.status === 0 && (await page.isVisible('#form-clear')));
  same(`${how}: sample.pdf on a form is job2pdf's with --form`, (await download(page, 'sample.pdf')) || [], formPdf.out);
  await page.click('#form-clear');
  await page.waitForFunction(() => document.body.dataset.busy === 'no', null, {timeout: 120000});
  same(`${how}: no form: job2pdf's PDF again`, (await download(page, 'sample.pdf')) || [], samplePdf.out);
  // The form's own chooser draws the files shown on it.
  await page.setInputFiles('#form', join(work, 'form.pdf'));
  await page.waitForFunction(() => document.body.dataset.busy === 'no', null, {timeout: 120000});
  same(`${how}: a form chosen redraws the pages on it`, (await download(page, 'sample.pdf')) || [], formPdf.out);
  await page.click('#form-clear');
  await page.waitForFunction(() => document.body.dataset.busy === 'no', null, {timeout: 120000});
  await page.fill('#form-pages', '');
  await page.fill('#form-offset', '');
  await page.locator('#form-offset').blur();
  const count = await page.textContent('#page-count');
  check(`${how}: the page count`, count === `of ${(sample.err.toString().match(/\[/g) || []).length}`, count);
  await page.waitForFunction(() => document.body.dataset.shownPage === '1');
  const dpi = await page.evaluate(() => document.querySelector('.sheet.current img').naturalWidth);
  const png = join(work, 'page-%d.png');
  const d = Math.round((dpi * 254) / 2100);  // A4 is 210 mm wide
  execFileSync(native.job2pdf, ['--png', png, '--dpi', String(d), 'sample.job'], {cwd: work});
  const p = await pixels(page, readFileSync(join(work, 'page-1.png')));
  check(`${how}: page 1 shows job2pdf's pixels at ${d} dpi`, p.differ === 0,
        `shown ${p.shown}, native ${p.want}, ${p.differ} values differ`);
  const pngText = await page.textContent('#page-png');
  check(`${how}: "Page as PNG" says its resolution`, pngText === `Page 1 as PNG, ${d} dpi`, pngText);
  {
    // job2pdf's own dots: the page at 240 dpi, made when asked for.
    const [got] = await Promise.all([page.waitForEvent('download'), page.click('#page-full')]);
    execFileSync(native.job2pdf, ['--pages', '1', '--png', png, 'sample.job'], {cwd: work});
    same(`${how}: the page at 240 dpi is job2pdf's PNG`, readFileSync(await got.path()), readFileSync(join(work, 'page-1.png')));
    check(`${how}: and is named so`, got.suggestedFilename() === 'sample-page1-240dpi.png', got.suggestedFilename());
  }
  // Fit width, fit page and zoom, by button and key.
  {
    const box = () => page.evaluate(() => {
      const s = document.querySelector('.sheet.current').getBoundingClientRect();
      const v = document.getElementById('sheets');
      return {w: s.width, h: s.height, vw: v.clientWidth, vh: v.clientHeight, zoom: document.getElementById('zoom-level').textContent};
    });
    const wide = await box();
    check(`${how}: the page fits the width`, Math.abs(wide.w - (wide.vw - 16)) <= 1, JSON.stringify(wide));
    await page.click('#fit-page');
    const whole = await box();
    check(`${how}: fit page shows the whole page`, whole.h <= whole.vh - 16 + 1 && whole.w < wide.w, JSON.stringify(whole));
    await page.click('#zoom-in');
    await page.keyboard.press('+');
    const bigger = await box();
    check(`${how}: zoom in, by button and key`, Math.abs(bigger.w - whole.w * 1.25 * 1.25) <= 2 &&
          parseInt(bigger.zoom, 10) > parseInt(whole.zoom, 10), `${JSON.stringify(bigger)} after ${JSON.stringify(whole)}`);
    await page.keyboard.press('w');
    check(`${how}: and W fits the width again`, Math.abs((await box()).w - wide.w) <= 1);
  }
  // The thumbnails: each shows its page, and takes there.
  await page.click('#thumbs button[data-page="2"]');
  check(`${how}: a thumbnail takes to its page`, (await page.inputValue('#page-number')) === '2');
  check(`${how}: and shows it`, await page.evaluate(() =>
    document.querySelector('#thumbs button[data-page="2"] img').src === document.querySelector('.sheet[data-page="2"] img').src));
  await page.click('#previous');
  await page.click('#next');
  check(`${how}: the next page`, (await page.inputValue('#page-number')) === '2');
  // At the last page the button keeps the focus, and the keys go on working.
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
  check(`${how}: at the last page the focus stays on the button`,
        (await page.evaluate(() => document.activeElement.id)) === 'next');
  await page.keyboard.press('ArrowLeft');
  check(`${how}: and the arrow keys still turn the pages`, (await page.inputValue('#page-number')) === '1');
  for (let i = 0; i < 2; ++i) {
    await page.click('#summary');
    await page.waitForFunction(() => document.body.dataset.busy === 'no' && !document.getElementById('dump').hidden);
  }
  check(`${how}: recdump --summary`, (await page.textContent('#dump')) === summary.out.toString() + summary.err.toString());
  check(`${how}: one link for the summary however often it is made`,
        (await page.locator('#downloads a[download="sample.summary.txt"]').count()) === 1);

  // What to make: the job and log alone, or with the pages as job2pdf's
  // 240-dpi PNGs; each output with its size, the times, one ZIP of all.
  const linked = () => page.evaluate(() => [...document.querySelectorAll('#downloads a')].map((a) => a.download).join(' '));
  const zipped = async () => {
    const [got] = await Promise.all([page.waitForEvent('download'), page.click('#zip')]);
    return {name: got.suggestedFilename(), files: unzipSync(readFileSync(await got.path()))};
  };
  await page.check('input[name="make"][value="job"]');
  await give(page, ['sample.rec']);
  check(`${how}: the job alone: the job and log, no PDF, no pages`, (await linked()) === 'sample.job sample.log' &&
        (await page.isHidden('#pages')), await linked());
  same(`${how}: and the job is rec2job's`, (await download(page, 'sample.job')) || [], sample.out);
  const times = await page.textContent('#times');
  check(`${how}: the time rec2job took`, /^rec2job took \d+\.\d\d s\.$/.test(times), times);
  await page.check('input[name="make"][value="png"]');
  await give(page, ['sample.rec']);
  execFileSync(native.job2pdf, ['--png', join(work, 'full-%d.png'), 'sample.job'], {cwd: work});
  {
    const z = await zipped();
    check(`${how}: the pages as PNG: no PDF, one ZIP`, (await linked()) === 'sample.job sample.log' && z.name === 'sample.zip' &&
          Object.keys(z.files).join(' ') === 'sample.job sample.log sample-page1.png sample-page2.png', Object.keys(z.files).join(' '));
    same(`${how}: the ZIP's job is rec2job's`, z.files['sample.job'] || [], sample.out);
    same(`${how}: its log`, z.files['sample.log'] || [], sample.err);
    for (const n of [1, 2]) same(`${how}: its page ${n} is job2pdf's 240-dpi PNG`, z.files[`sample-page${n}.png`] || [], readFileSync(join(work, `full-${n}.png`)));
    const label = await page.textContent('#page-png');
    check(`${how}: and the pages shown are those`, label === 'Page 1 as PNG, 240 dpi' && (await page.isHidden('#page-full')), label);
  }
  await page.check('input[name="make"][value="pdf"]');
  await give(page, ['sample.rec']);
  {
    const z = await zipped();
    check(`${how}: the job and PDF: one ZIP of the three`, Object.keys(z.files).join(' ') === 'sample.job sample.log sample.pdf',
          Object.keys(z.files).join(' '));
    same(`${how}: the ZIP's PDF is job2pdf's`, z.files['sample.pdf'] || [], samplePdf.out);
    const size = await page.textContent('#downloads a[download="sample.job"] .size');
    check(`${how}: each output with its size`, size.trim() === `${Math.round(sample.out.length / 1024)} KiB`, size);
    const t = await page.textContent('#times');
    check(`${how}: and the times`, /^rec2job took \d+\.\d\d s, job2pdf \d+\.\d\d s for 2 pages\.$/.test(t), t);
  }
  await page.click('#start-over');
  check(`${how}: start over`, (await page.isHidden('#result')) && (await linked()) === '' &&
        (await page.textContent('#status')) === '' && (await page.evaluate(() => document.activeElement.id)) === 'files');

  // The inspector: a click on a band's mark outlines the band, whose box is
  // that of the black dots of job2pdf's 240-dpi page; a click on white names
  // no record; a band chosen in the listing is outlined on its page.
  await give(page, ['GEN.DAT']);
  await page.click('#fit-page');
  const inked = (n) => page.evaluate(async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    const box = {left: c.width, top: c.height, right: -1, bottom: -1};
    for (let y = 0; y < c.height; ++y) {
      for (let x = 0; x < c.width; ++x) {
        if (d[(y * c.width + x) * 4] >= 128) continue;
        box.left = Math.min(box.left, x);
        box.right = Math.max(box.right, x + 1);
        box.top = Math.min(box.top, y);
        box.bottom = Math.max(box.bottom, y + 1);
      }
    }
    return box;
  }, readFileSync(join(work, `gen-${n}.png`)).toString('base64'));
  // Clicks at dot (x, y) of page n, as job2pdf's PNG numbers its pixels.
  const clickDot = async (n, x, y) => {
    await page.evaluate(() => delete document.body.dataset.inspected);
    const r = await page.evaluate((n) => {
      const img = document.querySelector(`.sheet[data-page="${n}"] img`);
      img.scrollIntoView();
      const r = img.getBoundingClientRect();
      return {left: r.left, top: r.top, width: r.width, height: r.height};
    }, n);
    await page.mouse.click(r.left + ((x + 0.5) * r.width) / 1984, r.top + ((y + 0.5) * r.height) / 2806);
    await page.waitForFunction(() => document.body.dataset.inspected, null, {timeout: 60000});
  };
  const outline = (n) => page.evaluate((n) => {
    const o = document.querySelector(`.sheet[data-page="${n}"] .outline.primary`);
    return o ? Object.fromEntries(Object.entries(o.dataset).map(([k, v]) => [k, Number(v)])) : null;
  }, n);
  const boxed = (o, ink) => o !== null && o.left === ink.left && o.top === ink.top && o.left + o.width === ink.right &&
    o.top + o.rows === ink.bottom;
  for (let n = 1; n <= 3; ++n) {
    const ink = await inked(n);
    // Typed and entered, as a person would: a change made by hand only
    // would come again when the field loses the focus.
    await page.fill('#page-number', String(n));
    await page.press('#page-number', 'Enter');
    await page.waitForFunction((n) => document.body.dataset.shownPage === n, String(n));
    await clickDot(n, Math.floor((ink.left + ink.right) / 2), ink.top + 4);
    const o = await outline(n);
    check(`${how}: a click on page ${n}'s band outlines job2pdf's black dots`, boxed(o, ink),
          `${JSON.stringify(o)} for ink ${JSON.stringify(ink)}`);
    const told = await page.textContent('#inspected');
    check(`${how}: and names its record`, told.includes(`IS at offset ${genBands[n - 1].offset} of GEN.DAT`), told);
  }
  const record = await page.textContent('#record');
  check(`${how}: the record's field, pens, bytes and listing line`,
        record.includes(`"${genBands[2].field}"`) && record.includes(`pen after${genBands[2].x} ${genBands[2].y}`) &&
        record.includes('pen before') && record.includes('49 53 20 | ') &&
        (await page.textContent('#context .hit')).trimStart().startsWith(`${genBands[2].offset}  IS`), record);
  await clickDot(3, 1900, 2700);
  check(`${how}: a click on white names no record`, (await page.textContent('#inspected')).endsWith('no record of a band covers it.') &&
        (await page.locator('.outline').count()) === 0, await page.textContent('#inspected'));
  await page.click('#listing');
  await page.waitForFunction(() => document.body.dataset.busy === 'no' && !document.getElementById('dump').hidden);
  {
    const at = await page.evaluate((offset) => {
      const pre = document.getElementById('dump');
      const text = pre.firstChild.textContent;
      const start = text.search(new RegExp(`^\\s*${offset}  IS`, 'm'));
      const range = document.createRange();
      range.setStart(pre.firstChild, start + 8);
      range.setEnd(pre.firstChild, start + 10);
      pre.scrollTop = 0;
      range.startContainer.parentElement.scrollIntoView();
      const r = range.getBoundingClientRect();
      return {x: r.left + r.width / 2, y: r.top + r.height / 2};
    }, genBands[1].offset);
    await page.evaluate(() => delete document.body.dataset.inspected);
    await page.mouse.click(at.x, at.y);
    await page.waitForFunction(() => document.body.dataset.inspected, null, {timeout: 60000});
    check(`${how}: a band chosen in the listing takes to its page`, (await page.inputValue('#page-number')) === '2');
    const o = await outline(2);
    const ink = await inked(2);
    check(`${how}: and outlines its dots`, boxed(o, ink), `${JSON.stringify(o)} for ink ${JSON.stringify(ink)}`);
  }

  await give(page, names);
  same(`${how}: several streams, one job`, (await download(page, 'A.job')) || [], several.out);
  same(`${how}: several streams, one log`, (await download(page, 'A.log')) || [], several.err);
  same(`${how}: several streams, one PDF`, (await download(page, 'A.pdf')) || [], severalPdf.out);

  await give(page, ['BIG.DAT', 'A.DAT']);
  same(`${how}: a stream read in pieces, then another`, (await download(page, 'BIG.job')) || [], big.out);
  same(`${how}: and their log`, (await download(page, 'BIG.log')) || [], big.err);

  // A long job's pages are made as they are shown.
  await give(page, ['MANY.DAT']);
  const shownPage = async (n) => {
    await page.fill('#page-number', String(n));
    await page.dispatchEvent('#page-number', 'change');
    await page.waitForFunction((n) => document.body.dataset.shownPage === n, String(n), {timeout: 60000});
  };
  const made = (n) => page.evaluate((n) => document.querySelector(`.sheet[data-page="${n}"] img`).hasAttribute('src'), n);
  await page.waitForFunction(() => document.body.dataset.shownPage === '1', null, {timeout: 60000});
  // Three quick presses move three pages, while the pages are being made.
  await page.focus('#next');
  for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowRight');
  check(`${how}: three quick presses move three pages`, (await page.inputValue('#page-number')) === '4');
  await page.waitForFunction(() => document.body.dataset.shownPage === '4', null, {timeout: 60000});
  await page.keyboard.press('End');
  check(`${how}: End goes to the last page`, (await page.inputValue('#page-number')) === '1100');
  await page.keyboard.press('Home');
  check(`${how}: Home to the first`, (await page.inputValue('#page-number')) === '1');
  await page.waitForFunction(() => document.body.dataset.shownPage === '1', null, {timeout: 60000});
  // Scrolled by hand, the page at the top is the shown one, and is made.
  await page.evaluate(() => {
    const v = document.getElementById('sheets');
    v.scrollTop = document.querySelector('.sheet[data-page="30"]').offsetTop;
  });
  await page.waitForFunction(() => document.body.dataset.shownPage === '30', null, {timeout: 60000});
  check(`${how}: scrolling shows the pages scrolled to`, (await page.inputValue('#page-number')) === '30');
  await shownPage(1050);
  execFileSync(native.job2pdf, ['--pages', '1050', '--png', png, '--dpi', String(d), 'MANY.job'], {cwd: work});
  const many = await pixels(page, readFileSync(join(work, 'page-1050.png')));
  check(`${how}: page 1050 of 1100, made as it is shown, is job2pdf's`, many.differ === 0,
        `shown ${many.shown}, native ${many.want}, ${many.differ} values differ`);
  // The next pages are made ahead: the next one is there before it is asked for.
  await page.waitForFunction(() => document.querySelector('.sheet[data-page="1051"] img').hasAttribute('src'),
                             null, {timeout: 60000});
  check(`${how}: the next page is made ahead`, await made(1051));
  await page.click('#next');
  await page.waitForFunction(() => document.body.dataset.shownPage === '1051', null, {timeout: 60000});
  check(`${how}: and the next`, (await page.inputValue('#page-number')) === '1051');
  // Cancelled while a page is being made: the worker that replaces the
  // cancelled one makes the next page asked for.
  await shownPage(700);
  await page.evaluate(async () => {
    document.getElementById('next').click();
    document.getElementById('page-number').value = '200';
    document.getElementById('page-number').dispatchEvent(new Event('change'));
    await new Promise((resolve) => setTimeout(resolve, 0));
    document.getElementById('cancel').click();
  });
  await page.waitForFunction(() => document.body.dataset.busy === 'no' && document.body.dataset.ready === 'yes',
                             null, {timeout: 60000});
  await shownPage(1049);
  check(`${how}: a page cancelled, the next one asked for is shown`, (await page.textContent('#messages')).trim() === '');

  // The same streams dropped anywhere on the page, then pasted.
  for (const way of ['dropped', 'pasted']) {
    await page.evaluate(([files, way]) => {
      const t = new DataTransfer();
      for (const [name, b64] of files) t.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name));
      document.getElementById('result').hidden = true;
      document.querySelector('h1').dispatchEvent(way === 'dropped'
        ? new DragEvent('drop', {dataTransfer: t, bubbles: true, cancelable: true})
        : new ClipboardEvent('paste', {clipboardData: t, bubbles: true, cancelable: true}));
    }, [names.map((n) => [n, streams[n].toString('base64')]), way]);
    await page.waitForFunction(() => document.body.dataset.busy === 'no' && !document.getElementById('result').hidden);
    same(`${how}: several streams ${way}, one job`, (await download(page, 'A.job')) || [], several.out);
  }

  // Two files of one name: the second is named by a folder of its own.
  await page.setInputFiles('#files', [
    {name: 'A.DAT', mimeType: 'application/octet-stream', buffer: streams['A.DAT']},
    {name: 'A.DAT', mimeType: 'application/octet-stream', buffer: streams['B.DAT']},
  ]);
  await page.waitForFunction(() => document.body.dataset.busy === 'no');
  same(`${how}: two files of one name`, (await download(page, 'A.log')) || [], twice.err);

  // Warnings are warnings: job2pdf's, and the core's word on what does not
  // look like a stream, or is a job among streams.
  await give(page, ['CLIP.DAT']);
  const warned = (await page.textContent('#warnings')).trim();
  check(`${how}: job2pdf's warning is a warning, not an error`, clip.status === 0 &&
        warned === clip.err.toString().trim() && (await page.isHidden('#messages')) &&
        (await page.textContent('#status')).startsWith('Done'), JSON.stringify(warned));
  await give(page, ['NOTES.DAT', 'sample.job']);
  const odd = (await page.textContent('#warnings')).split('\n');
  check(`${how}: a file that is not a stream is named, and a job among streams`,
        odd[0].startsWith('NOTES.DAT does not look like a command record stream (an unknown code at offset 0)') &&
        odd[1].startsWith('sample.job is a job, not a stream'), JSON.stringify(odd));
  await give(page, ['sample.rec']);
  check(`${how}: and a stream is not`, await page.isHidden('#warnings'));

  await give(page, ['bad.job']);
  const shown = (await page.textContent('#messages')).trim();
  check(`${how}: a bad job shows job2pdf's message`, bad.status === 1 && shown === bad.err.toString().trim(),
        JSON.stringify(shown));
  check(`${how}: and offers no PDF`, (await page.locator('#downloads a').count()) === 0);
  const failedStatus = await page.textContent('#status');
  check(`${how}: a render that fails says so, and shows no empty Result`,
        failedStatus.startsWith('Failed') && (await page.isHidden('#result')), failedStatus);

  // A long input: the progress bar moves, and Cancel stops the work and
  // leaves the page ready for the next files.
  await page.setInputFiles('#files', join(work, 'LONG.DAT'));
  await page.waitForFunction(() => document.getElementById('progress').value > 0, null, {timeout: 60000});
  check(`${how}: a long input shows its progress`, await page.isVisible('#busy'));
  await page.click('#cancel');
  await page.waitForFunction(() => document.body.dataset.busy === 'no');
  check(`${how}: Cancel stops it`, (await page.textContent('#status')) === 'Cancelled.');
  await page.waitForFunction(() => document.body.dataset.ready === 'yes', null, {timeout: 30000});
  // The same file chosen again starts again; cancelled while its pages are
  // drawn, the run keeps its job and log.
  await page.setInputFiles('#files', join(work, 'LONG.DAT'));
  await page.waitForFunction(() => / page [1-9][0-9]* of /.test(document.getElementById('progress-label').textContent),
                             null, {timeout: 60000});
  check(`${how}: the same file chosen again converts again`, await page.isVisible('#busy'));
  const told = await page.textContent('#progress-label');
  check(`${how}: the progress names its step and the pages drawn`, /^Drawing the pages \(step 2 of 2\): page \d+ of \d+/.test(told) &&
        (await page.evaluate(() => document.getElementById('progress').value)) > 0.5, told);
  check(`${how}: and the tab's title its share`, /^\d+% · rec2job$/.test(await page.title()), await page.title());
  await page.click('#cancel');
  await page.waitForFunction(() => document.body.dataset.busy === 'no');
  const kept = await page.textContent('#status');
  check(`${how}: cancelled while drawing, the job and log are kept`, kept.includes('job and log'), kept);
  same(`${how}: and the log is rec2job's`, (await download(page, 'LONG.log')) || [], long.err);
  await page.waitForFunction(() => document.body.dataset.ready === 'yes', null, {timeout: 30000});
  await give(page, ['sample.rec']);
  same(`${how}: and the next run converts`, (await download(page, 'sample.job')) || [], sample.out);

  // Files given while the page is busy wait for their turn.
  await page.setInputFiles('#files', join(work, 'LONG.DAT'));
  await page.waitForFunction(() => document.body.dataset.busy === 'yes');
  await page.setInputFiles('#files', join(work, 'sample.rec'));
  const queued = await page.textContent('#status');
  check(`${how}: files given while busy are told to wait`, queued.startsWith('sample.rec will follow'), queued);
  await page.click('#cancel');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Done: sample.rec', null, {timeout: 60000});
  same(`${how}: and are taken after`, (await download(page, 'sample.job')) || [], sample.out);
  check(`${how}: the title is the page's again`, (await page.title()) === 'rec2job');

  check(`${how}: no request after load`, requests.length === 0, requests.join(' '));
  check(`${how}: no page errors`, errors.length === 0, errors.join(' '));
  await context.close();
}

// index.html opened from disk cannot load its programs: it says so, points
// to rec2job.html and takes no files.
async function fromDisk() {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(join(webDir, 'index.html')).href);
  check('file: index.html points to rec2job.html', (await page.isVisible('#from-file')) &&
        (await page.getAttribute('#from-file a', 'href')) === 'rec2job.html');
  check('file: index.html takes no files', await page.isDisabled('#files'));
  await page.close();
}

// Installable, and offline once served: the manifest names the page and its
// icon; with the server gone and the network off, the page opens again and
// converts the sample.
async function offline() {
  const own = await serve(webDir);
  const context = await browser.newContext({acceptDownloads: true});
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`http://127.0.0.1:${own.address().port}/index.html?SOURCE_DATE_EPOCH=${EPOCH}`);
  await page.waitForFunction(() => document.body.dataset.ready === 'yes' && document.body.dataset.offline === 'yes' &&
    navigator.serviceWorker.controller !== null, null, {timeout: 30000});
  const manifest = await page.evaluate(async () => {
    const m = await (await fetch(document.querySelector('link[rel="manifest"]').href)).json();
    const icon = await fetch(new URL(m.icons[0].src, location.href));
    return {...m, iconType: icon.headers.get('content-type'), iconOk: icon.ok};
  });
  check('offline: a manifest with a name, a start and an icon', manifest.short_name === 'rec2job' &&
        manifest.start_url === './index.html' && manifest.display === 'standalone' && manifest.iconOk &&
        manifest.iconType === 'image/svg+xml', JSON.stringify(manifest));
  own.closeAllConnections();
  await new Promise((resolve) => own.close(resolve));
  await context.setOffline(true);
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.ready === 'yes', null, {timeout: 30000});
  await page.click('#sample');
  await page.waitForFunction(() => document.body.dataset.busy === 'no' && !document.getElementById('result').hidden,
                             null, {timeout: 60000});
  same('offline: the page opens again and converts the sample', (await download(page, 'sample.job')) || [], sample.out);
  same('offline: and its PDF is job2pdf\'s', (await download(page, 'sample.pdf')) || [], samplePdf.out);
  check('offline: no page errors', errors.length === 0, errors.join(' '));
  await context.close();
}

// On a phone: every control a finger's size, and no word of dropping.
async function phone(url) {
  const context = await browser.newContext({viewport: {width: 390, height: 844}, isMobile: true, hasTouch: true});
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready === 'yes', null, {timeout: 30000});
  await page.setInputFiles('#files', join(work, 'sample.rec'));
  await page.waitForFunction(() => document.body.dataset.busy === 'no' && !document.getElementById('result').hidden);
  const small = await page.evaluate(() => [...document.querySelectorAll('button, a, input, select')]
    .filter((e) => e.getClientRects().length > 0 && !e.closest('[hidden]'))
    .map((e) => [e.id || e.textContent.trim(), e.getBoundingClientRect()])
    .filter(([, r]) => r.width < 44 || r.height < 44)
    .map(([name, r]) => `${name} ${Math.round(r.width)}x${Math.round(r.height)}`));
  check('phone: every control at least 44 px', small.length === 0, small.join(', '));
  check('phone: no word of dropping', await page.isHidden('.pointer'));
  const wide = await page.evaluate(() => document.documentElement.scrollWidth);
  check('phone: nothing wider than the screen', wide <= 390, String(wide));
  await context.close();
}

try {
  await fromDisk();
  await phone(`http://127.0.0.1:${server.address().port}/index.html`);
  if (process.env.WEB_TEST_ONLY !== 'file') await offline();
  await session('http', `http://127.0.0.1:${server.address().port}/index.html?SOURCE_DATE_EPOCH=${EPOCH}`);
  await session('file', `${pathToFileURL(join(webDir, 'rec2job.html'))}?SOURCE_DATE_EPOCH=${EPOCH}`);
} finally {
  await browser.close();
  server.close();
  rmSync(work, {recursive: true, force: true});
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
