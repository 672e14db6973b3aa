// The page's worker: runs rec2job, recdump and job2pdf, compiled to
// WebAssembly, on the files the page hands it, so that the page itself never
// waits on a conversion.
//
// Each run of a program takes a fresh instance of its module: a run starts
// from the program's initial state, as a process does. The chosen files are
// mounted read-only (WORKERFS): rec2job's are read while it runs, in pieces,
// by a second worker (see feed); the other programs' are read whole before
// the run when they are small enough, a window at a time otherwise. The
// programs' standard output and error go to devices that keep what is
// written in large chunks (an output), handed to the page as they are, which
// makes a Blob of one only when it is to be downloaded; a PNG series goes to
// the in-memory file system.
//
// The worker is made from the three programs' JavaScript followed by this
// file. Messages in: {type: 'init', wasm, env}, then {type: 'convert', files,
// dpi, make}, {type: 'render', files, dpi, make}, {type: 'pages', from, to, dpi, jobs}, {type: 'dump',
// files, mode}, {type: 'inspect', files, page, x, y} (the records that drew
// a dot) or {type: 'record', files, name, offset}. Messages out: 'ready', 'progress' {done, total, what},
// 'odd' {files} naming the files that do not look like streams, 'converted'
// {status, job, log, manyPages} when rec2job has made its job, and one
// 'result' per request.
'use strict';

const factories = {rec2job: rec2job_module, recdump: recdump_module, job2pdf: job2pdf_module};
const binaries = {};
let environment = {};

// Jobs of more pages than this are rendered to PNG a page at a time, as each
// is shown, not all at once.
const SHOWN_PAGES_MAX = 1000;
const PROGRESS_INTERVAL_MS = 100;
// Other reads of a File come from a window of this many bytes, read at once: each
// read costs a round trip to the browser of some milliseconds, whatever its
// size.
const READ_WINDOW = 32 << 20;
// Inputs up to this many bytes in all are read whole before the run, in
// pieces of PREFETCH_PIECE bytes, PREFETCH_READS of them at a time: reads
// that overlap take about a third of the time of one read after another.
const PREFETCH_BYTES = 256 << 20;
const PREFETCH_PIECE = 8 << 20;
const PREFETCH_READS = 8;
// rec2job reads its Files as they arrive instead (see feed): pieces growing
// from FEED_FIRST to FEED_PIECE bytes, so that the first comes soon,
// FEED_READS at a time, at most FEED_AHEAD pieces ahead of the one it reads.
const FEED_FIRST = 4 << 20;
const FEED_PIECE = 16 << 20;
const FEED_READS = 8;
const FEED_AHEAD = 8;
// The programs whose reads may wait for a file to arrive (built with
// streamed_read.js).
const FED = new Set(['rec2job']);

// An output: what a program wrote to a stream, as {parts, size}, the parts
// Uint8Arrays and, past MEMORY_BYTES, Blobs, which the browser may keep out
// of memory. Chunks grow from CHUNK_FIRST to CHUNK_BYTES, so that a short
// output takes little and a long one few chunks.
const CHUNK_FIRST = 64 << 10;
const CHUNK_BYTES = 16 << 20;
const MEMORY_BYTES = 512 << 20;
function sink() {
  return {parts: [], chunk: null, used: 0, size: 0, kept: 0, ms: 0};
}
// Puts the full chunk into the parts and starts the next.
function nextChunk(s) {
  const full = s.chunk;
  if (full === null) {
    s.chunk = new Uint8Array(CHUNK_FIRST);
  } else if (s.kept + full.length <= MEMORY_BYTES) {
    s.parts.push(full);
    s.kept += full.length;
    s.chunk = new Uint8Array(Math.min(CHUNK_BYTES, 2 * full.length));
  } else {
    // A Blob holds a copy: the chunk is used again.
    s.parts.push(new Blob([full]));
  }
  s.used = 0;
}
function sinkDevice(FS, minor, s) {
  const dev = FS.makedev(64, minor);
  FS.registerDevice(dev, {
    open() {},
    close() {},
    read() {
      return 0;
    },
    write(stream, buffer, offset, length) {
      const start = performance.now();
      for (let at = offset, end = offset + length; at < end;) {
        if (s.chunk === null || s.used === s.chunk.length) nextChunk(s);
        const n = Math.min(end - at, s.chunk.length - s.used);
        s.chunk.set(buffer.subarray(at, at + n), s.used);
        s.used += n;
        at += n;
      }
      s.size += length;
      s.ms += performance.now() - start;
      return length;
    },
  });
  return dev;
}
function output(s) {
  const parts = s.chunk === null || s.used === 0 ? s.parts : [...s.parts, s.chunk.subarray(0, s.used)];
  return {parts, size: s.size};
}
// The buffers of `outputs`' parts in memory, to be transferred with them.
function buffers(outputs) {
  return outputs.flatMap((o) => (o ? o.parts.filter((p) => p instanceof Uint8Array).map((p) => p.buffer) : []));
}

