// Serves the front end from ui/ over http on a random loopback port, as an ES-module page
// needs. A test may replace single files (for example app-config.js) with its own content.

import fs from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const uiRoot = path.join(repoRoot, 'ui');

const kContentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
};

/** Starts the server; `overrides` maps a URL path such as "/app-config.js" to file content. */
export async function startUiServer({ overrides = {} } = {}) {
  const server = http.createServer(async (request, response) => {
    const urlPath = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const relative = urlPath === '/' ? 'index.html' : urlPath.replace(/^\/+/, '');
    const file = path.resolve(uiRoot, relative);
    const type = kContentTypes[path.extname(file)] ?? 'application/octet-stream';
    try {
      if (!file.startsWith(uiRoot + path.sep)) throw new Error('outside ui/');
      const body = urlPath in overrides ? overrides[urlPath] : await fs.readFile(file);
      response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
