// The desktop sign-in with a real browser: each example runs without --auto
// against the store simulator and opens the authorization URL the way it
// opens it for a player, through `xdg-open` on PATH. A stand-in xdg-open,
// first on PATH, starts headless Chromium on the URL; the simulator approves
// at once and redirects the browser to the example's own receiver. Checked:
// the example's exit and transcript, the URL the opener was given, the
// simulator's journal (one authorization, the code redeemed once) and
// Chromium's network log (what the browser sent the receiver, and that it
// connected to nothing but loopback).
// Usage: node desktop.mjs <simulator> <stand-in xdg-open> <example>...
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

import { checks } from '../interop/oauth_server.mjs';
import { CHROMIUM, chromiumArgs } from './chromium.mjs';

const [simulator, opener, ...examples] = process.argv.slice(2);
if (!simulator || !opener || examples.length === 0) {
  console.error('usage: node desktop.mjs <simulator> <stand-in xdg-open> <example>...');
  process.exit(2);
}
const { check, fail, finish } = checks('browser desktop', 150000);
const EXAMPLE_LIMIT_MS = 60000;

// What each example prints: its redirect URI, then the lines that say the
// sign-in and everything after it went through. `connect` is the order of
// its calls to the store's OAuth endpoints, as the journal shows them.
const kinds = {
  sign_in: {
    redirectUri: /^listening for the redirect on (\S+)$/m,
    transcript: [/^sign in with the browser window that opened/m, /^received the redirect on \/callback in frame \d+$/m,
                 /^qg_login_finish: signed in/m, /^sign_in: done$/m],
    // The session renews the token itself when it must; a fresh sign-in's
    // token needs no refresh in the example's few seconds.
    connect: ['GET /connect/authorize 302', 'POST /connect/token 200',
              'POST /connect/revoke 200', 'POST /connect/revoke 200'],
  },
  desktop_client: {
    redirectUri: /^sign-in: waiting on (\S+)$/m,
    transcript: [/^sign-in: done, access token for \d+ s, refresh token received$/m, /^sign-out: tokens revoked$/m],
    connect: ['GET /connect/authorize 302', 'POST /connect/token 200', 'POST /connect/revoke 200',
              'POST /connect/revoke 200'],
  },
};

// Runs a program to its end (killed at limitMs); its exit code and output.
function run(program, args, env, limitMs) {
  return new Promise((resolve) => {
    const child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'pipe'], timeout: limitMs });
    let output = '';
    child.stdout.on('data', (chunk) => { output += chunk; });
    child.stderr.on('data', (chunk) => { output += chunk; });
    child.on('close', (code, signal) => resolve({ code: code ?? signal, output }));
  });
}

async function startSimulator(work) {
  const sim = spawn(simulator, ['--port', '0'], { stdio: ['ignore', 'pipe', fs.openSync(path.join(work, 'sim.log'), 'w')] });
  for await (const line of readline.createInterface({ input: sim.stdout })) {
    const listening = /^listening on (127\.0\.0\.1:\d+)$/.exec(line);
    if (listening) return { process: sim, baseUrl: `http://${listening[1]}` };
  }
  return fail(`the simulator did not start: ${fs.readFileSync(path.join(work, 'sim.log'), 'utf8')}`);
}

// Whether any process of the browser's session is left.
const running = (group) => {
  try {
    process.kill(-group, 0);
    return true;
  } catch {
    return false;
  }
};

// Ends the browser as a player closing it would, so that it writes its
// network log out, then whatever of its session is left after 10 s.
async function stopBrowser(work) {
  const pidFile = path.join(work, 'browser.pid');
  if (!fs.existsSync(pidFile)) return;
  const group = Number(fs.readFileSync(pidFile, 'utf8'));
  try { process.kill(group, 'SIGTERM'); } catch { return; }
  for (let waited = 0; waited < 10000 && running(group); waited += 100) await new Promise((r) => setTimeout(r, 100));
  if (running(group)) process.kill(-group, 'SIGKILL');
}

// The network log as events with their type names; none when the browser
// never started. Headless Chromium ends without closing the log, and may
// leave its last line cut short: the log is read an event a line, the
// constants first.
function readNetLog(file) {
  if (!fs.existsSync(file)) return [];
  const text = fs.readFileSync(file, 'utf8');
  const start = text.indexOf('"events": [');
  const constants = JSON.parse(`${text.slice(0, start).trimEnd().replace(/,$/, '')}}`).constants;
  const names = Object.fromEntries(Object.entries(constants.logEventTypes).map(([name, id]) => [id, name]));
  const events = [];
  for (const line of text.slice(start).split('\n').slice(1)) {
    try {
      const e = JSON.parse(line.replace(/,$/, ''));
      events.push({ ...e, name: names[e.type], params: e.params ?? {} });
    } catch { /* the cut line, or the closing brackets */ }
  }
  return events;
}