// What a program reads: a File, or an output of an earlier run. Either is a
// list of pieces, each a Uint8Array or a Blob, with its start.
function source(data) {
  const parts = data instanceof Blob ? [data] : data.parts;
  const pieces = [];
  let start = 0;
  for (const p of parts) {
    const size = p instanceof Blob ? p.size : p.length;
    pieces.push({start, size, data: p});
    start += size;
  }
  return {size: start, pieces};
}
// The bytes at `position` of `src`, as a window {start, bytes}: a piece in
// memory as it is, a Blob READ_WINDOW bytes at a time.
function windowAt(src, position, timing) {
  if (src.feed) return fedWindow(src, position, timing);
  const piece = src.pieces.find((p) => position >= p.start && position < p.start + p.size);
  if (!(piece.data instanceof Blob)) return {start: piece.start, bytes: piece.data};
  const at = position - piece.start;
  const started = performance.now();
  const data = piece.data.slice(at, Math.min(piece.size, at + READ_WINDOW));
  const bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(data));
  timing.waitMs += performance.now() - started;
  return {start: position, bytes};
}

// The reading of Files for a program whose reads may wait (rec2job): a worker
// of its own reads them piece by piece, FEED_READS reads at a time, and posts
// each piece as it comes; the program's reads take them in order. Reads that
// overlap take about a third of the time of one after another, and they go on
// while the program runs, which a read of its own could not do: the program's
// worker reads no message until the program waits for a piece. At most
// FEED_AHEAD pieces wait to be read by the program, so memory stays bounded
// whatever the size of the files.
function feedReader() {
  let files = [];
  let pieces = [];
  let next = 0;
  let reached = 0;
  let active = 0;
  let settings = null;
  const pump = () => {
    while (active < settings.reads && next < pieces.length && next < reached + settings.ahead) {
      const k = next++;
      const [file, from, to] = pieces[k];
      ++active;
      files[file].slice(from, to).arrayBuffer().then(
          (b) => {
            --active;
            postMessage({k, b}, [b]);
            pump();
          },
          () => {
            --active;
            postMessage({k, failed: true});
            pump();
          });
    }
  };
  onmessage = (e) => {
    const m = e.data;
    if (m.files) {
      settings = m;
      files = m.files;
      pieces = m.pieces;
    } else {
      reached = Math.max(reached, m.reached);
    }
    pump();
  };
}
let feedReaderUrl = null;

// A feed over `files`: a source for each, its pieces numbered over all of
// them in order.
function feed(files) {
  if (!feedReaderUrl) {
    feedReaderUrl = URL.createObjectURL(new Blob([`(${feedReader})();`], {type: 'text/javascript'}));
  }
  const f = {worker: new Worker(feedReaderUrl), arrived: new Map(), failed: new Set(), waiting: null, reached: 0};
  const all = [];
  let size = FEED_FIRST;
  f.sources = files.map((file, i) => {
    const pieces = [];
    for (let at = 0; at < file.size; at += size, size = Math.min(FEED_PIECE, 2 * size)) {
      const to = Math.min(file.size, at + size);
      pieces.push({start: at, size: to - at, k: all.length});
      all.push([i, at, to]);
    }
    return {size: file.size, pieces, feed: f, file};
  });
  f.worker.onmessage = (e) => {
    const m = e.data;
    if (m.failed) f.failed.add(m.k);
    else f.arrived.set(m.k, new Uint8Array(m.b));
    if (f.waiting && f.waiting.k === m.k) {
      const w = f.waiting;
      f.waiting = null;
      w.resolve();
    }
  };
  f.worker.postMessage({files, pieces: all, reads: FEED_READS, ahead: FEED_AHEAD});
  return f;
}

