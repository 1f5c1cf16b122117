// How the browser tests start Debian's Chromium: headless, with a profile of
// its own, and kept on the loopback interface.
export const CHROMIUM = '/usr/bin/chromium';

export function chromiumArgs({ profile, netLog } = {}) {
  const args = [
    '--headless', '--no-first-run', '--no-default-browser-check', '--disable-gpu',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    // The browser's own services (updates, time, accounts, dictionaries) call
    // Google's hosts: no name resolves, so nothing leaves the machine; the
    // tests' servers are all on loopback.
    '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1, EXCLUDE ::1',
  ];
  // Chromium's sandbox needs user namespaces or its setuid helper, neither of
  // which root in a CI container has: only there does it run without one.
  if (process.getuid() === 0) args.push('--no-sandbox');
  if (profile) args.push(`--user-data-dir=${profile}`);
  // Every connection, request and redirect, written out when the browser ends.
  if (netLog) args.push(`--log-net-log=${netLog}`);
  return args;
}
