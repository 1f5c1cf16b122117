// Sign-in against an independent OAuth 2.0 / OpenID Connect server
// (oidc-provider from npm) with the shared library making every call through
// signin_driver, and this script playing the player's browser: it follows
// redirects, fills in the server's development login form and accepts or
// denies consent, with a cookie jar.
// Usage: node run.mjs <signin_driver> <folder holding node_modules>
import {
  CLIENT_ID, checks, startDriver, startProvider, parseResult as parse,
} from './oauth_server.mjs';

const [driverPath, cacheDir] = process.argv.slice(2);
if (!driverPath || !cacheDir) {
  console.error('usage: node run.mjs <signin_driver> <folder holding node_modules>');
  process.exit(2);
}

const CODE_TTL_SECONDS = 3;
const { check, fail, finish } = checks('interop', 180000);

// Redirect URIs a game might pass. `accepted` ones must complete a sign-in;
// the others must be refused by qg_login_begin. `rewritten` marks the refused
// ones whose callback this server would send to another form of the URI (the
// rest are refused by RFC 3986's path rule, although this server keeps them).
// {port} is a port the game picked: this server accepts any port on loopback.
const redirects = [
  { uri: 'http://127.0.0.1:{port}/cb', registered: 'http://127.0.0.1/cb', accepted: true },
  { uri: 'http://[::1]:{port}/cb', registered: 'http://[::1]/cb', accepted: true },
  { uri: 'http://localhost:{port}/signed-in/', registered: 'http://localhost/signed-in/', accepted: true },
  { uri: 'http://127.0.0.1/oauth/done', accepted: true },
  { uri: 'http://127.0.0.1:443/cb', accepted: true },
  { uri: 'https://game.example/signed-in', accepted: true },
  { uri: 'https://game.example:8443/a/b', accepted: true },
  { uri: 'https://game.example/CB', accepted: true },
  { uri: 'https://game.example/.well-known/cb', accepted: true },
  { uri: 'https://game.example/caf%C3%A9', accepted: true },
  { uri: 'https://game.example/a%2fb%7e', accepted: true },
  { uri: "https://game.example/a-b_c~d!$&'()+,;=:e", accepted: true },
  { uri: 'com.example.game:/oauth', accepted: true },
  { uri: 'com.example.game:/cb%20x', accepted: true },
  { uri: 'com.example.game://Host:80/cb', accepted: true },
  { uri: 'com.example-game+1.x:anything/at/all', accepted: true },
  { uri: 'http://127.0.0.1:80/cb', rewritten: true },
  { uri: 'http://[::1]:80/cb', rewritten: true },
  { uri: 'https://game.example:443/cb', rewritten: true },
  { uri: 'http://127.0.0.1/a/../cb', rewritten: true },
  { uri: 'http://127.0.0.1/./cb', rewritten: true },
  { uri: 'https://game.example/a/%2e%2E/cb', rewritten: true },
  { uri: 'https://game.example/{cb}', rewritten: true },
  { uri: 'https://game.example/a`b', rewritten: true },
  { uri: 'https://game.example/a"b', rewritten: true },
  { uri: 'https://game.example/<cb>', rewritten: true },
  { uri: 'https://game.example/caf\u00e9', rewritten: true },
  { uri: 'https://Game.example/cb', rewritten: true },
  { uri: 'https://g\u00e4me.example/cb', rewritten: true },
  { uri: 'com.example.game:/a/../cb', rewritten: true },
  { uri: 'com.example.game:/{cb}', rewritten: true },
  { uri: 'https://game.example/a|b', rewritten: true },
  { uri: 'https://game.example/a^b', rewritten: true },
  { uri: 'https://game.example/a[b]', rewritten: false },
];

// --- the server --------------------------------------------------------------

const provider = await startProvider(
  cacheDir, [...new Set(redirects.map((r) => r.registered ?? r.uri.replace(':{port}', '')))],
  { codeTtlSeconds: CODE_TTL_SECONDS });
const { issuer, introspect } = provider;

// --- the browser -------------------------------------------------------------

class CookieJar {
  constructor() { this.cookies = new Map(); }
  take(response) {
    for (const line of response.headers.getSetCookie()) {
      const [pair, ...attributes] = line.split(';');
      const at = pair.indexOf('=');
      const name = pair.slice(0, at).trim();
      const value = pair.slice(at + 1).trim();
      const expired = attributes.some((a) => /^\s*expires=.*1970/i.test(a) || /^\s*max-age=0\s*$/i.test(a));
      if (expired || value === '') this.cookies.delete(name); else this.cookies.set(name, value);
    }
  }
  header() { return [...this.cookies].map(([n, v]) => `${n}=${v}`).join('; '); }
}

// Opens the URL as a browser would and returns the Location header, exactly as
// received, of the first redirect that leaves the server: the callback.
async function browse(url, { deny = false } = {}) {
  const jar = new CookieJar();
  let request = { url, method: 'GET', body: undefined };
  for (let step = 0; step < 20; step += 1) {
    if (!request.url.startsWith(`${issuer}/`)) return request.url;
    const headers = { cookie: jar.header() };
    if (request.body) headers['content-type'] = 'application/x-www-form-urlencoded';
    const response = await fetch(request.url, { method: request.method, headers, body: request.body, redirect: 'manual' });
    jar.take(response);
    const location = response.headers.get('location');
    if (response.status >= 300 && response.status < 400 && location) {
      request = { url: location.startsWith('/') ? `${issuer}${location}` : location, method: 'GET' };
      continue;
    }
    const page = await response.text();
    const action = /<form[^>]*action="([^"]+)"/.exec(page)?.[1];
    if (response.status !== 200 || !action) throw new Error(`browser: ${response.status} at ${request.url}: ${page.slice(0, 300)}`);
    const submit = new URL(action, request.url).href;
    if (page.includes('name="prompt" value="login"')) {
      request = { url: submit, method: 'POST', body: 'prompt=login&login=player-7&password=any' };
    } else if (page.includes('name="prompt" value="consent"')) {
      request = deny
        ? { url: `${submit}/abort`, method: 'GET' }
        : { url: submit, method: 'POST', body: 'prompt=consent' };
    } else {
      throw new Error(`browser: unknown page at ${request.url}`);
    }
  }
  throw new Error('browser: too many steps');
}