function fedPiece(src, position) {
  return src.pieces.find((p) => position >= p.start && position < p.start + p.size);
}

// The piece of a fed source at `position`, as a window. A piece that has not
// come (one read again, or one whose read failed) is read here and now.
function fedWindow(src, position, timing) {
  const f = src.feed;
  const piece = fedPiece(src, position);
  let bytes = f.arrived.get(piece.k);
  if (bytes) {
    f.arrived.delete(piece.k);
  } else {
    const started = performance.now();
    const data = src.file.slice(piece.start, piece.start + piece.size);
    bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(data));
    timing.waitMs += performance.now() - started;
  }
  if (piece.k > f.reached) {
    f.reached = piece.k;
    f.worker.postMessage({reached: piece.k});
  }
  return {start: piece.start, bytes};
}

// Null when the read at `stream`'s position can be made now; otherwise a
// promise of the piece it needs.
function fedWait(stream, timing) {
  const src = stream && stream.node && stream.node.contents;
  if (!src || !src.feed) return null;
  const position = stream.position;
  const w = stream.window;
  if (position >= src.size || (w && position >= w.start && position < w.start + w.bytes.length)) return null;
  const f = src.feed;
  const k = fedPiece(src, position).k;
  if (f.arrived.has(k) || f.failed.has(k) || k < f.reached) return null;
  const started = performance.now();
  return new Promise((resolve) => {
    f.waiting = {k, resolve};
  }).then(() => {
    timing.waitMs += performance.now() - started;
  });
}

// Calls main with `args` in a program whose reads may wait: resolves to its
// status.
function callMainFed(module, args) {
  const all = ['./this.program', ...args];
  const argv = module._malloc(4 * (all.length + 1));
  all.forEach((a, i) => {
    const bytes = new TextEncoder().encode(`${a}\0`);
    const at = module._malloc(bytes.length);
    module.HEAPU8.set(bytes, at);
    module.HEAP32[(argv >> 2) + i] = at;
  });
  module.HEAP32[(argv >> 2) + all.length] = 0;
  return module.ccall('main', 'number', ['number', 'number'], [all.length, argv], {async: true});
}

// `inputs` ([name, File or output] pairs) with their Files read into memory
// when they are small enough in all; the others as they are, read during the
// run a window at a time.
async function prefetch(inputs) {
  if (totalSize(inputs.map(([, d]) => d)) > PREFETCH_BYTES) return inputs;
  const reads = [];
  const read = async (blob, parts, i) => {
    parts[i] = new Uint8Array(await blob.slice(i * PREFETCH_PIECE, (i + 1) * PREFETCH_PIECE).arrayBuffer());
  };
  const all = inputs.map(([name, data]) => {
    if (!(data instanceof Blob)) return [name, data];
    const parts = new Array(Math.ceil(data.size / PREFETCH_PIECE));
    for (let i = 0; i < parts.length; ++i) reads.push(() => read(data, parts, i));
    return [name, {parts}];
  });
  let next = 0;
  const reader = async () => {
    while (next < reads.length) await reads[next++]();
  };
  await Promise.all(Array.from({length: PREFETCH_READS}, reader));
  return all;
}

