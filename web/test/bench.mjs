// The page's half of bench/web: converts each input in headless Chromium,
// median of RUNS, and prints one JSON line per input with the times that the
// worker measured (rec2job, then job2pdf on its job) and the page count.
//
//   node bench.mjs WEB_DIR RUNS INPUT...
import {resolve} from 'node:path';


import {serve} from './serve.mjs';

const {chromium} = await import('playwright-core').catch(() => {
  console.log('playwright-core is missing: npm ci in web/');
  process.exit(1);
});

const [webDir, runsText, ...inputs] = process.argv.slice(2);
const runs = Number(runsText);
const server = await serve(resolve(webDir));
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox'],
});
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html?SOURCE_DATE_EPOCH=0`);
  await page.waitForFunction(() => document.body.dataset.ready === 'yes');
  for (const input of inputs) {
    const convert = [];
    const render = [];
    let pages = 0;
    for (let i = 0; i < runs; ++i) {
      await page.setInputFiles('#files', input);
      await page.waitForFunction(() => document.body.dataset.busy === 'no', null, {timeout: 600000});
      const d = await page.evaluate(() => ({...document.body.dataset}));
      const messages = await page.textContent('#messages');
      if (!d.convertMs || (!d.renderMs && messages)) throw new Error(`${input}: ${messages}`);
      convert.push(Number(d.convertMs));
      render.push(Number(d.renderMs));
      pages = Number((await page.textContent('#log')).split('[').length - 1);
    }
    console.log(JSON.stringify({input, convertMs: median(convert), renderMs: median(render), pages}));
  }
} finally {
  await browser.close();
  server.close();
}
