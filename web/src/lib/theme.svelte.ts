import { loadThemeMode, saveThemeMode, type ThemeMode } from './preferences';

/**
 * The colour theme. `system` leaves the choice to the system's appearance; `light` and
 * `dark` are written onto the document root, where the style sheet's attribute rules win
 * over the system preference.
 */
export class ThemeState {
  mode = $state<ThemeMode>(loadThemeMode());

  apply(): void {
    const root = document.documentElement;
    if (this.mode === 'system') root.removeAttribute('data-theme');
    else root.setAttribute('data-theme', this.mode);
  }

  set(mode: ThemeMode): void {
    this.mode = mode;
    saveThemeMode(mode);
    this.apply();
  }
}

export const themeState = new ThemeState();