// Runs `program` with `args` in a new instance. `inputs` are [name, data]
// pairs, a File or an output each, mounted under /in, the current folder;
// `progress(bytes)` is told of every read from them. Returns {status, out,
// err} with out and err as outputs, the instance's FS for what the run left
// in /out, and where the time went, in ms: `fileMs` reading the files before
// the program ran, `runMs` the program's run, and in it `waitMs` waiting for
// the files, `readMs` handing it what they hold, `writeMs` keeping what it
// writes.
async function run(program, args, given, progress) {
  const started = performance.now();
  const fed = FED.has(program) ? feed(given.filter(([, d]) => d instanceof Blob).map(([, d]) => d)) : null;
  const inputs = fed ? given : await prefetch(given);
  const out = sink();
  const err = sink();
  const timing = {fileMs: performance.now() - started, waitMs: 0, readMs: 0};
  let FS = null;
  const module = await factories[program]({
    wasmBinary: binaries[program],
    readWait: (fd) => fedWait(FS.getStream(fd), timing),
    noInitialRun: true,
    print() {},
    printErr() {},
    preRun: [
      (m) => {
        if (m.ENV) Object.assign(m.ENV, environment);
      },
    ],
  });
  FS = module.FS;
  FS.mkdir('/in');
  const fedSources = fed ? [...fed.sources] : [];
  const sourceOf = (data) => (data instanceof Blob && fed ? fedSources.shift() : source(data));
  FS.mount(module.WORKERFS, {blobs: inputs.map(([name, data]) => ({name, data: sourceOf(data)}))}, '/in');
  module.WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
    const started = performance.now() - timing.waitMs;
    const src = stream.node.contents;
    if (position >= src.size) return 0;
    let w = stream.window;
    if (!w || position < w.start || position >= w.start + w.bytes.length) {
      w = stream.window = windowAt(src, position, timing);
    }
    const from = position - w.start;
    const n = Math.min(length, w.bytes.length - from);
    buffer.set(w.bytes.subarray(from, from + n), offset);
    progress(n, FS);
    timing.readMs += performance.now() - timing.waitMs - started;
    return n;
  };
  FS.mkdir('/out');
  FS.mkdev('/dev/job-out', sinkDevice(FS, 0, out));
  FS.mkdev('/dev/job-err', sinkDevice(FS, 1, err));
  // Standard output and error, replaced in place: descriptors 1 and 2.
  FS.close(FS.getStream(1));
  FS.open('/dev/job-out', 1, 0, 1, 1);
  FS.close(FS.getStream(2));
  FS.open('/dev/job-err', 1, 0, 2, 2);
  FS.chdir('/in');
  const running = performance.now();
  let status;
  try {
    status = fed ? await callMainFed(module, args) : module.callMain(args);
  } finally {
    if (fed) fed.worker.terminate();
  }
  timing.runMs = performance.now() - running;
  timing.writeMs = out.ms + err.ms;
  return {status, out: output(out), err: output(err), FS, timing};
}

// The arguments for `files`: their names, each one made unique by a folder
// of its own when an earlier file has the same name.
function argumentNames(files) {
  const seen = new Set();
  return files.map((f, i) => {
    const name = seen.has(f.name) ? `${i + 1}/${f.name}` : f.name;
    seen.add(f.name);
    return name;
  });
}

// The arguments for `files` and the inputs to mount: [names, [name, File] pairs].
function namedInputs(files) {
  const names = argumentNames(files);
  return [names, names.map((name, i) => [name, files[i]])];
}

// job2pdf's options and inputs for `form` ({file, pages, offset}, or null
// for none) beside the inputs named `names`: the form under its own name, in
// a folder of its own when a job has that name too; the rule and offset as
// given, when given.
function formArgs(form, names) {
  if (!form || !form.file) return [[], []];
  const name = names.includes(form.file.name) ? `form/${form.file.name}` : form.file.name;
  const args = ['--form', name];
  if (form.pages) args.push('--form-pages', form.pages);
  if (form.offset) args.push('--offset', form.offset);
  return [args, [[name, form.file]]];
}

// A file's name without its last extension: the name of what is made from it.
function baseName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

// Reports `what` done so far: bytes of `total` read and, when `drawn` is
// given, how many of `pages` pages it finds drawn in the instance's FS.
function progressReporter(what, total, pages = 0, drawn = null) {
  let done = 0;
  let last = 0;
  return (n, FS) => {
    done += n;
    const now = performance.now();
    if (now - last >= PROGRESS_INTERVAL_MS) {
      last = now;
      postMessage({type: 'progress', what, done, total, pages, pagesDone: drawn ? drawn(FS) : undefined});
    }
  };
}

function totalSize(inputs) {
  return inputs.reduce((sum, d) => sum + d.size, 0);
}

