import { loadImportDates, saveImportDates } from './preferences';
import type { ImportOptions } from './types';

/** Whether a file import takes an image's EXIF capture time as its modification or creation time. */
export class ImportDateOptions {
  options = $state.raw<ImportOptions>(loadImportDates());

  setExifToModified(on: boolean): void {
    this.update({ ...this.options, exifToModified: on });
  }

  setExifToCreated(on: boolean): void {
    this.update({ ...this.options, exifToCreated: on });
  }

  private update(options: ImportOptions): void {
    this.options = options;
    saveImportDates(options);
  }
}

export const importDateOptions = new ImportDateOptions();
