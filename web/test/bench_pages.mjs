// The page's viewer for bench/web: the time from choosing the sample to its
// first page drawn, and on a long stream (a job of more pages than are made
// at once) the time from pressing "next" to the next page drawn, when it was
// made ahead and when it was not (a page far away). Times are the page's
// own, from the press to the page's image loaded. Prints one JSON line.
//
//   node bench_pages.mjs WEB_DIR RUNS LONG_STREAM
import {resolve} from 'node:path';


import {serveAndLaunch} from './serve.mjs';

const [webDir, runsText, stream] = process.argv.slice(2);
const runs = Number(runsText);
const {server, browser} = await serveAndLaunch(resolve(webDir));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
// Clicks `what` (a selector) or enters it as the page number, and resolves
// to the ms until page `want` is drawn.
const press = (page, what, want) => page.evaluate(([what, want]) => new Promise((done) => {
  const start = performance.now();
  const seen = () => document.body.dataset.shownPage === want;
  new MutationObserver((_, o) => {
    if (seen()) {
      o.disconnect();
      done(performance.now() - start);
    }
  }).observe(document.body, {attributes: true});
  if (what.startsWith('#')) {
    document.querySelector(what).click();
  } else {
    const n = document.getElementById('page-number');
    n.value = what;
    n.dispatchEvent(new Event('change'));
  }
}), [what, want]);
try {
  const first = [];
  for (let i = 0; i < runs; ++i) {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
    await page.waitForFunction(() => document.body.dataset.ready === 'yes');
    first.push(await press(page, '#sample', '1'));
    await page.close();
  }
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.waitForFunction(() => document.body.dataset.ready === 'yes');
  await page.setInputFiles('#files', stream);
  await page.waitForFunction(() => document.body.dataset.shownPage === '1', null, {timeout: 600000});
  const pages = Number((await page.textContent('#page-count')).replace(/\D/g, ''));
  const far = [];
  const ahead = [];
  for (let i = 0; i < runs; ++i) {
    // A page far from the last: none of its neighbours is made.
    const n = Math.floor((pages * (i + 1)) / (runs + 2));
    far.push(await press(page, String(n), String(n)));
    // The next ones, once made ahead.
    for (let k = 1; k <= 3; ++k) {
      await page.waitForFunction((k) => document.querySelector(`.sheet[data-page="${k}"] img`).hasAttribute('src') &&
        document.body.dataset.busy === 'no', String(n + k), {timeout: 600000});
      ahead.push(await press(page, '#next', String(n + k)));
    }
  }
  console.log(JSON.stringify({firstMs: median(first), pages, farMs: median(far), aheadMs: median(ahead)}));
} finally {
  await browser.close();
  server.close();
}
