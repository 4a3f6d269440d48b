// Size and date texts of items. Every locale is named here: the page never formats with the
// system's locale, only the time zone is the user's.

/** A Unix time as local date and time in the Japanese default form, e.g. 2025/3/9 14:05:07. */
export function formatDateTime(unixSeconds: number): string {
  return new Date(unixSeconds * 1000).toLocaleString('ja-JP');
}

// One formatter for all rows: building one per call costs more than the formatting itself.
const TO_THE_MINUTE = new Intl.DateTimeFormat('ja-JP', {
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
});

/** A Unix time as local date and time to the minute, two digits each, e.g. 2024/05/03 09:05. */
export function formatDateTimeToMinute(unixSeconds: number): string {
  return TO_THE_MINUTE.format(new Date(unixSeconds * 1000));
}

interface SizeUnit {
  name: string;
  bytes: number;
  decimals: number;
}

const KB: SizeUnit = { name: 'KB', bytes: 1024, decimals: 1 };
const MB: SizeUnit = { name: 'MB', bytes: 1024 ** 2, decimals: 1 };
const GB: SizeUnit = { name: 'GB', bytes: 1024 ** 3, decimals: 2 };

/** `bytes` in the largest of `units` (smallest first) that it reaches, else in bytes. */
function sizeIn(bytes: number, units: readonly SizeUnit[]): string {
  for (let index = units.length - 1; index >= 0; index -= 1) {
    const unit = units[index];
    if (bytes >= unit.bytes) return `${(bytes / unit.bytes).toFixed(unit.decimals)} ${unit.name}`;
  }
  return `${bytes} B`;
}

/** A size in units of 1024 up to megabytes, e.g. 512 B, 1.5 KB, 5120.0 MB. */
export function formatSize(bytes: number): string {
  return sizeIn(bytes, [KB, MB]);
}

/** A size in units of 1024 up to gigabytes, the last with two decimals, e.g. 1.5 KB, 1.00 GB. */
export function formatSizeWithGigabytes(bytes: number): string {
  return sizeIn(bytes, [KB, MB, GB]);
}

const TIME_OF_DAY = new Intl.DateTimeFormat('ja-JP', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });

/** The local time of day of a Unix time, two digits each on a 24-hour clock, e.g. 09:05. */
export function formatTimeOfDay(unixSeconds: number): string {
  return TIME_OF_DAY.format(new Date(unixSeconds * 1000));
}
