// The page's half of bench/web: converts each input in headless Chromium,
// median of RUNS, and prints one JSON line per input with the times that the
// worker measured (rec2job, then job2pdf on its job), where rec2job's time
// went (the run's median), the time the page takes to make the job a Blob
// when it is first downloaded, and the page count.
//
//   node bench.mjs WEB_DIR RUNS INPUT...
import {resolve} from 'node:path';


import {serveAndLaunch} from './serve.mjs';

const [webDir, runsText, ...inputs] = process.argv.slice(2);
const runs = Number(runsText);
// The dpi of the pages shown, fixed so that bench/web's native run can draw
// the same PNG pages (the page's own choice follows the screen).
const PAGE_DPI = 96;
const {server, browser} = await serveAndLaunch(resolve(webDir));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html?SOURCE_DATE_EPOCH=0&dpi=${PAGE_DPI}`);
  await page.waitForFunction(() => document.body.dataset.ready === 'yes');
  for (const input of inputs) {
    const convert = [];
    const render = [];
    const timings = [];
    const blob = [];
    let pages = 0;
    for (let i = 0; i < runs; ++i) {
      // Choosing the file that is chosen already changes nothing: the choice
      // is emptied first.
      await page.setInputFiles('#files', []);
      await page.setInputFiles('#files', input);
      await page.waitForFunction(() => document.body.dataset.busy === 'no', null, {timeout: 600000});
      const d = await page.evaluate(() => ({...document.body.dataset}));
      const messages = await page.textContent('#messages');
      if (!d.convertMs || (!d.renderMs && messages)) throw new Error(`${input}: ${messages}`);
      convert.push(Number(d.convertMs));
      render.push(Number(d.renderMs));
      timings.push(JSON.parse(d.timing).convert);
      // The job's link makes its Blob as it is about to be followed.
      blob.push(await page.evaluate(() => {
        const a = document.querySelector('#downloads a[download$=".job"]');
        const start = performance.now();
        a.dispatchEvent(new Event('focus'));
        return performance.now() - start;
      }));
      pages = Number((await page.textContent('#log')).split('[').length - 1);
    }
    const timing = timings.find((t) => t.runMs + t.fileMs === median(timings.map((u) => u.runMs + u.fileMs)));
    console.log(JSON.stringify({input, convertMs: median(convert), renderMs: median(render), ...timing, blobMs: median(blob), pages}));
  }
} finally {
  await browser.close();
  server.close();
}
