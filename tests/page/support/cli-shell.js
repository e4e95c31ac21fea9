// The harness double: the page's commands go to the real dispatcher through
// `tidewell-cli invoke NAME ARGS_JSON [COMMAND_LINE...]` (exit 0: the printed JSON is the
// result; exit 1: it is the error text), run on a generated sample environment. Window,
// dialog and opener calls stay with the scripted fake. TIDEWELL_CLI overrides the binary.

import { execFile } from 'node:child_process';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { repoRoot } from './server.js';

const run = promisify(execFile);

export const cliPath = process.env.TIDEWELL_CLI ?? path.join(repoRoot, 'build', 'tidewell-cli');
export const cliBuilt = fs.existsSync(cliPath);

/** Runs one command as the page would; answers { ok, value }. */
export async function invokeCli(name, args, { env = {}, commandLine = [], cli = cliPath } = {}) {
  let stdout;
  let code = 0;
  try {
    ({ stdout } = await run(cli, ['invoke', name, JSON.stringify(args ?? {}), ...commandLine],
      { env: { ...process.env, ...env } }));
  } catch (error) {
    ({ stdout, code } = error);
  }
  try {
    return { ok: code === 0, value: JSON.parse(stdout) };
  } catch {
    return { ok: false, value: `tidewell-cli ${name} ended with ${code} and printed: ${stdout}` };
  }
}

/**
 * Whether the dispatcher has a command yet: an unknown one is declined before its arguments
 * are looked at, so a call without arguments tells the two apart.
 */
export async function cliHasCommand(name) {
  if (!cliBuilt) return false;
  const { ok, value } = await invokeCli(name, {});
  return ok || !String(value).startsWith('未知命令');
}

/** A fresh sample environment (two SketchUp versions) removed after the test. */
export async function sampleEnvironment(t) {
  const root = await fsp.mkdtemp(path.join(os.tmpdir(), 'tidewell-env-'));
  t.after(() => fsp.rm(root, { recursive: true, force: true }));
  await run('python3', [path.join(repoRoot, 'scripts', 'make-sample-env'), root]);
  return {
    root,
    env: { APPDATA: path.join(root, 'Roaming'), LOCALAPPDATA: path.join(root, 'Local') },
  };
}

/**
 * A desktop user of its own (home and XDG folders in a temporary folder) with a copy of the
 * CLI beside a stand-in window program, which is what the file association deploys.
 */
export async function temporaryDesktopUser(t) {
  const root = await fsp.mkdtemp(path.join(os.tmpdir(), 'tidewell-user-'));
  t.after(() => fsp.rm(root, { recursive: true, force: true }));
  const bin = path.join(root, 'bin');
  await fsp.mkdir(bin);
  await fsp.mkdir(path.join(root, 'home'));
  await fsp.copyFile(cliPath, path.join(bin, 'tidewell-cli'));
  await fsp.writeFile(path.join(bin, 'tidewell'), '#!/bin/sh\n', { mode: 0o755 });
  return {
    cli: path.join(bin, 'tidewell-cli'),
    env: {
      HOME: path.join(root, 'home'),
      XDG_DATA_HOME: path.join(root, 'data'),
      XDG_CONFIG_HOME: path.join(root, 'config'),
      XDG_CURRENT_DESKTOP: '',
    },
  };
}

/** openUi options that route the page's commands to the CLI with this environment. */
export function cliOptions({ env, commandLine = [], script = {}, cli = cliPath }) {
  return {
    forwardInvoke: true,
    // The real check would go to the network.
    script: { check_update: { result: { status: 'no_update' } }, ...script },
    beforeLoad: (page) => page.exposeFunction('__tidewellInvoke', (name, argsJson) =>
      invokeCli(name, JSON.parse(argsJson), { env, commandLine, cli })),
  };
}
