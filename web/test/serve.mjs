// A static file server for the page's tests and benchmark, on 127.0.0.1 at a
// free port: serve(DIR) resolves to the listening http.Server;
// serveAndLaunch(DIR) to it and headless Chromium (CHROMIUM, by default
// /usr/bin/chromium) driven by playwright-core.
import {createReadStream, statSync} from 'node:fs';
import {createServer} from 'node:http';
import {extname, join, normalize} from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

export function serve(dir) {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const file = join(dir, path === '/' ? 'index.html' : path);
    let ok = !path.includes('..');
    try {
      ok = ok && statSync(file).isFile();
    } catch {
      ok = false;
    }
    if (!ok) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {'Content-Type': TYPES[extname(file)] || 'application/octet-stream'});
    createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export async function serveAndLaunch(dir) {
  const {chromium} = await import('playwright-core').catch(() => {
    console.log('playwright-core is missing: npm ci in web/');
    process.exit(1);
  });
  const server = await serve(dir);
  const browser = await chromium.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox']});
  return {server, browser};
}
