import { flushSync, mount, unmount } from 'svelte';
import '../../src/app.css';
import RootView from '../../src/components/RootView.svelte';
import NoteEditor from '../../src/components/editor/NoteEditor.svelte';
import Inspector from '../../src/components/inspector/Inspector.svelte';
import GridView from '../../src/components/views/GridView.svelte';
import ItemCard from '../../src/components/views/ItemCard.svelte';
import ListView from '../../src/components/views/ListView.svelte';
import MarkdownView from '../../src/components/views/MarkdownView.svelte';
import QuickPreview from '../../src/components/views/QuickPreview.svelte';
import { ApiClient } from '../../src/lib/api';
import { ApiError, errorText } from '../../src/lib/api-error';
import * as calendarMonth from '../../src/lib/calendar-month';
import * as format from '../../src/lib/format';
import * as gridLayout from '../../src/lib/grid-layout';
import { ImportDateOptions } from '../../src/lib/import-dates.svelte';
import { isImeComposing } from '../../src/lib/keyboard';
import { keyMoveTarget } from '../../src/lib/key-move';
import { kindIcons } from '../../src/lib/kind-icons';
import { libraryStore } from '../../src/lib/library.svelte';
import * as preferences from '../../src/lib/preferences';
import * as position from '../../src/lib/position';
import { kindLabel, revealLabel, uiText } from '../../src/lib/texts';
import { ThemeState } from '../../src/lib/theme.svelte';
import * as virtualWindow from '../../src/lib/virtual-window';
import * as contextMenu from '../../src/stores/context-menu.svelte';
import * as itemMenu from '../../src/stores/item-menu';
import * as itemPages from '../../src/stores/item-pages';
import * as items from '../../src/stores/items.svelte';
import * as notes from '../../src/stores/notes.svelte';
import * as tags from '../../src/stores/tags.svelte';

Object.assign(window, {
  lib: {
    ApiClient,
    ApiError,
    calendarMonth,
    errorText,
    format,
    gridLayout,
    ImportDateOptions,
    isImeComposing,
    keyMoveTarget,
    kindIcons,
    libraryStore,
    position,
    preferences,
    kindLabel,
    revealLabel,
    uiText,
    ThemeState,
    virtualWindow,
  },
  stores: { ...items, ...tags, ...notes, ...contextMenu, ...itemMenu, ...itemPages },
  views: { mount, unmount, flushSync, GridView, ItemCard, ListView, MarkdownView, QuickPreview },
  inspector: { Inspector },
  editor: { NoteEditor },
  /** Mounts the whole page, as the program does, into a fresh #app element. */
  mountPage: () => {
    const target = document.createElement('div');
    target.id = 'app';
    document.body.append(target);
    mount(RootView, { target });
  },
});
