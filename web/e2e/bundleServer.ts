import { createHash } from 'node:crypto';
import { readFile, stat } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize, sep } from 'node:path';

/**
 * Serves the built bundle the way the program serves its embedded copy: a path names a file, else the same path
 * with ".html" or "/index.html", else the boot document; HTML goes out with the program's content security policy,
 * its script-src holding 'self' and the hash of the boot script, so any violation shows in the tests.
 */

export const CONTENT_SECURITY_POLICY =
  "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' asset: https://asset.localhost data: " +
  "https://giphy.com https://*.giphy.com; font-src 'self' data:; connect-src ipc: http://ipc.localhost";

const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png'
};

export function inlineScriptHashes(html: string): string[] {
  const hashes: string[] = [];
  for (const match of html.matchAll(/<script(?![^>]*\ssrc=)[^>]*>([\s\S]*?)<\/script>/g)) {
    hashes.push(`'sha256-${createHash('sha256').update(match[1], 'utf8').digest('base64')}'`);
  }
  return hashes;
}

export function policyFor(html: string): string {
  const scriptSrc = ["script-src 'self'", ...inlineScriptHashes(html)].join(' ');
  return `${CONTENT_SECURITY_POLICY}; ${scriptSrc}`;
}

async function isFile(path: string): Promise<boolean> {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

async function resolvePath(root: string, urlPath: string): Promise<string> {
  let path = decodeURIComponent(urlPath.split('?')[0]).replace(/\/$/, '').replace(/^\//, '');
  if (path === '') path = 'index.html';
  for (const candidate of [path, `${path}.html`, `${path}/index.html`]) {
    const full = normalize(join(root, candidate));
    if ((full === root || full.startsWith(root + sep)) && (await isFile(full))) return full;
  }
  return join(root, 'index.html');
}

export async function startBundleServer(root: string): Promise<{ url: string; close: () => Promise<void> }> {
  const server: Server = createServer(async (request, response) => {
    try {
      const file = await resolvePath(root, request.url ?? '/');
      const body = await readFile(file);
      const type = CONTENT_TYPES[extname(file)] ?? 'application/octet-stream';
      const headers: Record<string, string> = { 'content-type': type, 'cache-control': 'no-store' };
      if (type.startsWith('text/html')) headers['content-security-policy'] = policyFor(body.toString('utf8'));
      response.writeHead(200, headers).end(body);
    } catch (error) {
      response.writeHead(500).end(String(error));
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((resolve) => server.close(() => resolve()))
  };
}
