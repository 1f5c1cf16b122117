// What the sign-in suites against the independent OAuth 2.0 / OpenID Connect
// server share: the server (oidc-provider from npm, on a free loopback port),
// the library's side through signin_driver, and the checks' tally.
import { spawn } from 'node:child_process';
import http from 'node:http';
import path from 'node:path';
import readline from 'node:readline';
import { pathToFileURL } from 'node:url';

export const CLIENT_ID = 'quorvel-game-interop';

// A package installed in the cache folder, by its entry file.
export async function importFromCache(cacheDir, entry) {
  return import(pathToFileURL(path.join(cacheDir, 'node_modules', entry)).href);
}

// Prints each check and counts the failures; ends the run if it is not over
// within limitMs.
export function checks(name, limitMs) {
  const tally = {
    failures: 0,
    check(condition, what) {
      if (!condition) tally.failures += 1;
      console.log(`  ${condition ? 'ok  ' : 'FAIL'} ${what}`);
    },
    fail(why) {
      console.error(`${name}: ${why}`);
      process.exit(1);
    },
    // The closing line, and the exit status.
    finish() {
      clearTimeout(limit);
      console.log(tally.failures === 0 ? `${name}: all checks passed` : `${name}: ${tally.failures} check(s) failed`);
      process.exit(tally.failures === 0 ? 0 : 1);
    },
  };
  const limit = setTimeout(() => tally.fail(`not finished within ${limitMs} ms`), limitMs);
  return tally;
}

// The server, with one native public client allowed the given redirect URIs
// (a loopback one with any port), the development login and consent pages,
// revocation and introspection.
export async function startProvider(cacheDir, redirectUris, { codeTtlSeconds = 60 } = {}) {
  const { default: Provider } = await importFromCache(cacheDir, 'oidc-provider/lib/index.js');
  let handler = null;
  const server = http.createServer((req, res) => handler(req, res));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const issuer = `http://127.0.0.1:${server.address().port}`;

  const provider = new Provider(issuer, {
    clients: [{
      client_id: CLIENT_ID,
      application_type: 'native',
      token_endpoint_auth_method: 'none',
      grant_types: ['authorization_code', 'refresh_token'],
      response_types: ['code'],
      redirect_uris: redirectUris,
    }],
    routes: {
      authorization: '/connect/authorize',
      token: '/connect/token',
      revocation: '/connect/revoke',
      introspection: '/connect/introspect',
    },
    scopes: ['openid', 'offline_access', 'game.player'],
    pkce: { methods: ['S256'], required: () => true },
    features: {
      devInteractions: { enabled: true },
      revocation: { enabled: true },
      introspection: { enabled: true, allowedPolicy: async (ctx, client, token) => token.clientId === client.clientId },
    },
    cookies: { keys: ['interop-suite-only'] },
    ttl: {
      AuthorizationCode: codeTtlSeconds, AccessToken: 3600, IdToken: 3600, RefreshToken: 86400,
      Grant: 86400, Session: 3600, Interaction: 600,
    },
    findAccount: async (ctx, sub) => ({ accountId: sub, claims: async () => ({ sub }) }),
  });
  // The store issues a refresh token for offline_access without asking the game
  // for prompt=consent; this server, as OpenID Connect says, drops
  // offline_access without that prompt, so the prompt is added here.
  provider.use(async (ctx, next) => {
    if (ctx.path === '/connect/authorize' && ctx.method === 'GET') {
      const query = ctx.query;
      if (!query.prompt && String(query.scope ?? '').split(' ').includes('offline_access')) {
        ctx.query = { ...query, prompt: 'consent' };
      }
    }
    await next();
  });
  handler = provider.callback();

  return {
    issuer,
    async introspect(token) {
      const response = await fetch(`${issuer}/connect/introspect`, {
        method: 'POST',
        headers: { 'content-type': 'application/x-www-form-urlencoded' },
        body: new URLSearchParams({ client_id: CLIENT_ID, token }).toString(),
      });
      return response.json();
    },
    close() {
      server.close();
      server.closeAllConnections();
    },
  };
}

// A result line of the driver, as an object.
export function parseResult(line) {
  const [kind, ...rest] = line.split(' ');
  if (kind === 'tokens') return { kind, status: +rest[0], access: rest[1], refresh: rest[2] === '-' ? null : rest[2], expiresIn: +rest[3] };
  if (kind === 'ok') return { kind, status: +rest[0] };
  if (kind === 'error') return { kind, error: rest[0], status: +rest[1], retryAfter: +rest[2], code: rest[3] };
  return { kind, rest };
}

// The shared library's sign-in calls, through signin_driver: ask() sends one
// command line and returns the answer line.
export function startDriver(driverPath, issuer, fail) {
  const driver = spawn(driverPath, [issuer, CLIENT_ID], { stdio: ['pipe', 'pipe', 'inherit'] });
  driver.on('exit', (code) => { if (code !== 0 && code !== null) fail(`driver exited with ${code}`); });
  const answers = readline.createInterface({ input: driver.stdout })[Symbol.asyncIterator]();
  const ask = async (line) => {
    driver.stdin.write(`${line}\n`);
    const { value, done } = await answers.next();
    if (done) fail(`driver ended while answering: ${line}`);
    return value;
  };
  return {
    ask,
    // The authorization URL, or null when qg_login_begin refuses the URI.
    async begin(offline, uri) {
      const answer = await ask(`begin ${offline ? 1 : 0} ${uri}`);
      return answer.startsWith('url ') ? answer.slice(4) : null;
    },
    async finish(callback) { return parseResult(await ask(`finish ${callback}`)); },
    close() { driver.stdin.end(); },
  };
}