// --- the library, through the driver -----------------------------------------

const driver = startDriver(driverPath, issuer, fail);
const { ask, begin } = driver;
async function signIn(uri, { offline = false, deny = false } = {}) {
  const url = await begin(offline, uri);
  if (url === null) throw new Error(`qg_login_begin refused ${uri}`);
  const callback = await browse(url, { deny });
  return { callback, result: await driver.finish(callback) };
}

// --- the cases ---------------------------------------------------------------

const freePort = () => 20000 + Math.floor(Math.random() * 40000);

try {
  console.log('redirect URIs: every accepted one completes, the others are refused');
  for (const redirect of redirects) {
    const uri = redirect.uri.replace('{port}', String(freePort()));
    if (redirect.accepted) {
      const { callback, result } = await signIn(uri);
      const active = result.kind === 'tokens' ? await introspect(result.access) : {};
      check(result.kind === 'tokens' && result.status === 200 && result.refresh === null
            && active.active === true && active.scope === 'openid game.player' && active.sub === 'player-7',
            `${uri} completes (callback ${callback.slice(0, callback.indexOf('?'))})`);
    } else {
      check(await begin(false, uri) === null, `${uri} refused by qg_login_begin`);
      // What this server would send the browser to, for an authorization
      // request made with the URI by hand.
      const query = new URLSearchParams({
        response_type: 'code', client_id: CLIENT_ID, redirect_uri: uri, scope: 'openid',
        state: 's', code_challenge_method: 'S256', code_challenge: 'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM',
      });
      const callback = await browse(`${issuer}/connect/authorize?${query}`);
      const prefix = callback.slice(0, callback.indexOf('?'));
      check((prefix !== uri) === redirect.rewritten,
            `${uri}: this server ${redirect.rewritten ? 'rewrites it' : 'keeps it'} (callback ${prefix})`);
    }
  }

  console.log('sign-in with offline_access, refresh, revocation');
  const port = freePort();
  const loopback = `http://127.0.0.1:${port}/cb`;
  const first = (await signIn(loopback, { offline: true })).result;
  check(first.kind === 'tokens' && first.refresh !== null && first.expiresIn === 3600, 'sign-in with offline_access gives a refresh token');
  const firstRefresh = await introspect(first.refresh);
  check(firstRefresh.active === true && firstRefresh.scope === 'openid game.player offline_access', 'the refresh token is active with the scope asked for');

  const refreshed = parse(await ask(`refresh ${first.refresh}`));
  check(refreshed.kind === 'tokens' && refreshed.refresh !== null && refreshed.access !== first.access, 'refresh gives new tokens');
  check((await introspect(refreshed.access)).active === true, 'the refreshed access token is active');

  const replayed = parse(await ask(`refresh ${first.refresh}`));
  check(replayed.kind === 'error' && replayed.error === 'invalid_request' && replayed.status === 400 && replayed.code === '-',
        `a used (rotated) refresh token is refused: ${replayed.error} ${replayed.status}`);

  const second = (await signIn(`http://[::1]:${port}/cb`, { offline: true })).result;
  check(second.kind === 'tokens' && second.refresh !== null, 'a second sign-in with offline_access');
  const revokedAccess = parse(await ask(`revoke 0 ${second.access}`));
  check(revokedAccess.kind === 'ok' && revokedAccess.status === 200, 'revoking the access token succeeds');
  check((await introspect(second.access)).active === false, 'the revoked access token is inactive');
  check((await introspect(second.refresh)).active === true, 'its refresh token is still active');
  const revokedRefresh = parse(await ask(`revoke 1 ${second.refresh}`));
  check(revokedRefresh.kind === 'ok' && revokedRefresh.status === 200, 'revoking the refresh token succeeds');
  check((await introspect(second.refresh)).active === false, 'the revoked refresh token is inactive');
  const afterRevoke = parse(await ask(`refresh ${second.refresh}`));
  check(afterRevoke.kind === 'error' && afterRevoke.error === 'invalid_request' && afterRevoke.status === 400,
        `the revoked refresh token is refused: ${afterRevoke.error} ${afterRevoke.status}`);

  console.log('refusals');
  const denied = (await signIn(loopback, { deny: true }));
  check(/[?&]error=access_denied(&|$)/.test(denied.callback), 'denied consent comes back with error=access_denied');
  check(denied.result.kind === 'error' && denied.result.error === 'unauthenticated' && denied.result.status === 0,
        `denied consent is ${denied.result.error}`);

  const url = await begin(true, loopback);
  const callback = await browse(url);
  await new Promise((resolve) => setTimeout(resolve, (CODE_TTL_SECONDS + 1) * 1000));
  const expired = parse(await ask(`finish ${callback}`));
  check(expired.kind === 'error' && expired.error === 'invalid_request' && expired.status === 400 && expired.code === '-',
        `an expired code is ${expired.error} ${expired.status}`);
} catch (error) {
  check(false, error.stack ?? error);
} finally {
  driver.close();
  provider.close();
}
finish();
