// Starts the seatrelay-sandbox program for the client tests: writes the scenario to a temporary
// file, waits for the SANDBOX_URL line, and stops the program when the test is done.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const program = process.env.SEATRELAY_SANDBOX_PROGRAM ?? 'build/seatrelay-sandbox';

// Resolves to { url, stop() } once the sandbox serves `scenario` (a plain object).
export async function startSandbox(scenario = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'seatrelay-clients-'));
  const file = join(dir, 'scenario.json');
  writeFileSync(file, JSON.stringify(scenario));
  const child = spawn(program, ['--scenario', file], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`the sandbox exited with status ${code}`)));
    createInterface({ input: child.stdout }).on('line', (line) => {
      if (line.startsWith('SANDBOX_URL=')) resolve(line.slice('SANDBOX_URL='.length));
    });
  });
  return {
    url,
    async stop() {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
      rmSync(dir, { recursive: true, force: true });
    },
    // What reached the services, as GET /_sandbox/requests gives it.
    async requests() {
      return (await fetch(`${url}/_sandbox/requests`)).json();
    },
  };
}
