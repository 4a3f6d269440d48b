// What the real-window benchmarks read of the program's process.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

/** Start time of a process in milliseconds since the epoch (clock-tick resolution). */
export function processStartMs(pid) {
  const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());
  // The boot time from the uptime (10 ms resolution); /proc/stat's btime is whole seconds.
  const bootMs = Date.now() - Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return bootMs + (Number(fields[19]) / ticksPerSecond) * 1000;
}

/** The newest process running `program` (by default the program under test, VESPOLIN_BIN). */
export function programPid(program = process.env.VESPOLIN_BIN) {
  const pids = execFileSync('pgrep', ['-n', '-f', `^${program} `]).toString().trim();
  return Number(pids.split('\n')[0]);
}
