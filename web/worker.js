// The page's worker: runs rec2job, recdump and job2pdf, compiled to
// WebAssembly, on the files the page hands it, so that the page itself never
// waits on a conversion.
//
// Each run of a program takes a fresh instance of its module: a run starts
// from the program's initial state, as a process does. The chosen files are
// mounted read-only (WORKERFS reads them a window at a time, never whole);
// the programs' standard output and error go to devices that keep what is
// written in large chunks (an output), handed to the page as they are, which
// makes a Blob of one only when it is to be downloaded; a PNG series goes to
// the in-memory file system.
//
// The worker is made from the three programs' JavaScript followed by this
// file. Messages in: {type: 'init', wasm, env}, then {type: 'convert', files,
// dpi}, {type: 'render', files, dpi} or {type: 'dump', files, mode}. Messages
// out: 'ready', 'progress' {done, total, what}, and one 'result' per request.
'use strict';

const factories = {rec2job: rec2job_module, recdump: recdump_module, job2pdf: job2pdf_module};
const binaries = {};
let environment = {};

// Pages beyond this many are in the PDF but not shown one by one.
const SHOWN_PAGES_MAX = 1000;
const PROGRESS_INTERVAL_MS = 100;
// Reads of a File come from a window of this many bytes, read at once: each
// read costs a round trip to the browser of some milliseconds, whatever its
// size.
const READ_WINDOW = 32 << 20;
// Inputs up to this many bytes in all are read whole before the run, in
// pieces of PREFETCH_PIECE bytes, PREFETCH_READS of them at a time: reads
// that overlap take about a third of the time of one read after another.
const PREFETCH_BYTES = 256 << 20;
const PREFETCH_PIECE = 8 << 20;
const PREFETCH_READS = 8;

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
  const piece = src.pieces.find((p) => position >= p.start && position < p.start + p.size);
  if (!(piece.data instanceof Blob)) return {start: piece.start, bytes: piece.data};
  const at = position - piece.start;
  const started = performance.now();
  const data = piece.data.slice(at, Math.min(piece.size, at + READ_WINDOW));
  const bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(data));
  timing.fileMs += performance.now() - started;
  return {start: position, bytes};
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
// in /out, and where the time went: {fileMs, readMs, writeMs, runMs}.
async function run(program, args, given, progress) {
  const started = performance.now();
  const inputs = await prefetch(given);
  const out = sink();
  const err = sink();
  const timing = {fileMs: performance.now() - started, readMs: 0};
  const module = await factories[program]({
    wasmBinary: binaries[program],
    noInitialRun: true,
    print() {},
    printErr() {},
    preRun: [
      (m) => {
        if (m.ENV) Object.assign(m.ENV, environment);
      },
    ],
  });
  const FS = module.FS;
  FS.mkdir('/in');
  FS.mount(module.WORKERFS, {blobs: inputs.map(([name, data]) => ({name, data: source(data)}))}, '/in');
  module.WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
    const started = performance.now();
    const src = stream.node.contents;
    if (position >= src.size) return 0;
    let w = stream.window;
    if (!w || position < w.start || position >= w.start + w.bytes.length) {
      w = stream.window = windowAt(src, position, timing);
    }
    const from = position - w.start;
    const n = Math.min(length, w.bytes.length - from);
    buffer.set(w.bytes.subarray(from, from + n), offset);
    progress(n);
    timing.readMs += performance.now() - started;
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
  const status = module.callMain(args);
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

// A file's name without its last extension: the name of what is made from it.
function baseName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function progressReporter(what, total) {
  let done = 0;
  let last = 0;
  return (n) => {
    done += n;
    const now = performance.now();
    if (now - last >= PROGRESS_INTERVAL_MS) {
      last = now;
      postMessage({type: 'progress', what, done, total});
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
      const w = windowAt(src, at, {fileMs: 0});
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
// most SHOWN_PAGES_MAX pages, each page as a PNG at `dpi`.
async function render(jobs, dpi, pages) {
  const args = ['-o', '-'];
  const showPages = pages <= SHOWN_PAGES_MAX;
  if (showPages) args.push('--png', '/out/page-%d.png', '--dpi', String(dpi));
  args.push('--', ...jobs.map(([name]) => name));
  const total = totalSize(jobs.map(([, d]) => d));
  const r = await run('job2pdf', args, jobs, progressReporter('render', total));
  let messages = await text(r.err);
  // What failed is told as job2pdf tells it for a PDF alone, without the
  // lines about the PNG series: the run is made again without it.
  if (r.status !== 0 && showPages) {
    const again = await run('job2pdf', ['-o', '-', '--', ...jobs.map(([name]) => name)], jobs, () => {});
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
    pdf: r.status === 0 ? r.out : null,
    messages,
    images,
    shownAll: showPages,
    timing: r.timing,
  };
}

async function convert(files, dpi) {
  const names = argumentNames(files);
  const inputs = names.map((name, i) => [name, files[i]]);
  const start = performance.now();
  const r = await run('rec2job', names, inputs, progressReporter('convert', totalSize(files)));
  const result = {type: 'result', request: 'convert', status: r.status, job: r.out, log: r.err};
  result.convertMs = performance.now() - start;
  result.timing = r.timing;
  // The log holds the program's messages too; only a run that wrote a job
  // goes on to job2pdf.
  if (r.out.size > 0) {
    const pages = occurrences([r.err], '[');
    result.pages = pages;
    const renderStart = performance.now();
    result.render = await render([[`${baseName(files[0].name)}.job`, r.out]], dpi, pages);
    result.renderMs = performance.now() - renderStart;
  }
  return [result, buffers([r.out, r.err, result.render && result.render.pdf])];
}

async function renderJobs(files, dpi) {
  const names = argumentNames(files);
  const inputs = names.map((name, i) => [name, files[i]]);
  const pages = occurrences(files, 'sttpage');
  const start = performance.now();
  const r = await render(inputs, dpi, pages);
  return [{type: 'result', request: 'render', render: r, renderMs: performance.now() - start}, buffers([r.pdf])];
}

async function dump(files, mode) {
  const names = argumentNames(files);
  const inputs = names.map((name, i) => [name, files[i]]);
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
      postMessage(...(await convert(m.files, m.dpi)));
    } else if (m.type === 'render') {
      postMessage(...(await renderJobs(m.files, m.dpi)));
    } else if (m.type === 'dump') {
      postMessage(...(await dump(m.files, m.mode)));
    }
  } catch (e) {
    const errno = e && e.errno !== undefined ? ` (errno ${e.errno})` : '';
    postMessage({type: 'failure', message: String(e && e.message ? e.message : e) + errno});
  }
};
