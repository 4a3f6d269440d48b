import { ApiClient } from '../../src/lib/api';
import { ApiError, errorText } from '../../src/lib/api-error';
import * as format from '../../src/lib/format';
import { ImportDateOptions } from '../../src/lib/import-dates.svelte';
import { isImeComposing } from '../../src/lib/keyboard';
import * as preferences from '../../src/lib/preferences';
import { kindLabel, uiText } from '../../src/lib/texts';
import { ThemeState } from '../../src/lib/theme.svelte';

Object.assign(window, {
  lib: { ApiClient, ApiError, errorText, format, ImportDateOptions, isImeComposing, preferences, kindLabel, uiText, ThemeState },
});