// The text of a short output, a program's messages.
function text(o) {
  return new Blob(o.parts).text();
}

// How many times `want` (ASCII) occurs in each of `inputs` (Files or
// outputs), read a window at a time.
function occurrences(inputs, want) {
  const codes = Array.from(want, (c) => c.charCodeAt(0));
  let count = 0;
  for (const data of inputs) {
    const src = source(data);
    let matched = 0;
    for (let at = 0; at < src.size;) {
      const w = windowAt(src, at, {waitMs: 0});
      const bytes = w.bytes.subarray(at - w.start);
      for (const b of bytes) {
        matched = b === codes[matched] ? matched + 1 : b === codes[0] ? 1 : 0;
        if (matched === codes.length) {
          ++count;
          matched = 0;
        }
      }
      at += bytes.length;
    }
  }
  return count;
}

// job2pdf over `jobs` ([name, File or output] pairs): the PDF and, for at
// most SHOWN_PAGES_MAX pages, each page as a PNG at `dpi`; for more, the
// page asks for each page as it is shown (`page`).
// With `make` 'png' the pages are job2pdf's own 240-dpi PNGs, all of them,
// and no PDF is made.
async function render(jobs, dpi, pages, make = 'pdf', form = null) {
  const png = make === 'png';
  const [formOptions, formInputs] = formArgs(form, jobs.map(([name]) => name));
  const args = png ? [...formOptions] : ['-o', '-', ...formOptions];
  const showPages = png || pages <= SHOWN_PAGES_MAX;
  if (showPages) args.push('--png', '/out/page-%d.png', '--dpi', String(png ? 240 : dpi));
  args.push('--', ...jobs.map(([name]) => name));
  const total = totalSize(jobs.map(([, d]) => d));
  // The pages drawn so far: job2pdf writes the series in order.
  let drawn = 0;
  const count = (FS) => {
    while (FS.analyzePath(`/out/page-${drawn + 1}.png`).exists) ++drawn;
    return drawn;
  };
  const inputs = [...jobs, ...formInputs];
  const r = await run('job2pdf', args, inputs, progressReporter('render', total, pages, showPages ? count : null));
  let messages = await text(r.err);
  // What failed is told as job2pdf tells it for a PDF alone, without the
  // lines about the PNG series: the run is made again without it.
  if (r.status !== 0 && showPages && !png) {
    const again = await run('job2pdf', ['-o', '-', ...formOptions, '--', ...jobs.map(([name]) => name)], inputs, () => {});
    messages = await text(again.err);
  }
  const images = [];
  if (showPages && r.status === 0) {
    // The program has ended; what it wrote is the worker's to read.
    r.FS.ignorePermissions = true;
    for (let i = 1; ; ++i) {
      const path = `/out/page-${i}.png`;
      if (!r.FS.analyzePath(path).exists) break;
      images.push(new Blob([r.FS.readFile(path)], {type: 'image/png'}));
      r.FS.unlink(path);
    }
  }
  return {
    status: r.status,
    pdf: r.status === 0 && !png ? r.out : null,
    dpi: png ? 240 : dpi,
    messages,
    images,
    pages: showPages ? images.length : pages,
    onDemand: !showPages && r.status === 0,
    timing: r.timing,
  };
}

// How many bytes of a file's start the core's rule of what looks like a
// stream reads at most (STREAM_LOOK_BYTES), and room for its answer.
const LOOK_BYTES = 4096;
const LOOK_TEXT = 256;

// The files among `files` that do not look like command record streams, by
// the core's rule (recdump's module, not run, answers): [{name, why, job}],
// `job` for a file named as a job.
async function oddStreams(files) {
  const module = await factories.recdump({wasmBinary: binaries.recdump, noInitialRun: true, print() {}, printErr() {}});
  const at = module._malloc(LOOK_BYTES + LOOK_TEXT);
  const odd = [];
  for (const file of files) {
    const bytes = new Uint8Array(await file.slice(0, LOOK_BYTES).arrayBuffer());
    module.HEAPU8.set(bytes, at);
    const job = /\.job$/i.test(file.name);
    if (module._page_look_at_stream(at, bytes.length, at + LOOK_BYTES, LOOK_TEXT) === 0 || job) {
      odd.push({name: file.name, why: job ? '' : module.UTF8ToString(at + LOOK_BYTES), job});
    }
  }
  module._free(at);
  return odd;
}

