// What the user journeys share: a program started from an empty profile, a folder of real
// sample files, a drag from a file manager, and the ways a user reads and clicks the page.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  By, dragFilesOntoWindow, invoke, Key, launchProgram, openLibraryWithFiles, removeFolder, saveDrawnScreenshot,
  scratchFolder, sleep, stopProgram, until, waitUntil, xdotool,
} from './harness.mjs';

export { By, invoke, Key, sleep, until, waitUntil, xdotool };

export const outputFolder = join(process.env.VESPOLIN_E2E_OUT ?? '.', 'journeys');

export const KYOTO = { latitude: 34.985, longitude: 135.7588 };

/** A one-page PDF, upper half black on white, as a small document a user would import. */
function halfBlackPdf() {
  const drawing = '0 0 0 rg 0 421 595 421 re f';
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>',
    `<< /Length ${drawing.length} >>\nstream\n${drawing}\nendstream`,
  ];
  let pdf = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((object, index) => {
    offsets.push(pdf.length);
    pdf += `${index + 1} 0 obj\n${object}\nendobj\n`;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) pdf += `${String(offset).padStart(10, '0')} 00000 n \n`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return pdf;
}

/**
 * Writes the sample files of the journeys into `folder`/sources and returns their paths: a
 * JPEG with an EXIF capture time and a GPS position, a PNG, a PDF, a Markdown note, a text
 * file and a file of a type nobody knows.
 */
export function sampleFiles(folder) {
  const sources = join(folder, 'sources');
  mkdirSync(sources, { recursive: true });
  const files = {
    photo: join(sources, '京都駅.jpg'),
    picture: join(sources, 'diagram.png'),
    pdf: join(sources, 'report.pdf'),
    markdown: join(sources, '旅程.md'),
    text: join(sources, 'readme.txt'),
    unknown: join(sources, 'data.xyz'),
  };
  execFileSync('convert', ['-size', '320x240', 'gradient:#2a6f97-#f4a261', files.photo]);
  execFileSync('exiftool', [
    '-q', '-overwrite_original', '-DateTimeOriginal=2026:11:03 10:15:00',
    `-GPSLatitude=${KYOTO.latitude}`, '-GPSLatitudeRef=N', `-GPSLongitude=${KYOTO.longitude}`, '-GPSLongitudeRef=E',
    files.photo,
  ]);
  execFileSync('convert', ['-size', '200x120', 'xc:#6c9de0', '-fill', '#e06c6c', '-draw', 'circle 100,60 100,20',
    files.picture]);
  writeFileSync(files.pdf, halfBlackPdf());
  writeFileSync(files.markdown, '# 旅程\n\n- 京都駅に集合\n- 嵐山へ移動\n');
  writeFileSync(files.text, 'Vespolin sample text file\n');
  writeFileSync(files.unknown, Buffer.from([0x00, 0x01, 0x02, 0x03]));
  return { sources, all: Object.values(files), ...files };
}

/**
 * The program from an empty profile with a scratch folder of its own; `library` is where the
 * journey's library lives. Stop it with `end(journey)`.
 */
export async function startJourney(name, browserOptions = {}) {
  const folder = scratchFolder(`vespolin-journey-${name}-`);
  const run = await launchProgram(`vespolin-journey-${name}-home-`, browserOptions);
  return { name, folder, run, session: run.session, library: join(folder, `${name}.vespolin`) };
}

export async function end(journey) {
  // The window as the journey left it, to see where a failed one stopped.
  if (journey?.session) {
    const file = join(outputFolder, `${journey.name}-last.png`);
    await saveDrawnScreenshot(journey.session, journey.run.environment, file).catch(() => {});
  }
  await journey?.session?.quit().catch(() => {});
  stopProgram(journey?.run);
  if (journey?.folder) removeFolder(journey.folder);
}

/** A new library holding `paths`, opened by the page's own start as the latest library. */
export async function openNewLibrary(journey, paths = []) {
  const imported = await openLibraryWithFiles(journey.session, journey.library, paths);
  await journey.session.wait(until.elementLocated(By.css('.main-layout')), 20000);
  return imported;
}

/** Drags the files at `paths` from a file manager onto the journey's window. */
export function dragOntoWindow(journey, paths) {
  return dragFilesOntoWindow(journey.run.environment, paths);
}

/** The element of `css` once it is shown. */
export async function shown(session, css, timeout = 30000) {
  const element = await session.wait(until.elementLocated(By.css(css)), timeout);
  await session.wait(until.elementIsVisible(element), timeout);
  return element;
}

/** The button whose visible text (or title) is `text`, once it is shown. */
export async function button(session, text, timeout = 30000) {
  const xpath = `//button[normalize-space(.)='${text}' or @title='${text}']`;
  const element = await session.wait(until.elementLocated(By.xpath(xpath)), timeout);
  await session.wait(until.elementIsVisible(element), timeout);
  return element;
}

export async function clickButton(session, text) {
  await (await button(session, text)).click();
}

/** Waits until the page shows `text` anywhere (a notice, a heading, a cell). */
export async function waitForText(session, text, timeout = 30000) {
  await waitUntil(
    () => session.executeScript('return document.body.innerText.includes(arguments[0])', text),
    `the text "${text}" on the page`, timeout);
}

/** The names under the grid's cells, in their order. */
export function gridNames(session) {
  return session.executeScript(
    "return [...document.querySelectorAll('.grid .cell .name')].map((name) => name.textContent.trim())");
}

/** Waits until the grid shows exactly `names` (in any order). */
export async function waitForGrid(session, names, timeout = 30000) {
  const wanted = [...names].sort().join('|');
  await waitUntil(async () => (await gridNames(session)).sort().join('|') === wanted,
    `the grid to show ${names.join(', ')}`, timeout);
}

/** The grid cell of the item named `name`. */
export function gridCell(session, name) {
  const cell = "contains(concat(' ', normalize-space(@class), ' '), ' cell ')";
  return session.findElement(By.xpath(`//*[${cell}][.//*[contains(@class, 'name')][normalize-space(.)='${name}']]`));
}

/** Saves a screenshot of the journey's window into the journeys' folder and checks that something is drawn. */
export async function screenshot(journey, name) {
  const file = join(outputFolder, `${name}.png`);
  const colours = await saveDrawnScreenshot(journey.session, journey.run.environment, file);
  if (colours <= 1) throw new Error(`the screenshot ${name} has ${colours} colour(s)`);
  return file;
}
