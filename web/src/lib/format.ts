/** A Unix time as local date and time in the Japanese default form, e.g. 2025/3/9 14:05:07. */
export function formatDateTime(unixSeconds: number): string {
  return new Date(unixSeconds * 1000).toLocaleString('ja-JP');
}