// `make`: 'job' for the job and log alone, 'pdf' for the PDF too, 'png' for
// the job, log and 240-dpi PNG pages.
async function convert(files, dpi, make, form) {
  const odd = await oddStreams(files);
  if (odd.length > 0) postMessage({type: 'odd', files: odd});
  const [names, inputs] = namedInputs(files);
  const start = performance.now();
  const r = await run('rec2job', names, inputs, progressReporter('convert', totalSize(files)));
  const result = {type: 'result', request: 'convert', status: r.status};
  result.convertMs = performance.now() - start;
  result.timing = r.timing;
  // The log holds the program's messages too; only a run that wrote a job
  // goes on to job2pdf.
  const pages = r.out.size > 0 ? occurrences([r.err], '[') : 0;
  // The job and log go to the page at once, copied: a run cancelled while
  // its pages are drawn keeps them.
  postMessage({type: 'converted', status: r.status, job: r.out, log: r.err, manyPages: pages > SHOWN_PAGES_MAX});
  if (r.out.size > 0 && make !== 'job') {
    result.pages = pages;
    const renderStart = performance.now();
    result.render = await render([[`${baseName(files[0].name)}.job`, r.out]], dpi, pages, make, form);
    result.renderMs = performance.now() - renderStart;
  }
  return [result, buffers([result.render && result.render.pdf])];
}

async function renderJobs(files, dpi, make, form) {
  const [, inputs] = namedInputs(files);
  const pages = occurrences(files, 'sttpage');
  const start = performance.now();
  const r = await render(inputs, dpi, pages, make, form);
  return [{type: 'result', request: 'render', render: r, renderMs: performance.now() - start}, buffers([r.pdf])];
}

// Pages `from` to `to` (from 1, over all the jobs) of the job Files `jobs`
// as PNGs at `dpi`, in one run: most of a run's time goes to reading the
// jobs up to the first page, so a few more pages cost little more than one.
async function pages(from, to, dpi, jobs, form) {
  if (!jobs || jobs.length === 0) throw new Error('no pages to show');
  const [names, inputs] = namedInputs(jobs);
  const [formOptions, formInputs] = formArgs(form, names);
  const args = ['--pages', `${from}-${to}`, '--png', '/out/page-%d.png', '--dpi', String(dpi), ...formOptions, '--',
    ...names];
  const r = await run('job2pdf', args, [...inputs, ...formInputs], progressReporter('page', totalSize(jobs)));
  r.FS.ignorePermissions = true;
  const images = [];
  for (let n = from; n <= to && r.status === 0; ++n) {
    const path = `/out/page-${n}.png`;
    images.push(r.FS.analyzePath(path).exists ? new Blob([r.FS.readFile(path)], {type: 'image/png'}) : null);
  }
  return [{type: 'result', request: 'pages', from, images, messages: await text(r.err)}, []];
}

// The inspector. recdump's JSON lines of a run over `files` with `args`
// before the names, and its listing of the records from `from` to `to` in
// the file named `name` (with their bytes), headed by the file's line.
async function recdumpJson(files, args) {
  const [names, inputs] = namedInputs(files);
  const r = await run('recdump', ['--json', ...args, '--', ...names], inputs, () => {});
  const lines = (await text(r.out)).split('\n').filter((l) => l !== '');
  return {names, lines: lines.map((l) => JSON.parse(l))};
}
async function listingAround(files, name, from, to) {
  const [names, inputs] = namedInputs(files);
  const args = ['--all', '--bytes', '--start', String(Math.max(0, from)), '--stop', String(to), '--', ...names];
  const r = await run('recdump', args, inputs, () => {});
  const lines = (await text(r.out)).split('\n');
  // Each file's part starts with "NAME: SIZE bytes" and ends with its summary.
  const head = lines.findIndex((l) => l.startsWith(`${name}: `) && / bytes$/.test(l));
  if (head < 0) return [];
  const end = lines.findIndex((l, i) => i > head && l.startsWith(`${name}: `));
  return lines.slice(head, end < 0 ? undefined : end);
}

