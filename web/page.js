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
  let pageCount = 0;
  let onDemand = false;  // pages made one at a time, as they are shown
  let shownJobs = [];  // then the jobs they are made from, as Files
  const cached = new Map();  // page index -> URL of the pages so made
  const CACHED_MAX = 8;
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
  function ask(message, told = null) {
    return ready.then(() => new Promise((resolve, reject) => {
      pending = {resolve, reject, told};
      worker.postMessage(message);
    }));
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
      }
    }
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
    for (const u of cached.values()) URL.revokeObjectURL(u);
    cached.clear();
    pageCount = 0;
    onDemand = false;
    shownJobs = [];
  }

  // A link that downloads `data`, an output of the worker ({parts, size}) or a
  // Blob. An output becomes a Blob when the link is first followed.
  function link(data, name, type) {
    const a = document.createElement('a');
    a.download = name;
    a.textContent = name;
    a.href = '#';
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

  // A page of a long job, made by the worker; the last CACHED_MAX are kept.
  async function pageUrl(i) {
    if (cached.has(i)) return cached.get(i);
    if ($('busy').hidden === false) return null;
    busy(true);
    try {
      // The jobs go with each request: a worker that replaces a cancelled
      // one has none of its own.
      const m = await ask({type: 'page', n: i + 1, dpi, jobs: shownJobs});
      if (!m.image) {
        showMessages(m.messages.trim());
        return null;
      }
      const url = URL.createObjectURL(m.image);
      cached.set(i, url);
      if (cached.size > CACHED_MAX) {
        const [oldest, old] = cached.entries().next().value;
        URL.revokeObjectURL(old);
        cached.delete(oldest);
      }
      return url;
    } catch (e) {
      if (e.message !== 'cancelled') showMessages(String(e.message));
      return null;
    } finally {
      busy(false);
    }
  }

  async function showPage(n) {
    if (pageCount === 0) return;
    const i = Math.max(0, Math.min(pageCount - 1, n));
    const url = onDemand ? await pageUrl(i) : images[i];
    if (!url) return;
    shown = i;
    $('page-image').src = url;
    $('page-image').alt = `Page ${shown + 1} of ${pageCount}`;
    $('page-number').value = String(shown + 1);
    $('page-png').href = url;
    $('page-png').download = `${$('page-png').dataset.base}-page${shown + 1}.png`;
    // Marked, not disabled: a disabled button would drop the keyboard's
    // focus to the body, where the page keys do nothing.
    $('previous').setAttribute('aria-disabled', String(shown === 0));
    $('next').setAttribute('aria-disabled', String(shown === pageCount - 1));
  }

  function showRender(r, base) {
    if (r.pdf) offer(link(r.pdf, `${base}.pdf`, 'application/pdf'));
    images = r.images.map((b) => {
      const u = URL.createObjectURL(b);
      urls.push(u);
      return u;
    });
    onDemand = r.onDemand;
    pageCount = onDemand ? r.pages : images.length;
    $('pages').hidden = pageCount === 0;
    if (pageCount > 0) {
      $('page-count').textContent = `of ${pageCount}`;
      $('page-number').max = String(pageCount);
      $('page-png').dataset.base = base;
      // A page made on demand waits for the run to be over.
      if (!onDemand) showPage(0);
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

  async function take(chosen) {
    if (chosen.length === 0) return;
    if ($('busy').hidden === false) {
      waiting = chosen;
      status(`${chosen.length === 1 ? chosen[0].name : `${chosen.length} files`} will follow when this is done (or press Cancel).`);
      return;
    }
    files = chosen;
    forget();
    showMessages('');
    showWarnings([]);
    $('result').hidden = true;
    $('downloads').textContent = '';
    $('dump').hidden = true;
    const base = baseName(files[0].name);
    const names = files.map((f) => f.name).join(', ');
    const jobs = files.every((f) => /\.job$/i.test(f.name));
    busy(true, jobs ? 1 : 2);
    status(`Working on ${files.length === 1 ? files[0].name : `${files.length} files`}...`);
    let made = null;  // rec2job's messages, once its job and log are shown
    try {
      let odd = [];
      const m = await ask({type: jobs ? 'render' : 'convert', files, dpi}, async (c) => {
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
    if (onDemand) showPage(0);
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
  $('cancel').addEventListener('click', () => {
    worker.terminate();
    if (pending) pending.reject(new Error('cancelled'));
    pending = null;
    startWorker();
  });
  $('previous').addEventListener('click', () => showPage(shown - 1));
  $('next').addEventListener('click', () => showPage(shown + 1));
  $('page-number').addEventListener('change', () => showPage(Number($('page-number').value) - 1));
  $('pages').addEventListener('keydown', (e) => {
    if (e.target === $('page-number')) return;
    if (e.key === 'ArrowLeft' || e.key === 'PageUp') showPage(shown - 1);
    else if (e.key === 'ArrowRight' || e.key === 'PageDown') showPage(shown + 1);
    else if (e.key === 'Home') showPage(0);
    else if (e.key === 'End') showPage(pageCount - 1);
    else return;
    e.preventDefault();
  });
  $('listing').addEventListener('click', () => dump('listing'));
  $('summary').addEventListener('click', () => dump('summary'));

  // index.html loads its programs from beside it, which a page opened from
  // disk may not do: rec2job.html, the page in one file, works from there.
  if (location.protocol === 'file:' && !document.getElementById('embedded')) {
    $('files').disabled = true;
    $('drop').classList.add('off');
    $('from-file').hidden = false;
  } else {
    startWorker();
  }
})();
