// Sign-in against the independent OAuth 2.0 server of the interop suite
// (oidc-provider) with Debian's Chromium, headless, as the player's browser:
// puppeteer-core drives it through the DevTools protocol over the server's
// own login and consent pages, and the browser follows the redirect to a
// loopback receiver started here, which records every connection and request
// the browser makes to it. The shared library makes the calls through
// signin_driver and finishes the sign-in with the callback exactly as the
// browser requested it.
// Usage: node oauth.mjs <signin_driver> <folder holding node_modules>
import http from 'node:http';

import {
  checks, importFromCache, startDriver, startProvider,
} from '../interop/oauth_server.mjs';
import { CHROMIUM, chromiumArgs } from './chromium.mjs';

const [driverPath, cacheDir] = process.argv.slice(2);
if (!driverPath || !cacheDir) {
  console.error('usage: node oauth.mjs <signin_driver> <folder holding node_modules>');
  process.exit(2);
}
const { check, fail, finish } = checks('browser oauth', 120000);
const { default: puppeteer } = await importFromCache(cacheDir, 'puppeteer-core/lib/esm/puppeteer/puppeteer-core.js');

// host: where the receiver listens; the browser resolves `localhost` itself.
const cases = [
  { name: 'consent, 127.0.0.1', host: '127.0.0.1', uri: 'http://127.0.0.1:{port}/cb', consent: true },
  { name: 'consent, [::1]', host: '::1', uri: 'http://[::1]:{port}/cb', consent: true },
  { name: 'consent, localhost', host: '127.0.0.1', uri: 'http://localhost:{port}/signed-in/', consent: true },
  { name: 'cancelled at consent', host: '127.0.0.1', uri: 'http://127.0.0.1:{port}/cb', consent: false },
];

// The game's side of the redirect: answers the callback path with a page and
// anything else with 404, and keeps what arrived on each connection.
async function startReceiver(host, callbackPath) {
  const seen = { connections: [], requests: [] };
  let arrived;
  const callback = new Promise((resolve) => { arrived = resolve; });
  const server = http.createServer((req, res) => {
    seen.requests.push({ method: req.method, target: req.url, host: req.headers.host });
    const isCallback = req.method === 'GET' && req.url.split('?')[0] === callbackPath;
    res.writeHead(isCallback ? 200 : 404, { 'content-type': 'text/plain; charset=utf-8', 'cache-control': 'no-store' });
    res.end(isCallback ? 'Signed in. You can close this page.\n' : '');
    if (isCallback) arrived(req.url);
  });
  server.on('connection', (socket) => {
    const connection = { bytes: 0 };
    seen.connections.push(connection);
    socket.on('data', (chunk) => { connection.bytes += chunk.length; });
  });
  await new Promise((resolve) => server.listen(0, host, resolve));
  return {
    port: server.address().port, seen, callback,
    close() { server.close(); server.closeAllConnections(); },
  };
}

// Fills in the login page, then accepts or cancels at the consent page.
async function signInOnPages(page, url, consent) {
  await page.goto(url);
  await page.type('input[name=login]', 'player-7');
  await page.type('input[name=password]', 'any');
  await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
  await page.waitForSelector('input[name=prompt][value=consent]');
  await page.click(consent ? 'button[type=submit]' : 'a[href$="/abort"]');
}

const provider = await startProvider(cacheDir, [...new Set(cases.map((c) => c.uri.replace(':{port}', '')))]);
const driver = startDriver(driverPath, provider.issuer, fail);
// puppeteer's own headless switch and profile; the rest as in every browser test.
const browser = await puppeteer.launch({
  executablePath: CHROMIUM,
  headless: true,
  args: chromiumArgs().filter((arg) => arg !== '--headless'),
});

try {
  for (const c of cases) {
    console.log(c.name);
    const path = new URL(c.uri.replace('{port}', '1')).pathname;
    const receiver = await startReceiver(c.host, path);
    const uri = c.uri.replace('{port}', String(receiver.port));
    // A fresh profile for each case: no session cookie skips the login page.
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      let location = null;
      page.on('response', (response) => {
        const to = response.headers().location;
        if (to?.startsWith(uri)) location = to;
      });
      const url = await driver.begin(true, uri);
      if (url === null) throw new Error(`qg_login_begin refused ${uri}`);
      await signInOnPages(page, url, c.consent);
      const target = await receiver.callback;
      await page.waitForNetworkIdle({ idleTime: 300 });

      const { connections, requests } = receiver.seen;
      const idle = connections.filter((k) => k.bytes === 0).length;
      console.log(`  the browser made ${connections.length} connection(s) to the receiver, ${idle} without a request;`
                  + ` requests: ${requests.map((r) => `${r.method} ${r.target.split('?')[0]}`).join(', ')}`);
      console.log(`  the server's redirect and the browser's request ${location === `${uri.split('/').slice(0, 3).join('/')}${target}` ? 'match byte for byte' : `differ:\n    ${location}\n    ${target}`}`);
      check(requests.filter((r) => r.target.split('?')[0] === path).length === 1, 'the browser requested the callback once');
      check(requests.every((r) => r.host === new URL(uri).host), `every request named the redirect URI's host (${new URL(uri).host})`);

      // The callback URL exactly as the browser sent it, on the redirect URI's origin.
      const result = await driver.finish(`${new URL(uri).origin}${target}`);
      if (c.consent) {
        const access = result.kind === 'tokens' ? await provider.introspect(result.access) : {};
        const refresh = result.refresh ? await provider.introspect(result.refresh) : {};
        check(result.kind === 'tokens' && access.active === true && access.sub === 'player-7'
              && access.scope === 'openid game.player offline_access',
              'the sign-in completes and the access token is active');
        check(refresh.active === true && refresh.scope === 'openid game.player offline_access', 'the refresh token is active');
      } else {
        check(/[?&]error=access_denied(&|$)/.test(target), 'the browser came back with error=access_denied');
        check(result.kind === 'error' && result.error === 'unauthenticated', `the sign-in ends ${result.error}`);
      }
    } finally {
      await context.close();
      receiver.close();
    }
  }
} catch (error) {
  check(false, error.stack ?? error);
} finally {
  await browser.close();
  driver.close();
  provider.close();
}
finish();
