/**
 * The name an application rule shows for a chosen program: the path's last segment (split at
 * "/" or "\") without a final ".app" or ".exe" in any letter case.
 */
export function applicationName(path: string): string {
  const segment = path.split(/[/\\]/).pop() ?? path;
  return segment.replace(/\.(app|exe)$/i, '');
}