// What the browser did: its requests (method and URL), the redirects it was
// sent, the TCP connections it opened (remote address) and the speculative
// ones it asked for.
function browserActivity(events) {
  const begins = (name) => events.filter((e) => e.name === name && e.phase === 1).map((e) => e.params);
  return {
    requests: begins('URL_REQUEST_START_JOB').map((p) => `${p.method} ${p.url}`),
    redirects: events.filter((e) => e.name === 'URL_REQUEST_REDIRECTED').map((e) => e.params.location),
    connections: events.filter((e) => e.name === 'TCP_CONNECT' && e.phase === 2 && e.params.remote_address)
      .map((e) => e.params.remote_address),
    preconnects: begins('HTTP_STREAM_JOB_CONTROLLER').filter((p) => p.is_preconnect).map((p) => new URL(p.url).origin),
  };
}

const loopback = (address) => /^(127\.\d+\.\d+\.\d+|\[::1\]):\d+$/.test(address);
const count = (list, value) => list.filter((item) => item === value).length;

const simWork = fs.mkdtempSync(path.join(os.tmpdir(), 'qg-browser-sim.'));
const sim = await startSimulator(simWork);
const admin = (method, route) => fetch(`${sim.baseUrl}/_sim/${route}`, { method }).then((r) => r.json());

try {
  for (const example of examples) {
    const name = path.basename(example);
    const kind = kinds[name] ?? fail(`no expectations for the example ${name}`);
    console.log(`${name}, with headless Chromium as the player's browser`);
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qg-browser.'));
    try {
      fs.mkdirSync(path.join(work, 'bin'));
      fs.copyFileSync(opener, path.join(work, 'bin', 'xdg-open'));
      fs.chmodSync(path.join(work, 'bin', 'xdg-open'), 0o755);
      const netLog = path.join(work, 'netlog.json');
      fs.writeFileSync(path.join(work, 'browser-command'),
                       `${[CHROMIUM, ...chromiumArgs({ profile: path.join(work, 'profile'), netLog })].join('\n')}\n`);
      await admin('DELETE', 'journal');

      const env = { ...process.env, PATH: `${path.join(work, 'bin')}:${process.env.PATH}`, QG_API_KEY: 'demo-publisher-key' };
      const { code, output } = await run(example, ['--base-url', sim.baseUrl], env, EXAMPLE_LIMIT_MS);
      await stopBrowser(work);
      const redirectUri = kind.redirectUri.exec(output)?.[1] ?? '(none printed)';
      check(code === 0, `${name} exits 0 (${code})`);
      const missing = kind.transcript.filter((line) => !line.test(output));
      check(missing.length === 0, `its transcript shows the sign-in and the rest done${missing.length ? `; missing ${missing.join(', ')}` : ''}`);
      if (code !== 0 || missing.length) console.log(output.replace(/^/gm, '    | '));

      const opened = fs.existsSync(path.join(work, 'opened')) ? fs.readFileSync(path.join(work, 'opened'), 'utf8').split('\n').filter(Boolean) : [];
      const authorize = opened.length === 1 ? new URL(opened[0]) : null;
      check(authorize !== null && authorize.origin === sim.baseUrl && authorize.pathname === '/connect/authorize'
            && authorize.searchParams.get('redirect_uri') === redirectUri,
            `the opener was started once, with the authorization URL for ${redirectUri}`);

      const journal = (await admin('GET', 'journal')).data;
      const connect = journal.filter((e) => e.path.startsWith('/connect/')).map((e) => `${e.method} ${e.path} ${e.status}`);
      check(JSON.stringify(connect) === JSON.stringify(kind.connect),
            `the store authorized once and redeemed the code once: ${connect.join(', ')}`);

      const seen = browserActivity(readNetLog(netLog));
      const receiver = new URL(redirectUri).origin;
      const location = seen.redirects.find((to) => to.startsWith(`${redirectUri}?`));
      const toReceiver = seen.requests.filter((r) => r.startsWith(`GET ${receiver}/`));
      const receiverAddress = new URL(redirectUri).host;
      console.log(`  the browser: ${seen.requests.length} request(s), ${seen.preconnects.length} speculative connection(s)`
                  + ` (to ${[...new Set(seen.preconnects)].join(', ') || 'nothing'}), TCP connections ${
                    [...new Set(seen.connections)].map((a) => `${a} x${count(seen.connections, a)}`).join(', ')}`);
      console.log(`  at the receiver: ${toReceiver.map((r) => r.replace(/\?.*/, '?...')).join(', ')};`
                  + ` ${count(seen.connections, receiverAddress)} connection(s)`);
      check(location !== undefined && count(seen.requests, `GET ${location}`) === 1,
            'the browser requested the store\'s redirect once, exactly as the store sent it');
      check(seen.connections.length > 0 && seen.connections.every(loopback), 'the browser connected to loopback only');
    } finally {
      await stopBrowser(work);
      fs.rmSync(work, { recursive: true, force: true });
    }
  }
} catch (error) {
  check(false, error.stack ?? error);
} finally {
  sim.process.kill();
  fs.rmSync(simWork, { recursive: true, force: true });
}
finish();