// How many records of context the inspector lists on either side of one.
const CONTEXT_BYTES = 48;

// What the inspector shows of record `r` ({file, offset, ...} as recdump's
// JSON has it) on run page `page`: its band's dots, the pen before it and
// its listing in context.
async function recordShown(files, r, page) {
  const module = await factories.recdump({wasmBinary: binaries.recdump, noInitialRun: true, print() {}, printErr() {}});
  let dots = null;
  if (r.image_x !== undefined) {
    const at = module._malloc(32);
    module._page_band_dots(r.image_x, r.image_y, r.got, at);
    const [left, top, width, rows] = module.HEAPF64.subarray(at >> 3, (at >> 3) + 4);
    module._free(at);
    dots = {left, top, width, rows};
  }
  const before = (await recdumpJson(files, ['--all', '--start', String(Math.max(0, r.offset - CONTEXT_BYTES)),
    '--stop', String(r.offset)])).lines.filter((l) => l.file === r.file && l.code !== undefined).pop();
  const size = 3 + (r.field ? r.field.length : 0) + (r.got || 0);
  const listing = await listingAround(files, r.file, r.offset - CONTEXT_BYTES, r.offset + size + CONTEXT_BYTES);
  return {...r, page, dots, before: before ? {x: before.x, y: before.y} : null, listing};
}

// The bands that cover dot (x, y) of run page `page`, by recdump --at: each
// with its dots, the last (drawn last) with its context too.
async function inspect(files, page, x, y) {
  const {lines} = await recdumpJson(files, ['--at', `${page}:${x},${y}`]);
  const bands = lines.filter((l) => l.code !== undefined);
  const shown = [];
  for (const [i, b] of bands.entries()) {
    shown.push(i === bands.length - 1 ? await recordShown(files, b, page) : {...b, page, dots: null});
  }
  return [{type: 'result', request: 'inspect', page, x, y, records: shown}, []];
}

// The record at `offset` of the file named `name` (as an argument), with
// its run page: the pages of the files before it, and its own.
async function record(files, name, offset) {
  const {lines} = await recdumpJson(files, ['--all', '--start', String(offset), '--stop', String(offset + 1)]);
  let pages = 0;
  for (const l of lines) {
    if (l.file === name && l.offset === offset && l.code !== undefined) {
      return [{type: 'result', request: 'record', record: await recordShown(files, l, pages + l.page)}, []];
    }
    if (l.end !== undefined) pages += l.pages;
  }
  return [{type: 'result', request: 'record', record: null}, []];
}

async function dump(files, mode) {
  const [names, inputs] = namedInputs(files);
  const args = mode === 'summary' ? ['--summary', '--', ...names] : ['--', ...names];
  const r = await run('recdump', args, inputs, progressReporter('dump', totalSize(files)));
  return [{type: 'result', request: 'dump', mode, status: r.status, out: r.out, err: r.err}, buffers([r.out, r.err])];
}

onmessage = async (event) => {
  const m = event.data;
  try {
    if (m.type === 'init') {
      environment = m.env || {};
      Object.assign(binaries, m.wasm);
      postMessage({type: 'ready'});
    } else if (m.type === 'convert') {
      postMessage(...(await convert(m.files, m.dpi, m.make, m.form)));
    } else if (m.type === 'render') {
      postMessage(...(await renderJobs(m.files, m.dpi, m.make, m.form)));
    } else if (m.type === 'pages') {
      postMessage(...(await pages(m.from, m.to, m.dpi, m.jobs, m.form)));
    } else if (m.type === 'inspect') {
      postMessage(...(await inspect(m.files, m.page, m.x, m.y)));
    } else if (m.type === 'record') {
      postMessage(...(await record(m.files, m.name, m.offset)));
    } else if (m.type === 'dump') {
      postMessage(...(await dump(m.files, m.mode)));
    }
  } catch (e) {
    const errno = e && e.errno !== undefined ? ` (errno ${e.errno})` : '';
    postMessage({type: 'failure', message: String(e && e.message ? e.message : e) + errno});
  }
};
