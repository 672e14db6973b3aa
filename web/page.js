// The page: takes the files, hands them to the worker, shows what comes back.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);

  // The pages are shown at the screen's resolution, at most job2pdf's own
  // 240 dpi; ?dpi=N asks for another.
  const dpi = Number(params.get('dpi')) ||
    Math.max(1, Math.min(240, Math.round(96 * (window.devicePixelRatio || 1))));
  // Variables for the programs' environment: SOURCE_DATE_EPOCH fixes the
  // PDF's date, as it does for job2pdf on the command line.
  const env = {};
  if (params.has('SOURCE_DATE_EPOCH')) env.SOURCE_DATE_EPOCH = params.get('SOURCE_DATE_EPOCH');

  let worker = null;
  let ready = null;
  let pending = null;  // {resolve, reject} of the request under way
  let files = [];
  let urls = [];
  let images = [];  // the pages' PNGs (URLs), when the worker made them all
  let imageBlobs = [];  // and the PNGs themselves
  let pagesDpi = 0;  // the resolution of the pages shown
  let pageCount = 0;
  let onDemand = false;  // pages made one at a time, as they are shown
  let shownJobs = [];  // then the jobs they are made from, as Files
  let shownJob = null;  // or the job of the run, {data, name}, to make one from
  let form = null;  // the form chosen (a PDF File), drawn under the pages
  let shownForm = null;  // and what the run shown drew its pages on: {file, pages, offset}
  const cached = new Map();  // page index -> URL of the pages so made
  let shown = 0;

  const PROGRAMS = ['rec2job', 'recdump', 'job2pdf'];
  // {url, wasm, sample}: the worker's code as a Blob URL, the programs'
  // WebAssembly, the sample stream.
  let sources = null;

  // The worker's code and the programs: inside the page when it is the page in
  // one file, otherwise fetched once from beside it. Every worker, the ones
  // that replace a cancelled one too, is made from them: after load nothing
  // more is fetched.
  async function loadSources() {
    const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const e = document.getElementById('embedded');
    let code;
    let sample;  // the bundled sample stream
    const wasm = {};
    if (e) {
      const data = JSON.parse(e.textContent);
      for (const p of PROGRAMS) wasm[p] = bytes(data.wasm[p]);
      code = [new TextDecoder().decode(bytes(data.worker))];
      sample = bytes(data.sample);
    } else {
      const get = async (name) => {
        const r = await fetch(name);
        if (!r.ok) throw new Error(`${name}: ${r.status} ${r.statusText}`);
        return r;
      };
      code = [];
      for (const name of [...PROGRAMS.map((p) => `${p}.js`), 'worker.js']) code.push(await (await get(name)).text(), '\n');
      for (const p of PROGRAMS) wasm[p] = new Uint8Array(await (await get(`${p}.wasm`)).arrayBuffer());
      sample = new Uint8Array(await (await get('sample.rec')).arrayBuffer());
    }
    return {url: URL.createObjectURL(new Blob(code, {type: 'text/javascript'})), wasm, sample};
  }

  function startWorker() {
    document.body.dataset.ready = '';
    ready = (async () => {
      if (!sources) sources = await loadSources();
      worker = new Worker(sources.url);
      await new Promise((resolve, reject) => {
        worker.onmessage = (event) => {
          const m = event.data;
          if (m.type === 'ready') {
            resolve();
          } else if (m.type === 'progress') {
            showProgress(m);
          } else if (m.type === 'converted' || m.type === 'odd') {
            if (pending && pending.told) pending.told(m);
          } else if (m.type === 'failure') {
            if (pending) pending.reject(new Error(m.message));
            else reject(new Error(m.message));
            pending = null;
          } else if (m.type === 'result' && pending) {
            pending.resolve(m);
            pending = null;
          }
        };
        worker.onerror = (event) => {
          const error = new Error(event.message || 'the worker failed');
          if (pending) pending.reject(error);
          else reject(error);
          pending = null;
        };
        worker.postMessage({type: 'init', wasm: sources.wasm, env});
      });
    })();
    ready.then(() => {
      document.body.dataset.ready = 'yes';
    }, (e) => {
      $('files').disabled = true;
      showMessages(`The programs did not load: ${e.message}`);
    });
  }

  // Sends `message` to the worker: resolves to its result. `told` hears of
  // what comes before it: the files that do not look like streams, and the
  // job and log as soon as rec2job has made them.
  // Requests go one after another: one waits for the one before it.
  let line = Promise.resolve();
  function ask(message, told = null) {
    const answer = line.then(() => ready).then(() => new Promise((resolve, reject) => {
      pending = {resolve, reject, told};
      worker.postMessage(message);
    }));
    line = answer.catch(() => {});
    return answer;
  }

  // Stops what the worker does and starts another in its place.
  function stopWorker() {
    worker.terminate();
    if (pending) pending.reject(new Error('cancelled'));
    pending = null;
    startWorker();
  }

  // One bar for the whole run: a conversion is the first half of it and the
  // drawing of its pages the second. The time left is the time so far
  // stretched to the whole, once a little is done.
  let run = {phases: 1, started: 0};
  const TITLE = document.title;
  function showProgress(m) {
    const label = {convert: 'Converting', render: 'Drawing the pages', page: 'Drawing the page',
      dump: 'Listing the records'};
    const part = m.total > 0 ? Math.min(1, m.done / m.total) : 0;
    const first = m.what !== 'render' || run.phases === 1;
    const whole = run.phases === 1 ? part : first ? part / 2 : 0.5 + part / 2;
    let text = label[m.what] || 'Working';
    if (run.phases === 2) text += ` (step ${first ? 1 : 2} of 2)`;
    if (m.pagesDone !== undefined && m.pages > 0) text += `: page ${m.pagesDone} of ${m.pages}`;
    else text += `: ${Math.floor(part * 100)}%`;
    const elapsed = performance.now() - run.started;
    if (whole > 0.02 && elapsed > 1000) text += `, about ${seconds((elapsed * (1 - whole)) / whole)} left`;
    $('progress-label').textContent = text;
    $('progress').value = whole;
    document.title = `${Math.floor(whole * 100)}% · ${TITLE}`;
  }

  function seconds(ms) {
    const s = Math.max(1, Math.round(ms / 1000));
    return s < 90 ? `${s} s` : `${Math.round(s / 60)} min`;
  }

  function busy(on, phases = 1) {
    $('busy').hidden = !on;
    document.body.dataset.busy = on ? 'yes' : 'no';
    if (on) {
      run = {phases, started: performance.now()};
      $('progress').value = 0;
      $('progress-label').textContent = 'Working';
    } else {
      document.title = TITLE;
      // What came while the page was busy waits for its turn.
      if (waiting) {
        const next = waiting;
        waiting = null;
        setTimeout(() => take(next), 0);
      } else {
        setTimeout(schedule, 0);
      }
    }
  }

  // How long the programs took, and what they made.
  function showTimes(m) {
    const parts = [];
    if (m.convertMs !== undefined) parts.push(`rec2job took ${(m.convertMs / 1000).toFixed(2)} s`);
    if (m.renderMs !== undefined && m.render) {
      const pages = m.render.onDemand ? '' : ` for ${m.render.pages} page${m.render.pages === 1 ? '' : 's'}`;
      parts.push(`job2pdf ${(m.renderMs / 1000).toFixed(2)} s${pages}`);
    }
    $('times').textContent = parts.length ? `${parts.join(', ')}.` : '';
  }

  // Back to the start: what is under way stops, and what was made goes.
  function startOver() {
    waiting = null;
    if (document.body.dataset.busy === 'yes' || making) stopWorker();
    forget();
    files = [];
    showMessages('');
    showWarnings([]);
    status('');
    $('result').hidden = true;
    $('downloads').textContent = '';
    $('dump').hidden = true;
    $('dump').textContent = '';
    $('times').textContent = '';
    $('inspector').hidden = true;
    $('files').focus();
  }

  function showMessages(text) {
    $('messages').textContent = text;
    $('messages').hidden = text === '';
  }

  // Warnings: what is odd but not wrong (job2pdf's warnings, files that do
  // not look like streams), apart from the errors.
  function showWarnings(lines) {
    $('warnings').textContent = lines.join('\n');
    $('warnings').hidden = lines.length === 0;
  }

  function status(text) {
    $('status').textContent = text;
  }

  function forget() {
    for (const u of urls) URL.revokeObjectURL(u);
    urls = [];
    images = [];
    imageBlobs = [];
    outputs.clear();
    for (const u of cached.values()) URL.revokeObjectURL(u);
    cached.clear();
    pageCount = 0;
    onDemand = false;
    shownJobs = [];
    shownJob = null;
    ++generation;
    held = false;
    delete document.body.dataset.shownPage;
    $('sheets').textContent = '';
    $('thumbs').textContent = '';
  }

  // A link that downloads `data`, an output of the worker ({parts, size}) or a
  // Blob. An output becomes a Blob when the link is first followed.
  function link(data, name, type) {
    const a = document.createElement('a');
    a.download = name;
    a.textContent = name;
    const size = document.createElement('span');
    size.className = 'size';
    size.textContent = ` ${bytesText(data.size)}`;
    a.append(size);
    a.href = '#';
    outputs.set(name, data);
    const make = () => {
      if (a.dataset.url) return;
      const url = URL.createObjectURL(data instanceof Blob ? data : new Blob(data.parts, {type}));
      urls.push(url);
      a.dataset.url = url;
      a.href = url;
    };
    // Before the link is followed, by mouse, keyboard or its context menu.
    for (const e of ['mousedown', 'focus', 'contextmenu', 'click']) a.addEventListener(e, make);
    return a;
  }

  // What the run made, by name, for the one download of them all.
  const outputs = new Map();

  function bytesText(n) {
    if (n < 1024) return `${n} bytes`;
    const units = ['KiB', 'MiB', 'GiB'];
    let v = n / 1024;
    let u = 0;
    while (v >= 1024 && u < units.length - 1) {
      v /= 1024;
      ++u;
    }
    return `${v < 10 ? v.toFixed(1) : Math.round(v)} ${units[u]}`;
  }

  // Everything made, in one ZIP (fflate): texts deflated, the PDF and PNGs
  // (compressed already) stored. Made a piece at a time, so that the page
  // goes on answering while a large job is packed.
  async function zipAll() {
    const base = $('page-png').dataset.base || baseName(files[0].name);
    const entries = [...outputs.entries()].filter(([name]) => !name.endsWith('.zip'));
    if (pagesDpi === 240 && !onDemand) {
      images.forEach((u, i) => entries.push([`${base}-page${i + 1}.png`, imageBlobs[i]]));
    }
    busy(true);
    $('progress-label').textContent = 'Packing the ZIP';
    try {
      const chunks = [];
      let failure = null;
      const zip = new fflate.Zip((e, chunk) => {
        if (e) failure = e;
        else chunks.push(chunk);
      });
      let total = 0;
      for (const [, d] of entries) total += d.size;
      let done = 0;
      for (const [name, data] of entries) {
        const file = /\.(pdf|png)$/.test(name) ? new fflate.ZipPassThrough(name) : new fflate.ZipDeflate(name, {level: 6});
        // A fixed time, so that the ZIP of the same files is the same bytes.
        file.mtime = new Date(1980, 0, 1);
        zip.add(file);
        const parts = data instanceof Blob ? [data] : data.parts;
        const last = parts.length - 1;
        for (const [i, p] of parts.entries()) {
          const bytes = p instanceof Blob ? new Uint8Array(await p.arrayBuffer()) : p;
          for (let at = 0; at < bytes.length || (at === 0 && bytes.length === 0); at += ZIP_PIECE) {
            const piece = bytes.subarray(at, at + ZIP_PIECE);
            file.push(piece, i === last && at + ZIP_PIECE >= bytes.length);
            done += piece.length;
            $('progress').value = total > 0 ? done / total : 1;
            await new Promise((resolve) => setTimeout(resolve, 0));
            if (bytes.length === 0) break;
          }
        }
        if (parts.length === 0) file.push(new Uint8Array(0), true);
      }
      zip.end();
      if (failure) throw failure;
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob(chunks, {type: 'application/zip'}));
      urls.push(a.href);
      a.download = `${base}.zip`;
      document.body.append(a);
      a.click();
      a.remove();
    } catch (e) {
      showMessages(`The ZIP was not made: ${e.message || e}`);
    } finally {
      busy(false);
    }
  }
  const ZIP_PIECE = 4 << 20;

  // Offers `a` among the downloads: in place of the link of the same name,
  // so that each output has one link however often it is made.
  function offer(a) {
    const d = $('downloads');
    const old = [...d.querySelectorAll('a')].find((e) => e.download === a.download);
    if (old) old.replaceWith(a);
    else d.append(a);
  }

  function baseName(name) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
  }

  // The first 1 MiB of an output as text, with a note when there is more.
  async function head(o) {
    const max = 1 << 20;
    const parts = [];
    for (let n = 0, i = 0; n < max && i < o.parts.length; ++i) {
      parts.push(o.parts[i]);
      n += o.parts[i] instanceof Blob ? o.parts[i].size : o.parts[i].length;
    }
    const text = await new Blob(parts).slice(0, max).text();
    return o.size > max ? `${text}\n[... ${o.size - max} more bytes in the download]` : text;
  }

  function text(o) {
    return new Blob(o.parts).text();
  }

  // The pages: every page a sheet in one column that scrolls, drawn as it
  // comes into view. A long job's pages are made by the worker as they are
  // wanted, BATCH at a time from the first one wanted, the shown page first,
  // then the ones in view, then AHEAD pages after it; CACHED_MAX are kept.
  // The shown page is the one at the top of the view: the keys and buttons
  // move it at once, whether or not its image is made yet, so that no press
  // is lost while a page is being made.
  const BATCH = 8;
  const AHEAD = 12;
  const CACHED_MAX = 48;
  // The sheet is 1984 x 2806 dots of 1/240 inch (job2pdf's raster), A4.
  const SHEET_DOTS = [1984, 2806];
  const CSS_PX_PER_DOT = 96 / 240;
  let making = null;  // the batch under way, {from, to}
  let held = false;  // no batch after a cancel, until the next move
  let generation = 0;  // counts the runs shown: a batch of an earlier one is dropped
  let zoom = 'width';  // 'width', 'page', or the scale of the sheet's real size
  let expectedTop = -1;  // where a move scrolled the pages to
  const visible = new Set();

  const sheets = () => $('sheets').children;
  const knownUrl = (i) => (onDemand ? cached.get(i) : images[i]);

  function buildSheets() {
    $('sheets').textContent = '';
    $('thumbs').textContent = '';
    visible.clear();
    for (let i = 0; i < pageCount; ++i) {
      const sheet = document.createElement('div');
      sheet.className = 'sheet';
      sheet.dataset.page = String(i + 1);
      const img = document.createElement('img');
      img.alt = `Page ${i + 1} of ${pageCount}`;
      img.draggable = false;
      img.addEventListener('load', () => {
        if (i === shown) document.body.dataset.shownPage = String(i + 1);
      });
      sheet.append(img);
      $('sheets').append(sheet);
      const li = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.page = String(i + 1);
      button.setAttribute('aria-label', `Page ${i + 1}`);
      button.append(document.createElement('img'), String(i + 1));
      button.firstChild.alt = '';
      li.append(button);
      $('thumbs').append(li);
      sheetsSeen.observe(sheet);
      thumbsSeen.observe(button);
    }
  }

  // Sheets and thumbnails get their images as they come into view (or a
  // screen before).
  const sheetsSeen = new IntersectionObserver((entries) => {
    for (const e of entries) {
      const i = Number(e.target.dataset.page) - 1;
      if (e.isIntersecting) {
        visible.add(i);
        draw(i);
      } else {
        visible.delete(i);
      }
    }
    schedule();
  }, {root: document.getElementById('sheets'), rootMargin: '100% 0px'});
  const thumbsSeen = new IntersectionObserver((entries) => {
    for (const e of entries) {
      if (!e.isIntersecting) continue;
      const url = knownUrl(Number(e.target.dataset.page) - 1);
      if (url && e.target.firstChild.src !== url) e.target.firstChild.src = url;
    }
  }, {root: document.getElementById('thumbs'), rootMargin: '100% 100%'});

  // Page i's image into its sheet and thumbnail, when it is made.
  function draw(i) {
    const url = knownUrl(i);
    const img = sheets()[i] && sheets()[i].firstChild;
    if (!img) return;
    if (!url) {
      img.removeAttribute('src');
      return;
    }
    if (img.getAttribute('src') !== url) img.src = url;
    const thumb = $('thumbs').children[i].firstChild.firstChild;
    if (thumb.getAttribute('src') !== url) thumb.src = url;
    if (i === shown) showLinks();
  }

  function keep(i, url) {
    cached.set(i, url);
    // The pages farthest from the shown one go first.
    while (cached.size > CACHED_MAX) {
      let far = -1;
      for (const k of cached.keys()) if (far < 0 || Math.abs(k - shown) > Math.abs(far - shown)) far = k;
      URL.revokeObjectURL(cached.get(far));
      cached.delete(far);
      sheets()[far].firstChild.removeAttribute('src');
      $('thumbs').children[far].firstChild.firstChild.removeAttribute('src');
    }
  }

  // The pages wanted and not made, the first wanted first.
  function wanted() {
    const order = [shown, ...[...visible].sort((x, y) => x - y)];
    for (let k = 1; k <= AHEAD; ++k) order.push(shown + k);
    order.push(shown - 1);
    return order.filter((i) => i >= 0 && i < pageCount && !cached.has(i));
  }

  // Makes the next batch of wanted pages, if none is under way.
  async function schedule() {
    if (!onDemand || making || held || pageCount === 0 || document.body.dataset.busy === 'yes') return;
    const need = wanted();
    if (need.length === 0) return;
    const from = need[0];
    let to = from;
    while (to + 1 < pageCount && to + 1 - from < BATCH && !cached.has(to + 1)) ++to;
    const mine = generation;
    // The page shown is waited for: the bar and Cancel say so.
    const waitedOn = from <= shown && shown <= to;
    making = {from, to};
    if (waitedOn) busy(true);
    let failed = false;
    try {
      // The jobs go with each request: a worker that replaces a cancelled
      // one has none of its own.
      const m = await ask({type: 'pages', from: from + 1, to: to + 1, dpi, jobs: jobFiles(), form: shownForm});
      if (mine !== generation) return;
      m.images.forEach((b, k) => b && keep(from + k, URL.createObjectURL(b)));
      if (m.images.length === 0 || !m.images[0]) {
        showMessages(m.messages.trim());
        failed = true;
      }
    } catch (e) {
      failed = true;
      if (e.message === 'cancelled') held = true;
      else showMessages(String(e.message));
    } finally {
      making = null;
      if (waitedOn) busy(false);
    }
    if (mine !== generation) return;
    for (let i = from; i <= to; ++i) draw(i);
    if (!failed) schedule();
  }

  // The jobs the pages are made from, as Files: made from the kept job
  // the first time they are needed.
  function jobFiles() {
    if (shownJobs.length === 0 && shownJob) shownJobs = [new File(shownJob.data.parts, shownJob.name)];
    return shownJobs;
  }

  function sheetWidth() {
    const box = $('sheets');
    const room = box.clientWidth - 2 * SHEET_GAP;
    if (zoom === 'width') return room;
    if (zoom === 'page') return Math.min(room, ((box.clientHeight - 2 * SHEET_GAP) * SHEET_DOTS[0]) / SHEET_DOTS[1]);
    return zoom * SHEET_DOTS[0] * CSS_PX_PER_DOT;
  }
  const SHEET_GAP = 8;

  function setZoom(z) {
    if (typeof z === 'number') z = Math.max(0.1, Math.min(8, z));
    zoom = z;
    const w = Math.max(40, Math.floor(sheetWidth()));
    $('sheets').style.setProperty('--sheet-width', `${w}px`);
    $('zoom-level').textContent = `${Math.round((w / (SHEET_DOTS[0] * CSS_PX_PER_DOT)) * 100)}%`;
    $('fit-width').setAttribute('aria-pressed', String(zoom === 'width'));
    $('fit-page').setAttribute('aria-pressed', String(zoom === 'page'));
    if (pageCount > 0) goTo(shown);
  }

  function zoomBy(f) {
    setZoom(((Math.floor(sheetWidth()) / (SHEET_DOTS[0] * CSS_PX_PER_DOT)) * f));
  }

  // Moves the view to page i, at once.
  function goTo(n) {
    if (pageCount === 0) return;
    const i = Math.max(0, Math.min(pageCount - 1, n));
    const sheet = sheets()[i];
    $('sheets').scrollTop = sheet.offsetTop - SHEET_GAP;
    expectedTop = $('sheets').scrollTop;
    setShown(i);
  }

  function setShown(i) {
    if (i !== shown) held = false;
    const old = sheets()[shown];
    if (old) old.classList.remove('current');
    const oldThumb = $('thumbs').children[shown];
    if (oldThumb) oldThumb.firstChild.removeAttribute('aria-current');
    shown = i;
    const sheet = sheets()[i];
    sheet.classList.add('current');
    const thumb = $('thumbs').children[i].firstChild;
    thumb.setAttribute('aria-current', 'page');
    keepInView($('thumbs'), thumb);
    $('page-number').value = String(i + 1);
    // Marked, not disabled: a disabled button would drop the keyboard's
    // focus to the body, where the page keys do nothing.
    $('previous').setAttribute('aria-disabled', String(i === 0));
    $('next').setAttribute('aria-disabled', String(i === pageCount - 1));
    const img = sheet.firstChild;
    if (img.complete && img.naturalWidth > 0) document.body.dataset.shownPage = String(i + 1);
    else delete document.body.dataset.shownPage;
    draw(i);
    showLinks();
    schedule();
  }

  // Scrolls `box` to show `e`, and nothing else: scrollIntoView would scroll
  // the window too, from under the pointer.
  function keepInView(box, e) {
    const b = box.getBoundingClientRect();
    const r = e.getBoundingClientRect();
    if (r.top < b.top) box.scrollTop -= b.top - r.top;
    else if (r.bottom > b.bottom) box.scrollTop += r.bottom - b.bottom;
    if (r.left < b.left) box.scrollLeft -= b.left - r.left;
    else if (r.right > b.right) box.scrollLeft += r.right - b.right;
  }

  // The shown page as PNG at the page's resolution, and at job2pdf's own.
  function showLinks() {
    const url = knownUrl(shown);
    const a = $('page-png');
    a.textContent = `Page ${shown + 1} as PNG, ${pagesDpi} dpi`;
    a.href = url || '#';
    a.setAttribute('aria-disabled', String(!url));
    a.download = `${a.dataset.base}-page${shown + 1}.png`;
    $('page-full').textContent = `Page ${shown + 1} at 240 dpi, job2pdf's own dots`;
    $('page-full').hidden = pagesDpi === 240;
  }

  // Page n at 240 dpi, made by the worker, downloaded.
  async function fullPage() {
    const n = shown + 1;
    busy(true);
    try {
      const m = await ask({type: 'pages', from: n, to: n, dpi: 240, jobs: jobFiles(), form: shownForm});
      if (!m.images[0]) {
        showMessages(m.messages.trim());
        return;
      }
      const a = document.createElement('a');
      a.href = URL.createObjectURL(m.images[0]);
      urls.push(a.href);
      a.download = `${$('page-png').dataset.base}-page${n}-240dpi.png`;
      document.body.append(a);
      a.click();
      a.remove();
    } catch (e) {
      if (e.message !== 'cancelled') showMessages(String(e.message));
    } finally {
      busy(false);
    }
  }

  // Scrolled by hand: the page at the top of the view is the shown one.
  function scrolled() {
    const box = $('sheets');
    if (pageCount === 0 || Math.abs(box.scrollTop - expectedTop) < 2) return;
    expectedTop = -1;
    const all = sheets();
    const pitch = pageCount > 1 ? all[1].offsetTop - all[0].offsetTop : all[0].offsetHeight;
    const at = box.scrollTop + Math.min(box.clientHeight, pitch) / 2;
    const i = Math.max(0, Math.min(pageCount - 1, Math.floor((at - all[0].offsetTop + SHEET_GAP / 2) / pitch)));
    if (i !== shown) setShown(i);
  }

  // The inspector: a click on a sheet is a dot of job2pdf's 240-dpi raster
  // (X and Y from the sheet's top left, as its PNG numbers its pixels), and
  // recdump --at, in the worker, names the bands that cover it.
  let inspectable = false;  // the pages are of streams, not jobs
  async function inspectAt(e) {
    const sheet = e.target.closest('.sheet');
    if (!sheet || !inspectable || document.body.dataset.busy === 'yes') return;
    const r = sheet.firstChild.getBoundingClientRect();
    const x = Math.floor(((e.clientX - r.left) / r.width) * SHEET_DOTS[0]);
    const y = Math.floor(((e.clientY - r.top) / r.height) * SHEET_DOTS[1]);
    if (x < 0 || y < 0 || x >= SHEET_DOTS[0] || y >= SHEET_DOTS[1]) return;
    const n = Number(sheet.dataset.page);
    const m = await inspecting({type: 'inspect', files, page: n, x, y});
    if (!m) return;
    showRecords(m.records, `Dot ${x},${y} of page ${n}`);
    document.body.dataset.inspected = `${n}:${x},${y}`;
  }

  async function inspecting(message) {
    busy(true);
    try {
      return await ask(message);
    } catch (e) {
      if (e.message !== 'cancelled') showMessages(String(e.message));
      return null;
    } finally {
      busy(false);
    }
  }

  // A line of a listing chosen (recdump's, or the inspector's context): its
  // record's marks are outlined on its page.
  async function chooseLine(pre, e) {
    if (!inspectable || document.body.dataset.busy === 'yes') return;
    const caret = document.caretRangeFromPoint(e.clientX, e.clientY);
    if (!caret || !pre.contains(caret.startContainer)) return;
    const upTo = document.createRange();
    upTo.setStart(pre, 0);
    upTo.setEnd(caret.startContainer, caret.startOffset);
    const lines = pre.textContent.slice(0, upTo.toString().length).split('\n');
    lines[lines.length - 1] += pre.textContent.slice(upTo.toString().length).split('\n')[0];
    // A line of bytes belongs to the record above it.
    let at = lines.length - 1;
    if (/^\s+bytes: /.test(lines[at]) && at > 0) --at;
    const offset = /^\s*(\d+)\s+\S/.exec(lines[at]);
    if (!offset) return;
    let head = null;
    for (let i = at - 1; i >= 0 && !head; --i) head = /^(.*): \d+ bytes$/.exec(lines[i]);
    if (!head) return;
    const m = await inspecting({type: 'record', files, name: head[1], offset: Number(offset[1])});
    if (!m) return;
    const r = m.record;
    showRecords(r ? [r] : [], `${head[1]} at offset ${offset[1]}`);
    if (r && r.dots && r.page <= pageCount) {
      goTo(r.page - 1);
      document.body.dataset.inspected = `${r.file}@${r.offset}`;
    } else {
      document.body.dataset.inspected = `${head[1]}@${offset[1]}`;
    }
  }

  function clearOutlines() {
    for (const o of document.querySelectorAll('#sheets .outline')) o.remove();
  }

  // The records found: the last one drawn in full, every band outlined.
  function showRecords(records, where) {
    clearOutlines();
    $('inspector').hidden = false;
    $('record').textContent = '';
    $('context').textContent = '';
    const r = records[records.length - 1];
    if (!r) {
      $('inspected').textContent = `${where}: no record${/^Dot/.test(where) ? ' of a band covers it' : ''}.`;
      $('context').hidden = true;
      return;
    }
    for (const b of records) {
      if (!b.dots || b.page > pageCount) continue;
      const o = document.createElement('div');
      o.className = b === r ? 'outline primary' : 'outline';
      const d = b.dots;
      Object.assign(o.dataset, {left: d.left, top: d.top, width: d.width, rows: d.rows});
      o.style.left = `${(d.left / SHEET_DOTS[0]) * 100}%`;
      o.style.top = `${(d.top / SHEET_DOTS[1]) * 100}%`;
      o.style.width = `${(d.width / SHEET_DOTS[0]) * 100}%`;
      o.style.height = `${(d.rows / SHEET_DOTS[1]) * 100}%`;
      sheets()[b.page - 1].append(o);
    }
    const more = records.length > 1 ? ` (and ${records.length - 1} more under it, outlined in red)` : '';
    $('inspected').textContent = `${where}: ${r.code} at offset ${r.offset} of ${r.file}${more}.`;
    const pen = (p) => (p ? `${p.x} ${p.y}` : 'as the run starts');
    const hit = r.listing.findIndex((l) => new RegExp(`^\\s*${r.offset}\\s`).test(l));
    const bytes = hit >= 0 && /^\s+bytes: /.test(r.listing[hit + 1] || '') ? r.listing[hit + 1].trim().slice(7) : '';
    const rows = [['file', r.file], ['offset', String(r.offset)], ['code', r.code]];
    if (r.field !== undefined) rows.push(['field', `"${r.field}" (${r.value})`]);
    if (r.asked !== undefined) rows.push(['bytes asked, got', `${r.asked}, ${r.got}`]);
    rows.push(['pen before', pen(r.before)], ['pen after', pen(r)]);
    if (r.dots) rows.push(['its dots', `${r.dots.width} x ${r.dots.rows} at ${r.dots.left},${r.dots.top} of page ${r.page}`]);
    if (bytes) rows.push(['its bytes', bytes]);
    for (const [k, v] of rows) {
      const dt = document.createElement('dt');
      dt.textContent = k;
      const dd = document.createElement('dd');
      dd.textContent = v;
      $('record').append(dt, dd);
    }
    // The listing in context, the record's lines marked.
    r.listing.forEach((l, i) => {
      const line = document.createElement('span');
      line.textContent = `${l}\n`;
      if (i === hit || (i === hit + 1 && bytes)) line.className = 'hit';
      $('context').append(line);
    });
    $('context').hidden = r.listing.length === 0;
  }

  function showRender(r, base) {
    if (r.pdf) offer(link(r.pdf, `${base}.pdf`, 'application/pdf'));
    imageBlobs = r.images;
    pagesDpi = r.dpi;
    images = r.images.map((b) => {
      const u = URL.createObjectURL(b);
      urls.push(u);
      return u;
    });
    onDemand = r.onDemand;
    pageCount = r.status === 0 ? r.pages : 0;
    $('pages').hidden = pageCount === 0;
    if (pageCount > 0) {
      $('page-count').textContent = `of ${pageCount}`;
      $('page-number').max = String(pageCount);
      $('page-png').dataset.base = base;
      shown = 0;
      buildSheets();
      setZoom(zoom);
    }
    return r.messages;
  }

  // The job and log of a conversion, offered and shown as soon as rec2job
  // has made them: a run cancelled while its pages are drawn keeps them.
  async function showConverted(m, base) {
    $('log-title').hidden = false;
    $('log').hidden = false;
    // The job of a long run is a Blob at once: its pages are made from it.
    const job = m.manyPages ? new File(m.job.parts, `${base}.job`) : m.job;
    if (job instanceof Blob) shownJobs = [job];
    else shownJob = {data: job, name: `${base}.job`};
    offer(link(job, `${base}.job`));
    offer(link(m.log, `${base}.log`));
    $('log').textContent = await head(m.log);
    $('result').hidden = false;
    // rec2job's own messages follow the log lines they belong to.
    if (m.status !== 0) return (await text(m.log)).split(/\r?\n/).filter((l) => l.startsWith('rec2job: ')).join('\n');
    return '';
  }

  // Files given while the page is busy: the last of them, taken when it is
  // done.
  let waiting = null;

  // A PDF among the files chosen or dropped is the form; the rest go on.
  const isPdf = (f) => /\.pdf$/i.test(f.name) || f.type === 'application/pdf';
  function chooseForm(file) {
    form = file;
    $('form-name').textContent = file ? file.name : '';
    $('form-clear').hidden = !file;
  }

  async function take(given) {
    const pdfs = given.filter(isPdf);
    if (pdfs.length > 0) chooseForm(pdfs[pdfs.length - 1]);
    const chosen = given.filter((f) => !isPdf(f));
    if (chosen.length === 0) {
      // A form alone redraws the files shown on it.
      if (pdfs.length > 0 && files.length > 0) return take(files);
      if (pdfs.length > 0) status(`The form ${form.name} goes under the pages of the files chosen next.`);
      return;
    }
    if ($('busy').hidden === false) {
      waiting = chosen;
      status(`${chosen.length === 1 ? chosen[0].name : `${chosen.length} files`} will follow when this is done (or press Cancel).`);
      return;
    }
    files = chosen;
    shownForm = form ? {file: form, pages: $('form-pages').value.trim(), offset: $('form-offset').value.trim()} : null;
    // A page still being made ahead is of no more use.
    if (making) stopWorker();
    forget();
    showMessages('');
    showWarnings([]);
    $('result').hidden = true;
    $('downloads').textContent = '';
    $('dump').hidden = true;
    const base = baseName(files[0].name);
    const names = files.map((f) => f.name).join(', ');
    const jobs = files.every((f) => /\.job$/i.test(f.name));
    const choice = document.querySelector('input[name="make"]:checked').value;
    inspectable = !jobs;
    $('inspect-hint').hidden = jobs;
    $('inspector').hidden = true;
    busy(true, jobs || choice === 'job' ? 1 : 2);
    status(`Working on ${files.length === 1 ? files[0].name : `${files.length} files`}...`);
    let made = null;  // rec2job's messages, once its job and log are shown
    try {
      let odd = [];
      const make = jobs && choice === 'job' ? 'pdf' : choice;
      const m = await ask({type: jobs ? 'render' : 'convert', files, dpi, make, form: shownForm}, async (c) => {
        if (c.type === 'odd') {
          odd = c.files.map((f) => (f.job ? `${f.name} is a job, not a stream: choose it alone to see its pages.`
            : `${f.name} does not look like a command record stream (${f.why}): its pages will be blank.`));
          showWarnings(odd);
          return;
        }
        made = showConverted(c, base);
        await made;
      });
      // How long the programs took, for the benchmark.
      document.body.dataset.convertMs = m.convertMs === undefined ? '' : String(m.convertMs);
      document.body.dataset.renderMs = m.renderMs === undefined ? '' : String(m.renderMs);
      document.body.dataset.timing = JSON.stringify({convert: m.timing, render: m.render && m.render.timing});
      let messages = made ? await made : '';
      if (jobs) {
        shownJobs = files;
        $('log').textContent = '';
        $('log-title').hidden = true;
        $('log').hidden = true;
      }
      const drawn = m.render && m.render.status === 0;
      showTimes(m);
      if (m.render) messages += (messages ? '\n' : '') + showRender(m.render, base);
      else $('pages').hidden = true;
      $('dump-controls').hidden = jobs;
      // A run that succeeds has warnings at most.
      const lines = messages.trim() === '' ? [] : messages.trim().split('\n');
      const warning = (l) => / warning: /.test(l);
      showWarnings([...odd, ...lines.filter(warning)]);
      showMessages(lines.filter((l) => !warning(l)).join('\n'));
      if (jobs && !drawn) {
        // Nothing was made: no Result to show.
        status(`Failed: job2pdf could not render ${names}.`);
      } else {
        $('result').hidden = false;
        if (m.render && !drawn) status(`The job and log of ${names} are made; job2pdf could not draw its pages.`);
        else if (!jobs && m.status !== 0) status(`Done, with rec2job's messages: ${names}`);
        else status(`Done: ${names}`);
      }
    } catch (e) {
      const cancelled = e.message === 'cancelled';
      if (!cancelled) showMessages(String(e.message));
      if (made) {
        await made;
        status(`${cancelled ? 'Cancelled' : 'Failed'} while drawing the pages: the job and log of ${names} are made.`);
      } else {
        status(cancelled ? 'Cancelled.' : 'Failed.');
      }
    } finally {
      busy(false);
    }
  }

  async function dump(mode) {
    if (files.length === 0 || $('busy').hidden === false) return;
    busy(true);
    try {
      const m = await ask({type: 'dump', files, mode});
      const base = baseName(files[0].name);
      const name = `${base}.${mode === 'summary' ? 'summary' : 'listing'}.txt`;
      $('dump').textContent = (await head(m.out)) + (await text(m.err));
      $('dump').hidden = false;
      offer(link(m.out, name));
    } catch (e) {
      if (e.message !== 'cancelled') showMessages(String(e.message));
    } finally {
      busy(false);
    }
  }

  $('files').addEventListener('change', () => {
    const chosen = [...$('files').files];
    // Emptied, so that choosing the same file again is a change too.
    $('files').value = '';
    take(chosen);
  });
  // Another form, or none, redraws the files shown.
  const formChanged = () => {
    if (files.length > 0 && $('busy').hidden) take(files);
  };
  $('form').addEventListener('change', () => {
    const chosen = $('form').files[0] || null;
    $('form').value = '';
    if (chosen) chooseForm(chosen);
    formChanged();
  });
  $('form-clear').addEventListener('click', () => {
    chooseForm(null);
    formChanged();
  });
  for (const id of ['form-pages', 'form-offset']) {
    $(id).addEventListener('change', () => {
      if (form) formChanged();
    });
  }
  // The whole window takes a drop, and a paste of files.
  const drop = $('drop');
  const usable = () => !$('files').disabled;
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    if (usable()) drop.classList.add('over');
  });
  document.addEventListener('dragleave', (e) => {
    if (e.relatedTarget === null) drop.classList.remove('over');
  });
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    if (usable()) take([...e.dataTransfer.files]);
  });
  document.addEventListener('paste', (e) => {
    const pasted = [...(e.clipboardData ? e.clipboardData.files : [])];
    if (pasted.length > 0 && usable()) {
      e.preventDefault();
      take(pasted);
    }
  });
  // The whole box opens the file chooser.
  drop.addEventListener('click', (e) => {
    if (usable() && !e.target.closest('input, button, label, a')) $('files').click();
  });
  $('sample').addEventListener('click', () => {
    if (sources && sources.sample) take([new File([sources.sample], 'sample.rec')]);
  });
  $('cancel').addEventListener('click', stopWorker);
  $('start-over').addEventListener('click', startOver);
  $('zip').addEventListener('click', zipAll);
  $('previous').addEventListener('click', () => goTo(shown - 1));
  $('next').addEventListener('click', () => goTo(shown + 1));
  $('page-number').addEventListener('change', () => goTo(Number($('page-number').value) - 1));
  $('zoom-in').addEventListener('click', () => zoomBy(1.25));
  $('zoom-out').addEventListener('click', () => zoomBy(0.8));
  $('fit-width').addEventListener('click', () => setZoom('width'));
  $('fit-page').addEventListener('click', () => setZoom('page'));
  $('page-full').addEventListener('click', fullPage);
  $('page-png').addEventListener('click', (e) => {
    if (!knownUrl(shown)) e.preventDefault();
  });
  $('thumbs').addEventListener('click', (e) => {
    const b = e.target.closest('button');
    if (b) goTo(Number(b.dataset.page) - 1);
  });
  $('sheets').addEventListener('scroll', scrolled, {passive: true});
  window.addEventListener('resize', () => {
    if (pageCount > 0 && typeof zoom !== 'number') setZoom(zoom);
  });
  const KEYS = {
    ArrowLeft: () => goTo(shown - 1),
    PageUp: () => goTo(shown - 1),
    ArrowRight: () => goTo(shown + 1),
    PageDown: () => goTo(shown + 1),
    Home: () => goTo(0),
    End: () => goTo(pageCount - 1),
    '+': () => zoomBy(1.25),
    '=': () => zoomBy(1.25),
    '-': () => zoomBy(0.8),
    w: () => setZoom('width'),
    f: () => setZoom('page'),
  };
  $('pages').addEventListener('keydown', (e) => {
    if (e.target === $('page-number') || e.ctrlKey || e.metaKey || e.altKey) return;
    const key = KEYS[e.key.length === 1 ? e.key.toLowerCase() : e.key];
    if (!key) return;
    key();
    e.preventDefault();
  });
  $('sheets').addEventListener('click', inspectAt);
  $('dump').addEventListener('click', (e) => chooseLine($('dump'), e));
  $('context').addEventListener('click', (e) => chooseLine($('context'), e));
  $('listing').addEventListener('click', () => dump('listing'));
  $('summary').addEventListener('click', () => dump('summary'));

  // index.html loads its programs from beside it, which a page opened from
  // disk may not do: rec2job.html, the page in one file, works from there.
  if (location.protocol === 'file:' && !document.getElementById('embedded')) {
    $('files').disabled = true;
    $('form').disabled = true;
    $('drop').classList.add('off');
    $('from-file').hidden = false;
  } else {
    startWorker();
    // Served, the page keeps its files for use offline (sw.js); from disk
    // there is no service worker, and the page in one file needs none.
    if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol) && !document.getElementById('embedded')) {
      navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready).then(() => {
        document.body.dataset.offline = 'yes';
      }, () => {
        document.body.dataset.offline = 'no';
      });
    }
  }
})();
